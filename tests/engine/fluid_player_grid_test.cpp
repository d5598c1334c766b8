// TFluidPlayerGrid: the blocks FluidSynth's own player sends a song's ticks in, worked
// out by hand from its rules (whole-ms clock at each 64-frame block, the tick rounded
// to the nearest, re-anchored at a tempo change, one block of file-renderer delay).

#include <gtest/gtest.h>

#include <cmath>

#include "SongFixture.h"
#include "engine/FluidPlayerGrid.h"

using namespace vendrel;

using enginetest::LoadedSong;
using testmidi::Smf;
using testmidi::Track;

namespace {

struct Case {
    const char* what;
    uint16_t ppqn;
    std::vector<std::pair<uint32_t, uint32_t>> tempos;   // (tick, us per quarter)
    int32_t percent;
    int32_t tick;
    uint64_t frame;   // first frame of the block the tick sounds in
};

} // namespace

TEST(FluidPlayerGrid, PlacesEachTickInTheBlockFluidSynthsPlayerSendsItIn)
{
    const Case cases[] = {
        // A tick a ms: tick 1001 is reached at the first block whose whole ms is 1001
        // (block 690, 1001.36 ms), and sounds a block later.
        {"a tick a ms", 500, {{0, 500000}}, 100, 1001, 691 * 64},
        {"the song start", 500, {{0, 500000}}, 100, 0, 64},
        // 5.21 ms a tick: tick 1 counts as reached from 2.6 ms on (rounded to the
        // nearest), in block 3 (4.35 ms, whole ms 4); the exact moment is 5.21 ms.
        {"rounded to the nearest tick", 96, {}, 100, 1, 4 * 64},
        // The tempo event at tick 1 (10.42 ms a tick from there) re-anchors at block
        // 3's whole 4 ms and tick 1: tick 2 from 9.21 ms on, so block 7 (whole ms
        // 10) instead of the exact 15.63 ms.
        {"re-anchored at the tempo change", 96, {{1, 1000000}}, 100, 2, 8 * 64},
        // Twice as fast: 2.6 ms a tick, tick 2 reached at 3.9 ms: block 3 (whole ms 4).
        {"tempo percent as the multiplier", 96, {}, 200, 2, 4 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track conductor;
        uint32_t at = 0;
        for (const auto& [tick, us] : c.tempos) {
            conductor.Tempo(tick - at, us);
            at = tick;
        }
        conductor.End();
        Track notes;
        notes.NoteOn(0, 0, 60, 100).NoteOff(2000, 0, 60).End();
        LoadedSong song(Smf(1, c.ppqn, {conductor, notes}));
        const TFluidPlayerGrid grid(song.Data, 44100.0, c.percent);
        EXPECT_EQ(grid.FrameOfTick(c.tick), c.frame);
        // The moment maps back onto that very frame.
        EXPECT_EQ(uint64_t(std::llround(double(grid.MomentNsOfTick(c.tick)) * 44100.0 / 1e9)), c.frame);
    }
}

TEST(FluidPlayerGrid, TicksNeverGoBackAndGoOnPastTheSongsEnd)
{
    Track conductor;
    conductor.Tempo(0, 652173).Tempo(300, 400000).End();
    Track notes;
    notes.NoteOn(0, 0, 60, 100).NoteOff(960, 0, 60).End();
    LoadedSong song(Smf(1, 96, {conductor, notes}));
    const TFluidPlayerGrid grid(song.Data, 44100.0);
    uint64_t last = 0;
    for (int32_t tick = 0; tick < 3000; ++tick) {
        const uint64_t frame = grid.FrameOfTick(tick);
        ASSERT_GE(frame, last) << tick;
        ASSERT_EQ(frame % 64, 0u) << tick;
        last = frame;
    }
    // Past the end at the last tempo: 400 ms a quarter, 96 ticks, 17640 frames a quarter.
    const double perQuarter = double(grid.FrameOfTick(2960) - grid.FrameOfTick(2864));
    EXPECT_NEAR(perQuarter, 17640.0, 64.0);
}
