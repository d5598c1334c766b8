#pragma once
// A timer service on a clock of its own, for running a player faster than real time
// (rendering a song to a file): the owner moves the clock and fires the timers, so
// every timer step sees exactly the elapsed time the owner chose, however long the
// work around it takes.
//
//   SimulatedTimer timer;
//   TMidiPlayer player(&timer);          // the player asks for a 4 ms timer at start
//   ...start playing...
//   while (timer.Running()) {
//       timer.Advance(timer.Period());   // 4 ms of simulated time
//       ...render those 4 ms...
//       timer.Fire();                    // the player's step for that moment
//   }
//
// Threads: one thread drives it and its callbacks run on that thread, inside Fire.
// A callback may kill its own timer (it is not called again) or start another one
// (called from the next Fire on). KillEvent never waits. Fire allocates nothing.

#include "platform/TimerService.h"

#include <cstddef>
#include <vector>

namespace vendrel {

class SimulatedTimer final : public ITimerService {
public:
    explicit SimulatedTimer(uint32_t startTime = 0) : FTime(startTime) {}

    // --- driving
    // Moves the clock forward by ms (wrapping like the real 32-bit clock); fires nothing.
    void Advance(uint32_t ms) { FTime += ms; }
    // Calls every live timer's callback once, in the order they were started.
    void Fire();
    // Whether a timer is set.
    bool Running() const { return !FTimers.empty(); }
    // Period of the first live timer in ms; 0 without one.
    uint32_t Period() const { return FTimers.empty() ? 0 : FTimers.front().DelayMs; }

    // --- ITimerService
    TimerCaps GetDevCaps() const override { return TimerCaps{}; }
    bool BeginPeriod(uint32_t periodMs) override;
    bool EndPeriod(uint32_t periodMs) override;
    TimerId SetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, void* user) override;
    bool KillEvent(TimerId id) override;
    uint32_t GetTime() const override { return FTime; }
    PriorityClass GetPriorityClass() const override { return FPriority; }
    void SetPriorityClass(PriorityClass priority) override { FPriority = priority; }

private:
    struct Timer {
        TimerId Id;
        uint32_t DelayMs;
        TimerCallback Callback;
        void* User;
    };

    uint32_t FTime;
    std::vector<Timer> FTimers;   // in start order, so ids ascend
    TimerId FNextId = 1;
    int FPeriodRequests = 0;
    PriorityClass FPriority = PriorityClass::Normal;
};

} // namespace vendrel
