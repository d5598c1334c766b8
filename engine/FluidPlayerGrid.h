#pragma once
// TFluidPlayerGrid: where FluidSynth's own MIDI player (the fluidsynth program's
// `-F out.wav` renderer, FluidSynth 2.x) lets each tick of a song sound, so that an
// offline render can place every event on the very block that program would.
//
// That player does not play events at their exact moments: at the start of every
// 64-frame synthesis block it reads a clock of whole milliseconds (the frames
// rendered, as ms, truncated), turns it into the tick reached, rounded to the
// nearest tick, at a tick length held in single precision, and sends every event up
// to that tick; a tempo event re-anchors that count at the block's whole ms and
// rounded tick, so errors add up over a song of many tempo changes (tens of ms over a
// few minutes). Its file renderer's clock also starts one block into the file, so
// everything sounds one block later than the clock says. Compared with the exact
// moments, notes land from about half a tick early to two blocks late; against the
// fluidsynth program's own file, renders on this grid match to the sample.
//
//   TFluidPlayerGrid grid(song, 44100.0, 100);
//   const uint64_t frame = grid.FrameOfTick(768);   // first frame of the block that plays tick 768
//
// Tempo events count from every track (as FluidSynth reads them), tempo percent as
// FluidSynth's tempo multiplier. Built on the window thread (it allocates: one tick
// count per block up to the song's last event); FrameOfTick and MomentNsOfTick are
// read-only and allocate nothing (the timer path may call them).

#include <cstdint>
#include <vector>

namespace vendrel {

class TMidiData;

class TFluidPlayerGrid {
public:
    static constexpr uint32_t BlockFrames = 64;

    TFluidPlayerGrid(const TMidiData& Song, double SampleRate, int32_t TempoPercent = 100);

    // The first frame (from the render's first) of the block FluidSynth's player
    // sends an event at tick Ticks in; ticks past the song's end follow its last tempo.
    uint64_t FrameOfTick(int32_t Ticks) const noexcept;
    // That frame as a moment in ns from the first frame, rounded up, so that the
    // nearest frame of the moment is the frame itself.
    int64_t MomentNsOfTick(int32_t Ticks) const noexcept;

private:
    // The tick the player has reached at the start of each block; never decreasing.
    std::vector<int32_t> FTicks;
    double FSampleRate;
    // Beyond the blocks computed: ticks per block at the last tempo.
    double FTicksPerBlock = 1.0;
};

} // namespace vendrel
