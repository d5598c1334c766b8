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
//
// Tests drive players on it too (tests/support/SteppedTimer.h): the counters say
// what the code under test asked for, and FailBeginPeriod / FailSetEvent / Caps
// make it refuse as a refusing system would.

#include "platform/TimerService.h"

#include <cstddef>
#include <vector>

namespace vendrel {

class SimulatedTimer : public ITimerService {
public:
    explicit SimulatedTimer(uint32_t startTime = 0) : FTimeNs(int64_t(startTime) * 1000000) {}

    // --- driving
    // Moves the clock forward by ms (wrapping like the real 32-bit clock); fires nothing.
    void Advance(uint32_t ms) { FTimeNs += int64_t(ms) * 1000000; }
    void SetTime(uint32_t ms) { FTimeNs = int64_t(ms) * 1000000; }
    // The clock to a moment in nanoseconds (a simulated sound card's callbacks fall
    // between the timer's milliseconds); never backwards.
    void SetTimeNs(int64_t ns) { FTimeNs = ns > FTimeNs ? ns : FTimeNs; }
    // Calls every live timer's callback once, in the order they were started.
    void Fire();
    // Advance(ms), then Fire.
    void Step(uint32_t ms) { Advance(ms); Fire(); }
    // count times, while a timer is set: advance by the first live timer's period, fire.
    void Tick(int count = 1);
    // Whether a timer is set.
    bool Running() const { return !FTimers.empty(); }
    std::size_t TimerCount() const { return FTimers.size(); }
    // Period of the first live timer in ms; 0 without one.
    uint32_t Period() const { return FTimers.empty() ? 0 : FTimers.front().DelayMs; }
    uint32_t Delay() const { return Period(); }

    // --- what the timer's users asked for
    uint32_t LastResolution() const { return FLastResolution; }
    int PeriodRequests() const { return FPeriodRequests; }   // BeginPeriods minus EndPeriods
    uint32_t LastBegunPeriod() const { return FLastBegunPeriod; }
    int SetEventCount() const { return FSetEventCount; }
    int KillEventCount() const { return FKillEventCount; }   // successful kills

    // --- refusing as a system may
    bool FailBeginPeriod = false;   // BeginPeriod fails
    bool FailSetEvent = false;      // SetEvent gives no timer
    TimerCaps Caps;                 // the capabilities reported and enforced

    // --- ITimerService
    TimerCaps GetDevCaps() const override { return Caps; }
    bool BeginPeriod(uint32_t periodMs) override;
    bool EndPeriod(uint32_t periodMs) override;
    TimerId SetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, void* user) override;
    bool KillEvent(TimerId id) override;
    uint32_t GetTime() const override { return uint32_t(FTimeNs / 1000000); }
    int64_t GetTimeNs() const override { return FTimeNs; }   // never wraps
    PriorityClass GetPriorityClass() const override { return FPriority; }
    void SetPriorityClass(PriorityClass priority) override { FPriority = priority; }

private:
    struct Timer {
        TimerId Id;
        uint32_t DelayMs;
        TimerCallback Callback;
        void* User;
    };

    int64_t FTimeNs;   // GetTime is the low 32 bits of its milliseconds
    std::vector<Timer> FTimers;   // in start order, so ids ascend
    TimerId FNextId = 1;
    uint32_t FLastResolution = 0;
    uint32_t FLastBegunPeriod = 0;
    int FPeriodRequests = 0;
    int FSetEventCount = 0;
    int FKillEventCount = 0;
    PriorityClass FPriority = PriorityClass::Normal;
};

} // namespace vendrel
