#pragma once
// Periodic timers and the clock they keep, behind one small interface, so the player
// runs on real timer threads (MultimediaTimer) in the program and on a stepped fake
// in tests, where the test moves the clock and fires the callbacks by hand.
//
//   std::unique_ptr<IPeriodicTimer> timer =
//       service.StartTimer({.PeriodMs = 4, .Priority = ThreadPriority::RealTime}, [this] { Step(); });
//   if (!timer) ...refused...
//   ...Step() every 4 ms; Step reads service.NowNs()...
//   timer.reset();   // stopped: no Step runs after this returns
//
// Thread rules (for every implementation):
// - The callback runs on the timer's thread: for the real timer a thread of its own
//   per timer, for the fakes the driving thread inside Fire().
// - Stop from inside the timer's own callback only marks the timer: the callback
//   finishes normally and is never called again. It neither waits nor allocates,
//   so a player may stop itself from its timer step. Destroying the timer from its
//   own callback does the same and leaves the thread to end by itself: a timer
//   never joins its own thread.
// - Stop from another thread, and destroying the timer there, return only after a
//   running callback has returned, also when the timer had stopped itself:
//   afterwards the caller may free what the callback uses. So never stop a timer
//   while holding a lock its callback takes: the callback would wait for the lock
//   and the stop for the callback. A callback that needs such a lock should
//   try_lock it and skip the step.
// - A timer is stopped and destroyed by one owner thread (its own callback aside).
//   Every timer goes before the service that started it.
// - NowNs may be called from any thread, the callback included; no allocation.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ThreadPriority.h"

namespace vendrel {

// What a timer is asked for.
struct TimerRequest {
    // The callback every PeriodMs, the first PeriodMs after the start.
    uint32_t PeriodMs = 4;
    // How closely each call should keep its moment, ms; 0: as closely as the timer
    // can. A timer that cannot keep it refuses to start.
    uint32_t AccuracyMs = 0;
    // The scheduling of the timer's thread (SetThreadPriority).
    ThreadPriority Priority = ThreadPriority::Normal;
};

// A running periodic timer. Destroying it stops it (see the thread rules).
class IPeriodicTimer {
public:
    virtual ~IPeriodicTimer() = default;
    // The callback is not called again (see the thread rules). Stopping again does
    // nothing more.
    virtual void Stop() noexcept = 0;
};

class ITimerService {
public:
    virtual ~ITimerService() = default;

    // The smallest and largest PeriodMs and AccuracyMs (other than 0) it takes.
    virtual uint32_t MinPeriodMs() const = 0;
    virtual uint32_t MaxPeriodMs() const = 0;

    // Starts a periodic timer; nullptr when the request is outside the limits above,
    // callback is empty or the timer cannot be started. Not from a timer's callback
    // (the fakes allow it; their new timer is fired from the next Fire on).
    virtual std::unique_ptr<IPeriodicTimer> StartTimer(const TimerRequest& request, std::function<void()> callback) = 0;

    // Now on the clock the timers keep, ns, 64 bits, never wrapping: the player times
    // its steps and the ideal moments of its messages on it (for the real timer the
    // monotonic clock, MonotonicNs, which the audio devices use too).
    virtual int64_t NowNs() const = 0;
};

} // namespace vendrel
