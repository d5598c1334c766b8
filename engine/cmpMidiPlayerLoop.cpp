// TMidiPlayer's A-B loop: its ends measured on the song's tempo map, and the timer
// step's move back from the loop's end to its start.
#include "engine/cmpMidiPlayer.h"

#include <algorithm>
#include <exception>

namespace vendrel {

void TMidiPlayer::SetLoop(int32_t fromTicks, int32_t toTicks)
{
    std::lock_guard<std::mutex> lock(FLock);
    FLoopSet = std::max(fromTicks, 0) < toTicks;
    FLoopFromTick = FLoopSet ? std::max(fromTicks, 0) : 0;
    FLoopToTick = FLoopSet ? toTicks : 0;
    TimeLoop();
    if (!FLoopTimed && FIterator.MidiData() != nullptr) {
        // Measured on the song and found empty: no loop at all.
        FLoopSet = false;
        FLoopFromTick = FLoopToTick = 0;
    }
    Publish();   // whether the song has ended follows the loop
}

void TMidiPlayer::ClearLoop()
{
    SetLoop(0, 0);
}

bool TMidiPlayer::Looping() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FLoopSet;
}

int32_t TMidiPlayer::LoopFrom() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FLoopFromTick;
}

int32_t TMidiPlayer::LoopTo() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FLoopToTick;
}

void TMidiPlayer::TimeLoop()
{
    FLoopTimed = false;
    FLoopSnapshot.Valid = false;
    TMidiData* song = FIterator.MidiData();
    if (!FLoopSet || song == nullptr)
        return;
    // From the song start every time: the window reads songs anew into the same
    // container, so a tempo map scanned before may belong to another song.
    FLoopClock.SetMidiData(song);
    FLoopClock.Reset();
    // An end past the song's last event plays silence up to it: a loop over a last
    // bar that the song leaves early keeps the bar's length, and so its beat.
    const int32_t to = FLoopToTick;
    if (FLoopFromTick >= FLoopClock.GetSongEnd())
        return;
    FLoopClock.SetPosition(FLoopFromTick);
    FLoopFromMs = FLoopClock.Time();
    FLoopFromNs = FLoopClock.SongNsAt(FLoopFromTick);
    FLoopClock.SetPosition(to);
    FLoopToMs = FLoopClock.Time();
    FLoopToNs = FLoopClock.SongNsAt(to);
    FLoopStart = FLoopFromTick;
    FLoopTimed = FLoopToMs > FLoopFromMs;
    if (FLoopTimed) {
        try {
            FIterator.TakeSnapshot(FLoopStart, FLoopSnapshot);
        } catch (const std::exception&) {
            FLoopSnapshot.Valid = false;   // the loop back chases instead
        }
    }
}

bool TMidiPlayer::LoopReached() const
{
    return FLoopTimed && FSongNs >= FLoopToNs;
}

void TMidiPlayer::LoopBack(TMidiIterator::TStepTiming& timing)
{
    // Where the step passed the end: there, or where it began when that was past the
    // end already (a loop set behind the position).
    const int64_t passed = std::max(FLoopToNs, timing.SongNs);
    // The song time beyond, folded into one loop: a long stall must not spin.
    const int64_t over = std::max<int64_t>(FSongNs - passed, 0) % (FLoopToNs - FLoopFromNs);
    // Up to the end with notes: the end's whole ms never passes the end's tick, and
    // the channel messages beyond the position go only up to just before the end's
    // exact time, so nothing at or after it is sent.
    if (FIterator.Time() < FLoopToMs) {
        TMidiIterator::TStepTiming toEnd = timing;
        toEnd.EndSongNs = std::min(toEnd.EndSongNs, FLoopToNs);   // what lies before the end
        FIterator.Advance(FLoopToMs - FIterator.Time(), toEnd);
    }
    // The state at the loop's start was settled when the loop was set: replayed, it
    // costs the same wherever the start lies. A full chase when it does not fit.
    SilenceNotes();
    if (FIterator.RestoreSnapshot(FLoopSnapshot))
        FLoopReplays.fetch_add(1, std::memory_order_relaxed);
    else
        FIterator.ChaseTo(FLoopStart);
    if (timing.RatePercent > 0)
        timing.StartNs += (passed - timing.SongNs) * 100 / timing.RatePercent;
    timing.SongNs = FLoopFromNs;
    FSongNs = FLoopFromNs + over;
    FLoopCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace vendrel
