#pragma once
// When an ALSA sequencer port plays each message, through a queue of our client: a
// timed message (one carrying its ideal moment) at that moment + ScheduleLatencyNs,
// or at once when that has passed; an untimed one (chases, silencing) at once,
// unless timed messages are still queued for later: then with the last of them, so
// it overtakes nothing (the queue keeps the order of equal times), and no timed
// message sent after it overtakes it in turn. The clock is the
// queue's own (ns since it started), which the caller maps from the monotonic clock.
//
//   SeqSchedule schedule;
//   int64_t at = schedule.Timed(momentQueueNs, nowQueueNs);   // queue time to play at
//   int64_t at2 = schedule.Untimed(nowQueueNs);               // Direct: send it direct
//   schedule.Forget();                                         // the queue was emptied
//
// Threads: the senders' own (one at a time, as IMidiOutput's calls).

#include <algorithm>
#include <cstdint>

#include "platform/MidiDevice.h"

namespace vendrel {

class SeqSchedule {
public:
    static constexpr int64_t Direct = -1;   // no queue time: send the event direct

    // The queue time for a message whose ideal moment is momentNs, now being nowNs.
    int64_t Timed(int64_t momentNs, int64_t nowNs) noexcept
    {
        const int64_t at = std::max({momentNs + ScheduleLatencyNs, nowNs, FUntimedNs});
        FLastNs = std::max(FLastNs, at);
        return at;
    }
    // The queue time for an untimed message: Direct when nothing is queued for later.
    int64_t Untimed(int64_t nowNs) noexcept
    {
        if (FLastNs <= nowNs)
            return Direct;
        FUntimedNs = FLastNs;
        return FLastNs;
    }
    // Nothing is queued any more (the queue's events were removed).
    void Forget() noexcept { FLastNs = FUntimedNs = INT64_MIN; }

private:
    int64_t FLastNs = INT64_MIN;     // the latest queue time given to a timed message
    int64_t FUntimedNs = INT64_MIN;  // the latest given to an untimed one
};

} // namespace vendrel
