#pragma once
// A timer service the test drives by hand: the clock stands still until the test
// advances it, and callbacks run only inside Fire()/Tick(), on the test's thread.
// So a player under test takes exactly the steps the test asks for:
//
//   SteppedTimer timer;          // hand &timer to the player under test
//   ...start playing...          // the player calls SetEvent(4, 0, ...)
//   timer.Tick();                // clock + 4 ms, then one timer step
//   timer.Step(10);              // clock + 10 ms, then one timer step
//
// Not thread-safe: use it from the test's thread only. The switches FailBeginPeriod
// and FailSetEvent make the next calls fail as a refusing system would.

#include "platform/TimerService.h"

#include <cstddef>
#include <vector>

namespace vendrel {

class SteppedTimer final : public ITimerService {
public:
    explicit SteppedTimer(uint32_t startTime = 100000) : FTime(startTime) {}

    // Driving the clock and the timers.
    void Advance(uint32_t ms) { FTime += ms; }   // the clock only (wraps like the real one)
    void SetTime(uint32_t ms) { FTime = ms; }
    void Fire();                                 // every live timer's callback once, in start order
    void Step(uint32_t ms) { Advance(ms); Fire(); }
    void Tick(int count = 1);                    // count times: advance by the first live timer's period, fire

    // What the code under test did.
    bool Running() const { return !FTimers.empty(); }   // a timer is set
    std::size_t TimerCount() const { return FTimers.size(); }
    uint32_t Delay() const;                              // period of the first live timer, 0 without
    uint32_t LastResolution() const { return FLastResolution; }
    int PeriodRequests() const { return FPeriodRequests; }   // BeginPeriods minus EndPeriods
    uint32_t LastBegunPeriod() const { return FLastBegunPeriod; }
    int SetEventCount() const { return FSetEventCount; }
    int KillEventCount() const { return FKillEventCount; }   // successful kills

    // Switches and settings for the failure paths.
    bool FailBeginPeriod = false;
    bool FailSetEvent = false;
    TimerCaps Caps;

    // ITimerService
    TimerCaps GetDevCaps() const override { return Caps; }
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
    const Timer* Find(TimerId id) const;

    uint32_t FTime;
    std::vector<Timer> FTimers;
    TimerId FNextId = 1;
    uint32_t FLastResolution = 0;
    uint32_t FLastBegunPeriod = 0;
    int FPeriodRequests = 0;
    int FSetEventCount = 0;
    int FKillEventCount = 0;
    PriorityClass FPriority = PriorityClass::Normal;
};

} // namespace vendrel
