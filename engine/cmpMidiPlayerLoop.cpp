// TMidiPlayer's A-B loop and Cycle restart: the loop's ends measured on the song's
// tempo map, and the timer step's move back from the loop's end to its start.
#include "engine/cmpMidiPlayer.h"

#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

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
    if (FLoopSet && !FLoopTimed && FIterator.MidiData() != nullptr) {
        // Measured on the song and found empty: no loop at all (Cycle may still be).
        FLoopSet = false;
        FLoopFromTick = FLoopToTick = 0;
        TimeLoop();
    }
    Publish();   // whether the song has ended follows the loop
}

void TMidiPlayer::SetCycle(bool value)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (value == FCycleSet)
        return;
    FCycleSet = value;
    TimeLoop();
    Publish();
}

bool TMidiPlayer::Cycle() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCycleSet;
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

namespace {

// The tick of the song's last event of any kind: where the song ends (the player
// stops once every event lies before its position).
int32_t LastEventTick(const TMidiData& song)
{
    int32_t last = 0;
    for (int32_t i = 0; i < song.TrackCount(); ++i) {
        const TMidiTrackStream* track = song.GetTrack(i);
        if (track == nullptr || track->EventCount <= 0)
            continue;
        const int32_t time = track->GetEvent(track->EventCount - 1)->Time;   // a packed field: copied
        last = std::max(last, time);
    }
    return last;
}

} // namespace

void TMidiPlayer::TimeLoop()
{
    FLoopTimed = false;
    FLoopWholeSong = false;
    FLoopSnapshot.Valid = false;
    TMidiData* song = FIterator.MidiData();
    if (!(FLoopSet || FCycleSet) || song == nullptr)
        return;
    // From the song start every time: the window reads songs anew into the same
    // container, so a tempo map scanned before may belong to another song.
    FLoopClock.SetMidiData(song);
    FLoopClock.Reset();
    // An end past the song's last event plays silence up to it: a loop over a last
    // bar that the song leaves early keeps the bar's length, and so its beat.
    const bool wholeSong = !FLoopSet;
    const int32_t from = wholeSong ? 0 : FLoopFromTick;
    const int32_t to = wholeSong ? LastEventTick(*song) : FLoopToTick;
    if (from >= FLoopClock.GetSongEnd())
        return;
    FLoopClock.SetPosition(from);
    FLoopFromMs = FLoopClock.Time();
    FLoopFromNs = FLoopClock.SongNsAt(from);
    FLoopClock.SetPosition(to);
    FLoopToMs = FLoopClock.Time();
    FLoopToNs = FLoopClock.SongNsAt(to);
    FLoopStart = from;
    FLoopTimed = FLoopToMs > FLoopFromMs;
    FLoopWholeSong = wholeSong && FLoopTimed;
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
        // What lies before the end; the song's own end is its last event, which
        // still belongs to it (the note-offs there).
        toEnd.EndSongNs = std::min(toEnd.EndSongNs, FLoopWholeSong ? FLoopToNs + 1 : FLoopToNs);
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
    (FLoopWholeSong ? FCycleCount : FLoopCount).fetch_add(1, std::memory_order_relaxed);
}

} // namespace vendrel
