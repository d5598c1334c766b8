/*
 * Exercises periodic timers against the real monotonic clock, with callbacks running on threads of
 * the timer. A static callback gets its probe object through the user pointer and records what
 * happened in atomics; the test body polls these with WaitFor. Much of the code pins down what
 * KillEvent promises: called from outside, it returns only after a running callback has finished;
 * called from inside the callback, it returns while that callback is still running. A probe must
 * outlive its timer's last callback, so a test ends the timer before its probe goes out of scope.
 */
#include "platform/MultimediaTimer.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace vendrel;
using namespace std::chrono_literals;

namespace {

// Seconds are widened to 64 bits before the multiplication, so 3 s and 5 ns give 3000000005
// without overflow.
int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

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

// Counts the calls of one timer and keeps the moment of the first ones.
struct Counter {
    std::atomic<int> Calls{0};
    // Starts at 0, the id SetEvent returns on failure, so it cannot be mistaken for a started
    // timer.
    std::atomic<TimerId> SeenId{0};
    std::array<int64_t, 64> CallNs{};   // written by the timer thread, read after the kill

    static void Callback(TimerId id, void* user)
    {
        auto* self = static_cast<Counter*>(user);
        // A plain load and a later store are enough because one timer's calls come one after
        // another; sharing a Counter between two timers would lose counts.
        int n = self->Calls.load();
        // Calls past the 64th are still counted but leave no time stamp.
        if (n < int(self->CallNs.size()))
            self->CallNs[n] = NowNs();
        self->SeenId.store(id);
        // Raised last, so a test that sees n calls also finds the stamps and the id of those calls
        // written.
        self->Calls.store(n + 1);
    }
};

} // namespace

TEST(MultimediaTimer, CapabilitiesAndPeriodRequests)
{
    MultimediaTimer timer;
    TimerCaps caps = timer.GetDevCaps();
    EXPECT_EQ(caps.PeriodMin, 1u);
    EXPECT_GE(caps.PeriodMax, 1000u);

    EXPECT_FALSE(timer.BeginPeriod(0));
    EXPECT_FALSE(timer.BeginPeriod(caps.PeriodMax + 1));
    EXPECT_FALSE(timer.EndPeriod(1)) << "no request to end";
    EXPECT_TRUE(timer.BeginPeriod(1));
    EXPECT_TRUE(timer.BeginPeriod(4));
    // Every successful BeginPeriod pays for one EndPeriod of the same value; the second
    // EndPeriod(1) below finds nothing left and fails.
    EXPECT_TRUE(timer.EndPeriod(4));
    EXPECT_TRUE(timer.EndPeriod(1));
    EXPECT_FALSE(timer.EndPeriod(1));
    EXPECT_FALSE(timer.EndPeriod(0));
}

TEST(MultimediaTimer, RefusesBadTimersAndUnknownIds)
{
    MultimediaTimer timer;
    Counter counter;
    EXPECT_EQ(timer.SetEvent(0, 0, &Counter::Callback, &counter), 0u);
    EXPECT_EQ(timer.SetEvent(timer.GetDevCaps().PeriodMax + 1, 0, &Counter::Callback, &counter), 0u);
    EXPECT_EQ(timer.SetEvent(4, 0, nullptr, &counter), 0u);
    EXPECT_FALSE(timer.KillEvent(0));
    EXPECT_FALSE(timer.KillEvent(12345));
    // A refused SetEvent must not leave a thread behind.
    EXPECT_EQ(timer.RunningThreads(), 0u);
}

TEST(MultimediaTimer, ClockIsMonotonicMillisecondsIn32Bits)
{
    MultimediaTimer timer;
    uint32_t before = uint32_t(NowNs() / 1000000);
    uint32_t t0 = timer.GetTime();
    uint32_t after = uint32_t(NowNs() / 1000000);
    // Differences modulo 2^32 keep the check valid across a wrap of the clock: before 0xFFFFFFFF,
    // t0 1 and after 2 compare as 2 <= 3. A t0 earlier than before would give a huge difference
    // and fail.
    EXPECT_LE(uint32_t(t0 - before), uint32_t(after - before));

    std::this_thread::sleep_for(20ms);
    uint32_t t1 = timer.GetTime();
    // Truncation to whole milliseconds cannot lose the margin: 5.9 and 25.9 become 5 and 25, still
    // 20 apart.
    EXPECT_GE(uint32_t(t1 - t0), 20u);
}

TEST(MultimediaTimer, FiresEveryPeriodOnItsOwnThreadUntilKilled)
{
    MultimediaTimer timer;
    Counter counter;
    constexpr int64_t PeriodNs = 2000000;
    // Taken before SetEvent, so the lower bounds below hold however long the thread needs to
    // start.
    int64_t start = NowNs();
    TimerId id = timer.SetEvent(2, 0, &Counter::Callback, &counter);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(timer.RunningThreads(), 1u);
    ASSERT_TRUE(WaitFor([&] { return counter.Calls.load() >= 20; }));
    EXPECT_TRUE(timer.KillEvent(id));
    // Taken after the kill, so it bounds every call. With 41 ms elapsed, 41 / 2 + 1 allows at most
    // 21 calls.
    int64_t end = NowNs();

    int calls = counter.Calls.load();
    EXPECT_EQ(counter.SeenId.load(), id);
    EXPECT_EQ(timer.RunningThreads(), 0u) << "an outside kill joins the thread";
    // Deadlines are absolute: the k-th call never comes before start + k periods,
    // so the timer cannot have run more often than the time allowed.
    EXPECT_LE(calls, (end - start) / PeriodNs + 1);
    // The wait above guarantees these 20 stamps, and the kill has ended the thread that wrote
    // them, so they can be read without a lock.
    for (int k = 0; k < 20; ++k) {
        EXPECT_GE(counter.CallNs[k], start + (k + 1) * PeriodNs) << "call " << k;
        if (k > 0) {
            EXPECT_GT(counter.CallNs[k], counter.CallNs[k - 1]);
        }
    }

    // Five periods, enough for a timer that is still alive to show itself.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(counter.Calls.load(), calls) << "no call after the kill returned";
    EXPECT_FALSE(timer.KillEvent(id)) << "already killed";
}

TEST(MultimediaTimer, TimersRunIndependently)
{
    MultimediaTimer timer;
    Counter fast, slow;
    TimerId a = timer.SetEvent(1, 0, &Counter::Callback, &fast);
    TimerId b = timer.SetEvent(3, 0, &Counter::Callback, &slow);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(timer.RunningThreads(), 2u);
    ASSERT_TRUE(WaitFor([&] { return fast.Calls.load() >= 5 && slow.Calls.load() >= 2; }));

    EXPECT_TRUE(timer.KillEvent(a));
    int fastCalls = fast.Calls.load();
    int slowCalls = slow.Calls.load();
    // Three further slow calls span about two 3 ms periods, in which a surviving 1 ms timer would
    // have raised its own count.
    ASSERT_TRUE(WaitFor([&] { return slow.Calls.load() >= slowCalls + 3; }));
    EXPECT_EQ(fast.Calls.load(), fastCalls);
    EXPECT_EQ(slow.SeenId.load(), b);
    EXPECT_TRUE(timer.KillEvent(b));
    EXPECT_EQ(timer.RunningThreads(), 0u);
}

namespace {

// Kills its own timer at the third call, as the player does at the song's end.
struct SelfKiller {
    // Must be set before SetEvent, since the first callback may run before SetEvent has returned
    // to the test.
    MultimediaTimer* Timer = nullptr;
    std::atomic<int> Calls{0};
    std::atomic<bool> KillResult{false};
    std::atomic<bool> RanOnAfterKill{false};

    static void Callback(TimerId id, void* user)
    {
        auto* self = static_cast<SelfKiller*>(user);
        // fetch_add returns the old count, so the third call sees 2 + 1 and is the one that kills.
        if (self->Calls.fetch_add(1) + 1 == 3) {
            self->KillResult.store(self->Timer->KillEvent(id));
            // Reached only if KillEvent returns to the callback instead of ending the thread
            // inside the call.
            self->RanOnAfterKill.store(true);
        }
    }
};

} // namespace

TEST(MultimediaTimer, KillFromItsOwnCallbackEndsTheThreadWithoutJoiningItself)
{
    MultimediaTimer timer;
    SelfKiller killer;
    killer.Timer = &timer;
    TimerId id = timer.SetEvent(1, 0, &SelfKiller::Callback, &killer);
    ASSERT_NE(id, 0u);
    // Waits for the thread to end, not for the third call: Calls reaches 3 before KillResult and
    // RanOnAfterKill are stored.
    ASSERT_TRUE(WaitFor([&] { return timer.RunningThreads() == 0; }));
    EXPECT_TRUE(killer.KillResult.load());
    EXPECT_TRUE(killer.RanOnAfterKill.load()) << "the callback finishes normally";
    EXPECT_EQ(killer.Calls.load(), 3);
    EXPECT_FALSE(timer.KillEvent(id)) << "the timer is gone";

    // The next timer reaps the ended thread; both end cleanly.
    Counter counter;
    TimerId next = timer.SetEvent(1, 0, &Counter::Callback, &counter);
    ASSERT_NE(next, 0u);
    ASSERT_TRUE(WaitFor([&] { return counter.Calls.load() >= 2; }));
    EXPECT_TRUE(timer.KillEvent(next));
    std::this_thread::sleep_for(5ms);
    // Starting and killing another timer must not bring the ended one back to life.
    EXPECT_EQ(killer.Calls.load(), 3);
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

    static void Callback(TimerId, void* user)
    {
        auto* self = static_cast<BlockingCallback*>(user);
        // Later calls only count, so a test can still tell whether the timer went on after the
        // release.
        if (self->Calls.fetch_add(1) == 0) {
            self->Entered.store(true);
            std::unique_lock<std::mutex> lock(self->Mutex);
            // The predicate covers a release that comes before the wait as well as spurious
            // wakeups.
            self->Released.wait(lock, [self] { return self->Release; });
            self->Finished.store(true);
        }
    }
};

} // namespace

TEST(MultimediaTimer, KillFromAnotherThreadWaitsForTheRunningCallback)
{
    MultimediaTimer timer;
    BlockingCallback blocking;
    TimerId id = timer.SetEvent(1, 0, &BlockingCallback::Callback, &blocking);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return blocking.Entered.load(); }));

    std::atomic<bool> killReturned{false};
    bool killResult = false;
    bool finishedWhenKillReturned = false;
    // The plain bools are written by this thread and read only after the join; killReturned is
    // atomic because the test looks at it while the thread may still run.
    std::thread killer([&] {
        killResult = timer.KillEvent(id);
        // Read straight after the kill, before the test thread can influence it: true means the
        // callback had ended by the time KillEvent returned.
        finishedWhenKillReturned = blocking.Finished.load();
        killReturned.store(true);
    });
    // Gives the other thread time to get into KillEvent.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(killReturned.load()) << "the kill must wait while the callback runs";
    {
        std::lock_guard<std::mutex> lock(blocking.Mutex);
        // Set under the mutex, so the change cannot slip in between the callback's check of
        // Release and its sleep, which would lose the notification.
        blocking.Release = true;
    }
    blocking.Released.notify_all();
    killer.join();

    EXPECT_TRUE(killResult);
    EXPECT_TRUE(finishedWhenKillReturned);
    EXPECT_EQ(timer.RunningThreads(), 0u);
    int calls = blocking.Calls.load();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(blocking.Calls.load(), calls);
}

namespace {

// Kills its own timer, then goes on working until the test lets it go: the
// player's stop at the song's end, still raising its event.
struct SelfKillThenBlock {
    MultimediaTimer* Timer = nullptr;
    BlockingCallback Block;

    static void Callback(TimerId id, void* user)
    {
        auto* self = static_cast<SelfKillThenBlock*>(user);
        self->Timer->KillEvent(id);
        // Passes on the embedded probe as user pointer, so Entered tells the test that the
        // self-kill has already returned.
        BlockingCallback::Callback(id, &self->Block);
    }
};

} // namespace

// The id is already dead when the outside kill arrives, yet that kill has to wait for the callback
// all the same: an owner may free the callback's data as soon as KillEvent returns, whatever the
// result.
TEST(MultimediaTimer, OutsideKillWaitsForTheCallbackOfATimerThatKilledItself)
{
    MultimediaTimer timer;
    SelfKillThenBlock self;
    self.Timer = &timer;
    TimerId id = timer.SetEvent(1, 0, &SelfKillThenBlock::Callback, &self);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return self.Block.Entered.load(); }));

    std::atomic<bool> killReturned{false};
    // Starts as true, so the false expected below can only come from KillEvent.
    bool killResult = true;
    bool finishedWhenKillReturned = false;
    std::thread owner([&] {
        killResult = timer.KillEvent(id);
        finishedWhenKillReturned = self.Block.Finished.load();
        killReturned.store(true);
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(killReturned.load());
    {
        std::lock_guard<std::mutex> lock(self.Block.Mutex);
        self.Block.Release = true;
    }
    self.Block.Released.notify_all();
    owner.join();

    EXPECT_FALSE(killResult) << "it was killed already";
    EXPECT_TRUE(finishedWhenKillReturned);
    // The self-kill happened in the first call, so no second one may follow the release.
    EXPECT_EQ(self.Block.Calls.load(), 1);
    EXPECT_EQ(timer.RunningThreads(), 0u);
}

TEST(MultimediaTimer, KillsFromInsideAndOutsideMayRace)
{
    MultimediaTimer timer;
    for (int round = 0; round < 50; ++round) {
        SelfKiller killer;
        killer.Timer = &timer;
        TimerId id = timer.SetEvent(1, 0, &SelfKiller::Callback, &killer);
        ASSERT_NE(id, 0u);
        // Even rounds go on from the second call, ahead of the self-kill; odd rounds from the
        // third, when the self-kill is due or under way.
        ASSERT_TRUE(WaitFor([&] { return killer.Calls.load() >= 2 + round % 2; }));
        // Either side may win the race, so the result is not checked.
        timer.KillEvent(id);   // before, during or after the self-kill
        // The killer dies at the end of the round, so no thread may still be using it.
        ASSERT_TRUE(WaitFor([&] { return timer.RunningThreads() == 0; }));
        EXPECT_LE(killer.Calls.load(), 3);
    }
}

TEST(MultimediaTimer, DestructionStopsEveryTimer)
{
    // Both probes are declared outside the block and so outlive the timer, whose destructor has to
    // end the callbacks.
    Counter running;
    SelfKiller ended;
    {
        MultimediaTimer timer;
        ended.Timer = &timer;
        ASSERT_NE(timer.SetEvent(1, 0, &Counter::Callback, &running), 0u);
        ASSERT_NE(timer.SetEvent(1, 0, &SelfKiller::Callback, &ended), 0u);
        // Leaves one timer running and one that has killed itself, or is just doing so, because
        // the count reaches 3 before the kill.
        ASSERT_TRUE(WaitFor([&] { return running.Calls.load() >= 2 && ended.Calls.load() >= 3; }));
    }
    int calls = running.Calls.load();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(running.Calls.load(), calls);
}

namespace {

struct PolicyProbe {
    std::atomic<int> Calls{0};
    // Starts at -1, which is no scheduling policy, so a probe that never ran cannot pass for
    // SCHED_OTHER.
    std::atomic<int> Policy{-1};

    static void Callback(TimerId, void* user)
    {
        auto* self = static_cast<PolicyProbe*>(user);
        int policy = -1;
        sched_param param{};
        // Must be asked from inside the callback: pthread_self() here is the timer's thread, not
        // the test's.
        pthread_getschedparam(pthread_self(), &policy, &param);
        // Stored before the count, so whoever sees the new count reads the policy of that call or
        // a later one.
        self->Policy.store(policy);
        self->Calls.fetch_add(1);
    }
};

} // namespace

TEST(MultimediaTimer, RealTimePriorityIsAskedForAndGivenBack)
{
    MultimediaTimer timer;
    EXPECT_EQ(timer.GetPriorityClass(), PriorityClass::Normal);
    timer.SetPriorityClass(PriorityClass::RealTime);
    EXPECT_EQ(timer.GetPriorityClass(), PriorityClass::RealTime);

    PolicyProbe probe;
    TimerId id = timer.SetEvent(1, 0, &PolicyProbe::Callback, &probe);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitFor([&] { return probe.Calls.load() >= 2; }));
    int boosted = probe.Policy.load();
    EXPECT_TRUE(boosted == SCHED_FIFO || boosted == SCHED_OTHER) << "real time where allowed, else unchanged";

    // The change has to reach a timer that is already running, not only those started later.
    timer.SetPriorityClass(PriorityClass::Normal);
    int seen = probe.Calls.load();
    // Two more calls, not one: a call under way during the change may have read the old policy
    // before being counted, while the one after it starts under the new policy.
    ASSERT_TRUE(WaitFor([&] { return probe.Calls.load() >= seen + 2; }));
    EXPECT_EQ(probe.Policy.load(), SCHED_OTHER);
    EXPECT_TRUE(timer.KillEvent(id));
}

TEST(MultimediaTimer, SystemServiceIsOneObject)
{
    // Compares the addresses behind the references of two separate calls.
    EXPECT_EQ(&SystemTimerService(), &SystemTimerService());
    EXPECT_EQ(SystemTimerService().GetDevCaps().PeriodMin, 1u);
}
