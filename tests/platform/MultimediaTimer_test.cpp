#include "platform/MultimediaTimer.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/MonotonicClock.h"

using namespace vendrel;
using namespace std::chrono_literals;

namespace {

// Polls until the condition holds; the long limit only keeps a broken timer from
// hanging the run, nothing is measured by it.
bool WaitFor(const std::function<bool()>& condition)
{
    auto limit = std::chrono::steady_clock::now() + 10s;
    // The condition is tried before the limit, so one that already holds returns at once without a
    // sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TimerRequest Every(uint32_t periodMs)
{
    TimerRequest request;
    request.PeriodMs = periodMs;
    return request;
}

// Counts the calls of one timer and keeps the moment of the first ones.
struct Counter {
    std::atomic<int> Calls{0};
    std::array<int64_t, 64> CallNs{};   // written by the timer thread, read after the stop

    std::function<void()> Callback()
    {
        return [this] {
            int n = Calls.load();
            if (n < int(CallNs.size()))
                CallNs[n] = MonotonicNs();
            Calls.store(n + 1);
        };
    }
};

} // namespace

TEST(MultimediaTimer, RefusesRequestsOutsideItsLimits)
{
    MultimediaTimer service;
    EXPECT_EQ(service.MinPeriodMs(), 1u);
    EXPECT_GE(service.MaxPeriodMs(), 1000u);
    Counter counter;
    struct Case {
        uint32_t PeriodMs;
        uint32_t AccuracyMs;
        bool Starts;
    };
    const Case cases[] = {
        {0, 0, false},
        {service.MaxPeriodMs() + 1, 0, false},
        {4, service.MaxPeriodMs() + 1, false},
        {4, 0, true},   // as accurate as it can
        {4, 1, true},
    };
    for (const Case& c : cases) {
        TimerRequest request;
        request.PeriodMs = c.PeriodMs;
        request.AccuracyMs = c.AccuracyMs;
        EXPECT_EQ(service.StartTimer(request, counter.Callback()) != nullptr, c.Starts)
            << c.PeriodMs << " ms, accurate to " << c.AccuracyMs;
    }
    EXPECT_EQ(service.StartTimer(Every(4), nullptr), nullptr) << "no callback";
    EXPECT_EQ(service.RunningThreads(), 0u);
}

TEST(MultimediaTimer, TheClockIsTheMonotonicClock)
{
    MultimediaTimer service;
    const int64_t before = MonotonicNs();
    const int64_t now = service.NowNs();
    const int64_t after = MonotonicNs();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(service.NowNs() - now, 20000000);
}

TEST(MultimediaTimer, FiresEveryPeriodOnItsOwnThreadUntilDestroyed)
{
    MultimediaTimer service;
    Counter counter;
    constexpr int64_t PeriodNs = 2000000;
    const int64_t start = MonotonicNs();
    std::unique_ptr<IPeriodicTimer> timer = service.StartTimer(Every(2), counter.Callback());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(service.RunningThreads(), 1u);
    ASSERT_TRUE(WaitFor([&] { return counter.Calls.load() >= 20; }));
    timer.reset();
    const int64_t end = MonotonicNs();

    const int calls = counter.Calls.load();
    EXPECT_EQ(service.RunningThreads(), 0u) << "destroying the timer joins its thread";
    // Deadlines are absolute: the k-th call never comes before start + k periods,
    // so the timer cannot have run more often than the time allowed.
    EXPECT_LE(calls, (end - start) / PeriodNs + 1);
    for (int k = 0; k < 20; ++k) {
        EXPECT_GE(counter.CallNs[k], start + (k + 1) * PeriodNs) << "call " << k;
        if (k > 0) {
            EXPECT_GT(counter.CallNs[k], counter.CallNs[k - 1]);
        }
    }
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(counter.Calls.load(), calls) << "no call after the destruction returned";
}

TEST(MultimediaTimer, TimersRunIndependentlyAndStopIsFinal)
{
    MultimediaTimer service;
    Counter fast, slow;
    std::unique_ptr<IPeriodicTimer> a = service.StartTimer(Every(1), fast.Callback());
    std::unique_ptr<IPeriodicTimer> b = service.StartTimer(Every(3), slow.Callback());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(service.RunningThreads(), 2u);
    ASSERT_TRUE(WaitFor([&] { return fast.Calls.load() >= 5 && slow.Calls.load() >= 2; }));

    a->Stop();   // from outside: waits, the thread is gone when it returns
    EXPECT_EQ(service.RunningThreads(), 1u);
    a->Stop();   // again: nothing more
    const int fastCalls = fast.Calls.load();
    const int slowCalls = slow.Calls.load();
    ASSERT_TRUE(WaitFor([&] { return slow.Calls.load() >= slowCalls + 3; }));
    EXPECT_EQ(fast.Calls.load(), fastCalls);
    a.reset();
    b.reset();
    EXPECT_EQ(service.RunningThreads(), 0u);
}

namespace {

// Stops its own timer at the third call, as the player does at the song's end, or
// destroys it there when Destroy is set.
struct SelfStopper {
    std::unique_ptr<IPeriodicTimer> Timer;
    bool Destroy = false;
    std::atomic<int> Calls{0};
    std::atomic<bool> RanOnAfterStop{false};

    // Whether the timer started.
    bool Start(MultimediaTimer& service)
    {
        // The timer may call before Timer is set: it only acts at the third call,
        // which comes after the start returned (the tests wait for two calls at least).
        std::lock_guard<std::mutex> lock(Starting);
        Timer = service.StartTimer(Every(1), [this] {
            if (Calls.fetch_add(1) + 1 != 3)
                return;
            std::lock_guard<std::mutex> started(Starting);
            if (Destroy)
                Timer.reset();
            else
                Timer->Stop();
            RanOnAfterStop.store(true);
        });
        return Timer != nullptr;   // read under the lock: the callback may reset it later
    }
    std::mutex Starting;
};

} // namespace

TEST(MultimediaTimer, StoppingOrDestroyingFromItsOwnCallbackEndsTheThreadWithoutJoiningItself)
{
    for (bool destroy : {false, true}) {
        MultimediaTimer service;
        SelfStopper stopper;
        stopper.Destroy = destroy;
        ASSERT_TRUE(stopper.Start(service));
        ASSERT_TRUE(WaitFor([&] { return service.RunningThreads() == 0; })) << destroy;
        EXPECT_TRUE(stopper.RanOnAfterStop.load()) << "the callback finishes normally";
        EXPECT_EQ(stopper.Calls.load(), 3);
        EXPECT_EQ(stopper.Timer == nullptr, destroy);
        stopper.Timer.reset();   // a stopped timer's thread is joined here

        Counter counter;
        std::unique_ptr<IPeriodicTimer> next = service.StartTimer(Every(1), counter.Callback());
        ASSERT_TRUE(WaitFor([&] { return counter.Calls.load() >= 2; }));
        next.reset();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(stopper.Calls.load(), 3);
    }
}

namespace {

// Holds its first call until the test lets it go.
struct BlockingCallback {
    std::mutex Mutex;
    std::condition_variable Released;
    bool Release = false;
    std::atomic<bool> Entered{false};
    std::atomic<bool> Finished{false};
    std::atomic<int> Calls{0};

    void Call()
    {
        if (Calls.fetch_add(1) == 0) {
            Entered.store(true);
            std::unique_lock<std::mutex> lock(Mutex);
            Released.wait(lock, [this] { return Release; });
            Finished.store(true);
        }
    }
    void Let()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Release = true;
        }
        Released.notify_all();
    }
};

// Runs stop on another thread and says whether it returned before the callback ended.
struct OutsideStop {
    std::atomic<bool> Returned{false};
    bool FinishedWhenReturned = false;
    std::thread Thread;

    OutsideStop(std::function<void()> stop, BlockingCallback& block)
        : Thread([this, stop = std::move(stop), &block] {
              stop();
              FinishedWhenReturned = block.Finished.load();
              Returned.store(true);
          })
    {
    }
};

} // namespace

TEST(MultimediaTimer, StoppingFromAnotherThreadWaitsForTheRunningCallback)
{
    for (bool destroy : {false, true}) {
        MultimediaTimer service;
        BlockingCallback blocking;
        std::unique_ptr<IPeriodicTimer> timer = service.StartTimer(Every(1), [&] { blocking.Call(); });
        ASSERT_TRUE(WaitFor([&] { return blocking.Entered.load(); }));

        OutsideStop stop([&] { destroy ? timer.reset() : timer->Stop(); }, blocking);
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(stop.Returned.load()) << "the stop must wait while the callback runs";
        blocking.Let();
        stop.Thread.join();

        EXPECT_TRUE(stop.FinishedWhenReturned);
        EXPECT_EQ(service.RunningThreads(), 0u);
        const int calls = blocking.Calls.load();
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(blocking.Calls.load(), calls);
    }
}

TEST(MultimediaTimer, DestroyingATimerThatStoppedItselfWaitsForItsCallback)
{
    // The player's stop at the song's end, still raising its event.
    MultimediaTimer service;
    BlockingCallback blocking;
    std::mutex starting;
    std::unique_ptr<IPeriodicTimer> timer;
    {
        std::lock_guard<std::mutex> lock(starting);
        timer = service.StartTimer(Every(1), [&] {
            {
                std::lock_guard<std::mutex> started(starting);
                timer->Stop();
            }
            blocking.Call();
        });
    }
    ASSERT_TRUE(WaitFor([&] { return blocking.Entered.load(); }));

    OutsideStop stop([&] { timer.reset(); }, blocking);
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(stop.Returned.load());
    blocking.Let();
    stop.Thread.join();

    EXPECT_TRUE(stop.FinishedWhenReturned);
    EXPECT_EQ(blocking.Calls.load(), 1);
    EXPECT_EQ(service.RunningThreads(), 0u);
}

TEST(MultimediaTimer, StopsFromInsideAndOutsideMayRace)
{
    MultimediaTimer service;
    for (int round = 0; round < 50; ++round) {
        SelfStopper stopper;
        ASSERT_TRUE(stopper.Start(service));
        ASSERT_TRUE(WaitFor([&] { return stopper.Calls.load() >= 2 + round % 2; }));
        stopper.Timer->Stop();   // before, during or after the stop from inside
        EXPECT_EQ(service.RunningThreads(), 0u);
        EXPECT_LE(stopper.Calls.load(), 3);
        stopper.Timer.reset();
    }
}

TEST(MultimediaTimer, TheThreadRunsAtThePriorityItsRequestAsksFor)
{
    MultimediaTimer service;
    for (ThreadPriority priority : {ThreadPriority::RealTime, ThreadPriority::Normal}) {
        std::atomic<int> policy{-1};
        std::atomic<int> calls{0};
        TimerRequest request = Every(1);
        request.Priority = priority;
        std::unique_ptr<IPeriodicTimer> timer = service.StartTimer(request, [&] {
            int p = -1;
            sched_param param{};
            pthread_getschedparam(pthread_self(), &p, &param);
            policy.store(p);
            calls.fetch_add(1);
        });
        ASSERT_TRUE(WaitFor([&] { return calls.load() >= 2; }));
        if (priority == ThreadPriority::RealTime) {
            EXPECT_TRUE(policy.load() == SCHED_FIFO || policy.load() == SCHED_OTHER)
                << "real time where allowed, else unchanged";
        } else {
            EXPECT_EQ(policy.load(), SCHED_OTHER);
        }
    }
}

TEST(MultimediaTimer, SystemServiceIsOneObject)
{
    EXPECT_EQ(&SystemTimerService(), &SystemTimerService());
    EXPECT_EQ(SystemTimerService().MinPeriodMs(), 1u);
}
