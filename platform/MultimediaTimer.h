#pragma once
// The real periodic timer and clock: one thread per timer, sleeping to absolute
// deadlines on the monotonic clock, so the period does not drift with the time the
// callback takes. Deadlines already past when a callback returns (a long callback,
// a busy machine) are skipped, not made up with calls in a row: the player measures
// the elapsed time itself.
//
// Thread rules: those of ITimerService. In addition:
// - A timer killed from its own callback leaves its thread to end by itself once
//   the callback returns. Its thread is joined by an outside KillEvent of the same
//   id (which waits for the callback), else by the next SetEvent or KillEvent once
//   it has ended (so they never wait for it), at the latest by the destructor. No
//   thread outlives the object.
// - The destructor kills every timer and waits for their threads; never destroy
//   the service from one of its own callbacks.
// - Linux timers are precise to well under a millisecond without asking, so
//   BeginPeriod/EndPeriod only check and count the requests.
// - RealTime asks for SCHED_FIFO for every timer thread (applied by each thread
//   itself at its next wake-up); without the right to it nothing changes.

#include "platform/TimerService.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vendrel {

class MultimediaTimer final : public ITimerService {
public:
    MultimediaTimer();
    ~MultimediaTimer() override;
    MultimediaTimer(const MultimediaTimer&) = delete;
    MultimediaTimer& operator=(const MultimediaTimer&) = delete;

    TimerCaps GetDevCaps() const override;
    bool BeginPeriod(uint32_t periodMs) override;
    bool EndPeriod(uint32_t periodMs) override;
    TimerId SetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, void* user) override;
    bool KillEvent(TimerId id) override;
    uint32_t GetTime() const override;
    int64_t GetTimeNs() const override;   // CLOCK_MONOTONIC
    PriorityClass GetPriorityClass() const override;
    void SetPriorityClass(PriorityClass priority) override;

    // Timer threads that have not yet ended (killed ones included until their
    // callback has returned). Any thread.
    std::size_t RunningThreads() const { return FRunning.load(); }

private:
    struct Timer;
    static void Run(Timer* timer);
    // Joins and frees the timers whose threads have ended (killed from their own
    // callback). Never waits: an ended thread has nothing left to run.
    void ReapEnded();

    // The timer running its callback on this thread, so KillEvent knows a self-kill.
    static thread_local Timer* FCurrent;

    // FMutex guards FTimers and FNextId. Taken by SetEvent, KillEvent from outside
    // and the destructor, only for list edits: never while joining a thread or
    // while a callback runs. A timer thread never takes it on its own, and a
    // self-kill does not either.
    std::mutex FMutex;
    std::vector<std::unique_ptr<Timer>> FTimers;
    TimerId FNextId = 1;

    std::atomic<int> FPeriodRequests{0};
    std::atomic<PriorityClass> FPriority{PriorityClass::Normal};
    std::atomic<std::size_t> FRunning{0};
};

// The process's timer service, created at first use.
ITimerService& SystemTimerService();

} // namespace vendrel
