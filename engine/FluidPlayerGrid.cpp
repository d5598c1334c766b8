/*
 * Simulates the player's clock block by block over the whole song once, in the constructor, and
 * keeps the tick reached at each block start. The lookups then search that table, and extrapolate
 * past its end at the last tempo. MomentNsOfTick only converts the frame FrameOfTick returns.
 */
#include "engine/FluidPlayerGrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/cmpMidiIterator.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

TFluidPlayerGrid::TFluidPlayerGrid(const TMidiData& song, double sampleRate, int32_t tempoPercent)
    : FSampleRate(sampleRate)
{
    // Every tempo event of every track, in tick order (track order within a tick).
    std::vector<std::pair<int32_t, int32_t>> tempos;
    int32_t lastTick = 0;
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; track != nullptr && i < track->EventCount; ++i) {
            const TTrackEvent& event = *track->GetEvent(i);
            const int32_t tick = event.Time;
            lastTick = std::max(lastTick, tick);
            int32_t us;
            if (TMidiPosition::IsTempo(event, us) && us > 0)
                tempos.emplace_back(tick, us);
        }
    }
    // Stable, so of several tempo events on one tick the last one collected ends up in force.
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const int32_t division = song.PPQN() > 0 ? song.PPQN() : 1;
    const float multiplier = float(std::max(tempoPercent, 1)) / 100.0f;
    // FluidSynth's tick length: ms per tick, single precision, divided by the multiplier.
    auto tickMs = [&](int32_t us) { return float(us) / float(division) / 1000.0f / multiplier; };
    float deltaMs = tickMs(500000);
    long startMs = 0;
    int32_t startTicks = 0;
    std::size_t next = 0;
    for (uint64_t block = 0;; ++block) {
        const long ms = long(1000.0 * double(block * BlockFrames) / sampleRate);
        // At 44100 Hz, 480 ticks per quarter and 500000 us, block 10 starts at 14 ms: 14 / 1.0417
        // + 0.5 = 13.94, so tick 13.
        const int32_t reached = startTicks + int32_t(double(ms - startMs) / deltaMs + 0.5);
        FTicks.push_back(reached);
        // Runs after the push, so a new tempo counts from this block's ms and tick, not from the
        // event's own tick.
        while (next < tempos.size() && tempos[next].first <= reached) {
            deltaMs = tickMs(tempos[next].second);
            startMs = ms;
            startTicks = reached;
            ++next;
        }
        // Ending only past lastTick leaves FTicks non-empty and every tempo consumed, so deltaMs
        // below is the final one.
        if (reached > lastTick)
            break;
    }
    FTicksPerBlock = double(BlockFrames) * 1000.0 / sampleRate / double(deltaMs);
}

uint64_t TFluidPlayerGrid::FrameOfTick(int32_t ticks) const noexcept
{
    // Blocks may repeat a tick; the first that reaches it counts.
    const auto at = std::lower_bound(FTicks.begin(), FTicks.end(), ticks);
    uint64_t block = uint64_t(at - FTicks.begin());
    if (at == FTicks.end())   // past the song: on at the last tempo
        block = FTicks.size() - 1 + uint64_t(std::ceil(double(ticks - FTicks.back()) / FTicksPerBlock));
    // The file renderer's clock starts one block into the file.
    return (block + 1) * BlockFrames;
}

int64_t TFluidPlayerGrid::MomentNsOfTick(int32_t ticks) const noexcept
{
    // Frame 64 at 44100 Hz is 1451247.17 ns, giving 1451248.
    const double ns = std::ceil(double(FrameOfTick(ticks)) * 1e9 / FSampleRate);
    return int64_t(ns);
}

} // namespace vendrel
