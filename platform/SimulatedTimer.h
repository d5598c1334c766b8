#pragma once
// A timer service on a clock of its own, for running a player faster than real time
// (rendering a song to a file): the owner moves the clock and fires the timers, so
// every timer step sees exactly the elapsed time the owner chose, however long the
// work around it takes.
//
//   SimulatedTimer timer;
//   TMidiPlayer player(&timer);          // the player starts a 4 ms timer at start
//   ...start playing...
//   while (timer.Running()) {
//       timer.Advance(timer.Period());   // 4 ms of simulated time
//       ...render those 4 ms...
//       timer.Fire();                    // the player's step for that moment
//   }
//
// Threads: one thread drives it, and its callbacks run on that thread, inside
// Fire. A callback may stop or destroy its own timer (it is not called again) or
// start another one (called from the next Fire on). Stopping never waits. Fire
// allocates nothing.
//
// Tests drive players on it too (tests/support/SteppedTimer.h): the counters say
// what the code under test asked for, and RefuseStart and the limits make it refuse
// as a refusing system would.

#include "platform/TimerService.h"

#include <cstddef>
#include <vector>

namespace vendrel {

class SimulatedTimer : public ITimerService {
public:
    explicit SimulatedTimer(int64_t startMs = 0) : FNowNs(startMs * NsPerMs) {}
    ~SimulatedTimer() override;   // its timers are gone by then (ITimerService)

    // --- driving
    // Moves the clock forward by ms; fires nothing.
    void Advance(uint32_t ms) { FNowNs += int64_t(ms) * NsPerMs; }
    // Moves the clock forward by ns, which need not be whole ms; fires nothing.
    void AdvanceNs(int64_t ns) { FNowNs += ns; }
    // The clock to a moment in nanoseconds (a simulated sound card's callbacks fall
    // between the timer's milliseconds); never backwards.
    void SetTimeNs(int64_t ns) { FNowNs = ns > FNowNs ? ns : FNowNs; }
    // Calls every running timer's callback once, in the order they were started.
    void Fire();
    // Advance(ms), then Fire.
    void Step(uint32_t ms) { Advance(ms); Fire(); }
    // count times, while a timer runs: advance by the first running timer's period, fire.
    void Tick(int count = 1);
    // Whether a timer runs.
    bool Running() const { return TimerCount() != 0; }
    std::size_t TimerCount() const;
    // Period of the first running timer in ms; 0 without one.
    uint32_t Period() const;
    // The clock in whole ms.
    int64_t NowMs() const { return FNowNs / NsPerMs; }

    // --- what the timer's users asked for
    const TimerRequest& LastRequest() const { return FLastRequest; }   // of the last start, refused ones too
    int StartCount() const { return FStartCount; }   // timers started
    int StopCount() const { return FStopCount; }     // timers stopped (by Stop or destruction)

    // --- refusing as a system may
    bool RefuseStart = false;      // StartTimer gives no timer
    uint32_t MinPeriod = 1;        // the limits reported and enforced, ms
    uint32_t MaxPeriod = 1000000;

    // --- ITimerService
    uint32_t MinPeriodMs() const override { return MinPeriod; }
    uint32_t MaxPeriodMs() const override { return MaxPeriod; }
    std::unique_ptr<IPeriodicTimer> StartTimer(const TimerRequest& request, std::function<void()> callback) override;
    int64_t NowNs() const override { return FNowNs; }

private:
    static constexpr int64_t NsPerMs = 1000000;
    class Timer;
    // A started timer, owned here so that a callback may destroy its own handle:
    // the slot stays until Fire is done with it.
    struct Slot {
        uint32_t PeriodMs = 0;
        std::function<void()> Callback;
        bool Stopped = false;
    };
    void StopSlot(Slot* slot);
    void DropStopped();   // frees the stopped slots (never inside Fire)

    int64_t FNowNs;
    std::vector<std::unique_ptr<Slot>> FSlots;   // in start order
    bool FFiring = false;
    TimerRequest FLastRequest;
    int FStartCount = 0;
    int FStopCount = 0;
};

} // namespace vendrel
