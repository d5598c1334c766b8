#pragma once
// The periodic timer, the millisecond clock and the timer threads' priority, behind
// one small interface, so the player runs on the real timer (MultimediaTimer) in the
// program and on a stepped fake in tests, where the test moves the clock and fires
// the callback by hand.
//
//   TimerCaps caps = timer.GetDevCaps();
//   timer.BeginPeriod(caps.PeriodMin);
//   TimerId id = timer.SetEvent(4, 0, &Step, this);   // Step(id, this) every 4 ms
//   ...
//   timer.KillEvent(id);                                // no Step runs after this returns
//   timer.EndPeriod(caps.PeriodMin);
//
// Thread rules (for every implementation):
// - The callback runs on the timer's thread: for the real timer one thread of its
//   own per timer, for the stepped fake the test's thread inside Fire().
// - KillEvent from inside the timer's own callback only marks the timer: the
//   callback finishes normally and is never called again. It neither waits nor
//   allocates, so a player may stop itself from its timer step.
// - KillEvent from any other thread returns only after a running callback of that
//   timer has returned, also when the timer had already killed itself (it then
//   returns false): afterwards the caller may free what the callback uses. So never
//   kill a timer while holding a lock its callback takes: the callback would wait
//   for the lock and the kill for the callback. A callback that needs such a lock
//   should try_lock it and skip the step.
// - GetTime, GetTimeNs, KillEvent (own timer), EndPeriod, GetPriorityClass and
//   SetPriorityClass may be called from the callback and do not allocate.

#include <cstdint>

namespace vendrel {

// Identifies a running timer; 0 is never a timer.
using TimerId = uint32_t;

// Called at every period on the timer's thread with the id SetEvent returned and
// the user value given to it.
using TimerCallback = void (*)(TimerId id, void* user);

// The periods the timer supports, in milliseconds.
struct TimerCaps {
    uint32_t PeriodMin = 1;
    uint32_t PeriodMax = 1000000;
};

// The priority of the timer threads while playing. RealTime asks for real-time
// scheduling of the timer threads where the system allows it, and is silently
// ordinary scheduling where it does not.
enum class PriorityClass : uint8_t { Normal, RealTime };

class ITimerService {
public:
    virtual ~ITimerService() = default;

    // Capabilities: the smallest and largest period SetEvent accepts.
    virtual TimerCaps GetDevCaps() const = 0;

    // Requests a timer resolution of periodMs while playing; false when periodMs is
    // outside the capabilities. Every successful BeginPeriod is paired with an
    // EndPeriod of the same value; an EndPeriod without a request left, or outside
    // the capabilities, returns false.
    virtual bool BeginPeriod(uint32_t periodMs) = 0;
    virtual bool EndPeriod(uint32_t periodMs) = 0;

    // Starts a periodic timer: callback(id, user) every delayMs milliseconds, the
    // first call delayMs from now. resolutionMs 0 asks for the best accuracy.
    // Returns 0 (no timer) when delayMs is outside the capabilities, callback is
    // null, or the timer cannot be started.
    virtual TimerId SetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, void* user) = 0;

    // Stops the timer (see the thread rules above). False for 0, an unknown id or a
    // timer already killed (still waiting, from another thread, for the callback of
    // one that killed itself).
    virtual bool KillEvent(TimerId id) = 0;

    // The clock: monotonic milliseconds as a 32-bit value that wraps around (take
    // differences in unsigned 32-bit arithmetic).
    virtual uint32_t GetTime() const = 0;
    // The same clock in nanoseconds, 64 bits, never wrapping: the player times its
    // steps and the ideal moments of its messages on it (for the real timer it is
    // the monotonic clock the audio devices use too).
    virtual int64_t GetTimeNs() const = 0;

    // The priority class of the timer threads; Normal until set.
    virtual PriorityClass GetPriorityClass() const = 0;
    virtual void SetPriorityClass(PriorityClass priority) = 0;
};

} // namespace vendrel
