#pragma once
// The real periodic timers and clock: a thread per timer, sleeping to absolute
// deadlines on the monotonic clock, so the period does not drift with the time the
// callback takes. Deadlines already past when a callback returns (a long callback,
// a busy machine) are skipped, not made up with calls in a row: the player measures
// the elapsed time itself.
//
//   MultimediaTimer service;   // or SystemTimerService()
//   auto timer = service.StartTimer({.PeriodMs = 4}, [] { ... });
//
// Thread rules: those of ITimerService. In addition:
// - A timer stopped from its own callback ends its thread by itself once the
//   callback returns; destroying the timer from elsewhere joins it (waiting for
//   the callback), destroying it from its own callback leaves the thread to end.
// - Linux timers are precise to well under a millisecond without asking, so the
//   accuracy asked for is only checked against the limits.
// - Each timer thread applies the priority of its request itself before its first
//   call; without the right to real-time scheduling nothing changes.
// - The thread touches its stack's first 128 KiB and locks them in memory before
//   the first deadline, and the player's code is kept resident, so no page fault
//   holds up a step.

#include "platform/TimerService.h"

#include <atomic>
#include <cstddef>

namespace vendrel {

class MultimediaTimer final : public ITimerService {
public:
    MultimediaTimer() = default;
    MultimediaTimer(const MultimediaTimer&) = delete;
    MultimediaTimer& operator=(const MultimediaTimer&) = delete;

    uint32_t MinPeriodMs() const override { return 1; }
    uint32_t MaxPeriodMs() const override { return 1000000; }
    std::unique_ptr<IPeriodicTimer> StartTimer(const TimerRequest& request, std::function<void()> callback) override;
    int64_t NowNs() const override;   // MonotonicNs

    // Timer threads that have not yet ended (stopped ones included until their
    // callback has returned). Any thread.
    std::size_t RunningThreads() const { return FRunning->load(); }

private:
    class Timer;
    // Shared with the threads, so one left to end by itself may still count down.
    std::shared_ptr<std::atomic<std::size_t>> FRunning = std::make_shared<std::atomic<std::size_t>>(0);
};

// The process's timer service, created at first use.
ITimerService& SystemTimerService();

} // namespace vendrel
