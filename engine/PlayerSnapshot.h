#pragma once
// What the player's displays read while a song plays, handed from the thread that
// moves the song (its timer step, or the window thread's moves) to any reader
// without a lock: a sequence lock over a small record.
//
//   TPlayerSnapshot s = player.Snapshot();        // never blocks the timer step
//   s.Bar, s.Beat, s.Tick, s.Time                 // as the position computes them
//   double ms = s.SongUsAt(player.ClockNs()) / 1000.0;   // the song time now, sub-ms
//
// The song clock: SongNs is the exact song time the last step reached (the
// fraction of a millisecond the whole-millisecond Time drops is kept), StepNs the
// moment of that step on the player's timer clock (ClockNs), and RatePercent how
// fast song time runs from there: TempoPercent times the speed (1, fast forward 4)
// while playing, 0 while stopped or paused. So SongNsAt(now) is where the song
// stands between steps. It is the song time being sent now: a device that plays
// with a fixed latency sounds it that much later.
//
// Threads: Write from one thread at a time (the player writes under its lock);
// Read from any thread, at any time. Read retries while a write is under way
// (a write is a few dozen stores), so it never sees half of one.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vendrel {

struct TPlayerSnapshot {
    int32_t Position = 0;      // ticks from the song start
    int32_t Time = 0;          // ms from the song start (whole ms, as the position has it)
    int32_t Bar = 0;           // from 0
    int32_t Beat = 0;          // within the bar, from 0
    int32_t Tick = 0;          // within the beat, from 0
    int32_t Tempo = 0;         // us per quarter note in force
    int32_t Denominator = 2;   // power of two of the time signature in force
    int32_t RatePercent = 0;   // song ns per 100 real ns from StepNs on; 0: standing still
    int64_t SongNs = 0;        // exact song time at StepNs, ns
    int64_t StepNs = 0;        // moment of the last step on the player's clock, ns
    bool EndOfSong = false;    // every event of every track lies before Position
    // The tempo map around Position: ticks per quarter note, the last tempo change
    // passed (its tick and exact song time) and the one before it (Tempo 0: none).
    int32_t PPQN = 0;
    int32_t TempoTick = 0;
    int64_t TempoNs = 0;
    int32_t PreviousTempo = 0;
    int32_t PreviousTempoTick = 0;
    int64_t PreviousTempoNs = 0;

    // The song time at nowNs (ns on the player's clock): SongNs moved on at
    // RatePercent, never back before SongNs.
    int64_t SongNsAt(int64_t nowNs) const
    {
        const int64_t since = nowNs > StepNs ? nowNs - StepNs : 0;
        return SongNs + since / 100 * RatePercent + since % 100 * RatePercent / 100;
    }
    double SongUsAt(int64_t nowNs) const { return double(SongNsAt(nowNs)) / 1000.0; }

    // The tick at song time SongNs (ns), for moments the song has just passed (what
    // is being heard now): timed by the tempo in force at Position, and before its
    // last change by the one before; 0 and above.
    int32_t TickAtSongNs(int64_t songNs) const
    {
        const bool before = songNs < TempoNs && PreviousTempo > 0;
        const double tempo = before ? PreviousTempo : Tempo;
        if (tempo <= 0 || PPQN <= 0)
            return Position;
        const double ticks = double(songNs - (before ? PreviousTempoNs : TempoNs)) * PPQN / (tempo * 1000.0);
        const double tick = (before ? PreviousTempoTick : TempoTick) + std::floor(ticks);
        return tick <= 0 ? 0 : tick >= 2147483647.0 ? 2147483647 : int32_t(tick);
    }
};

class TSnapshotLock {
public:
    void Write(const TPlayerSnapshot& Value) noexcept
    {
        Words words{};
        std::memcpy(words.data(), &Value, sizeof Value);
        const uint32_t sequence = FSequence.load(std::memory_order_relaxed);
        FSequence.store(sequence + 1, std::memory_order_relaxed);   // odd: a write is under way
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < words.size(); ++i)
            FWords[i].store(words[i], std::memory_order_relaxed);
        FSequence.store(sequence + 2, std::memory_order_release);
    }

    TPlayerSnapshot Read() const noexcept
    {
        Words words{};
        for (;;) {
            const uint32_t before = FSequence.load(std::memory_order_acquire);
            if ((before & 1) != 0)
                continue;
            for (std::size_t i = 0; i < words.size(); ++i)
                words[i] = FWords[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (FSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        TPlayerSnapshot value;
        std::memcpy(static_cast<void*>(&value), words.data(), sizeof value);
        return value;
    }

private:
    static_assert(std::is_trivially_copyable_v<TPlayerSnapshot>);
    using Words = std::array<uint64_t, (sizeof(TPlayerSnapshot) + 7) / 8>;

    std::atomic<uint32_t> FSequence{0};
    std::array<std::atomic<uint64_t>, std::tuple_size_v<Words>> FWords{};
};

} // namespace vendrel
