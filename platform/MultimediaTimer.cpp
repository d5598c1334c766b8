#include "platform/MultimediaTimer.h"

#include "platform/MonotonicClock.h"
#include "platform/ResidentCode.h"

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace vendrel {

namespace {

constexpr int64_t NsPerMs = 1000000;
constexpr int64_t NsPerSecond = 1000000000;

// A sleeping timer looks at its stop flag at least this often, so stopping a timer
// with a long period from outside returns soon.
constexpr int64_t SleepSliceNs = 20 * NsPerMs;

void SleepUntil(int64_t deadlineNs)
{
    timespec ts{};
    ts.tv_sec = time_t(deadlineNs / NsPerSecond);
    ts.tv_nsec = long(deadlineNs % NsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// The stack a callback may use, touched and locked in memory before the first
// deadline: a fresh thread's stack pages are not there yet, and a page fault on
// the step (or one to bring a page back) can hold it up far longer than a period.
constexpr std::size_t PrefaultedStackBytes = 128 * 1024;

[[gnu::noinline]] void PrefaultStack()
{
    volatile unsigned char stack[PrefaultedStackBytes];
    for (std::size_t i = 0; i < PrefaultedStackBytes; i += 4096)
        stack[i] = 0;
    stack[PrefaultedStackBytes - 1] = 0;
    // Locking needs room under RLIMIT_MEMLOCK; without it the pages are at least there.
    mlock(const_cast<unsigned char*>(stack), PrefaultedStackBytes);
}

// What the thread and the timer object share: the thread keeps it alive, so a
// timer destroyed from its own callback leaves the thread nothing freed to touch.
struct TimerState {
    int64_t PeriodNs = 0;
    int64_t FirstDeadlineNs = 0;
    ThreadPriority Priority = ThreadPriority::Normal;
    std::function<void()> Callback;
    std::atomic<bool> Stopped{false};
    std::shared_ptr<std::atomic<std::size_t>> Running;
};

// The timer whose callback runs on this thread, so a stop knows it is its own.
thread_local const TimerState* CurrentTimer = nullptr;

void Run(std::shared_ptr<TimerState> state)
{
    CurrentTimer = state.get();
    pthread_setname_np(pthread_self(), "vendrel-timer");
    SetThreadPriority(state->Priority);
    PrefaultStack();

    int64_t deadline = state->FirstDeadlineNs;
    while (!state->Stopped.load()) {
        int64_t now = MonotonicNs();
        if (now < deadline) {
            SleepUntil(std::min(deadline, now + SleepSliceNs));
            continue;
        }
        state->Callback();

        deadline += state->PeriodNs;
        now = MonotonicNs();
        if (deadline <= now)   // fell behind by a period or more: skip, never burst
            deadline += ((now - deadline) / state->PeriodNs + 1) * state->PeriodNs;
    }
    state->Running->fetch_sub(1);
}

} // namespace

// The owner's handle. Only the owner's thread touches FThread; the timer's own
// thread, stopping itself, touches the shared flag alone.
class MultimediaTimer::Timer final : public IPeriodicTimer {
public:
    explicit Timer(std::shared_ptr<TimerState> state) : FState(std::move(state)) {}
    ~Timer() override
    {
        FState->Stopped.store(true);
        if (!FThread.joinable())
            return;
        if (CurrentTimer == FState.get())
            FThread.detach();   // from its own callback: the loop ends once it returns
        else
            FThread.join();
    }
    void Stop() noexcept override
    {
        FState->Stopped.store(true);
        // From outside, wait for a running callback (also of a timer that stopped
        // itself); once joined, nothing is left to wait for.
        if (CurrentTimer != FState.get() && FThread.joinable())
            FThread.join();
    }
    void Start() { FThread = std::thread(&Run, FState); }

private:
    std::shared_ptr<TimerState> FState;
    std::thread FThread;
};

std::unique_ptr<IPeriodicTimer> MultimediaTimer::StartTimer(const TimerRequest& request, std::function<void()> callback)
{
    const bool accuracyOk = request.AccuracyMs == 0 ||
                            (request.AccuracyMs >= MinPeriodMs() && request.AccuracyMs <= MaxPeriodMs());
    if (!callback || request.PeriodMs < MinPeriodMs() || request.PeriodMs > MaxPeriodMs() || !accuracyOk)
        return nullptr;
    KeepPlayerCodeResident();

    auto state = std::make_shared<TimerState>();
    state->PeriodNs = int64_t(request.PeriodMs) * NsPerMs;
    state->Priority = request.Priority;
    state->Callback = std::move(callback);
    state->Running = FRunning;
    state->FirstDeadlineNs = MonotonicNs() + state->PeriodNs;
    auto timer = std::make_unique<Timer>(std::move(state));
    FRunning->fetch_add(1);
    try {
        timer->Start();
    } catch (const std::system_error&) {
        FRunning->fetch_sub(1);
        return nullptr;
    }
    return timer;
}

int64_t MultimediaTimer::NowNs() const
{
    return MonotonicNs();
}

ITimerService& SystemTimerService()
{
    static MultimediaTimer service;
    return service;
}

} // namespace vendrel
