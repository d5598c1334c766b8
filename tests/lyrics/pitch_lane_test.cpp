// The stage's pitch lane as a layout: the pitch range fitted to the song's notes and
// its key, bars at the x of their moments around the now line, rows by pitch; and
// the melody's notes on the song clock, each with its syllable.

#include "lyrics/PitchLane.h"
#include "lyrics/LyricTimelineBuilder.h"
#include "lyrics/MelodyChannel.h"

#include "engine/SongFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vendrel;

namespace {

std::vector<TTimedNote> Keys(std::initializer_list<int> keys)
{
    std::vector<TTimedNote> notes;
    double at = 0;
    for (int k : keys) {
        notes.push_back({at, at + 500, k, -1});
        at += 500;
    }
    return notes;
}

} // namespace

TEST(PitchLane, RangeFitsTheSongsNotesInItsKey)
{
    struct Case {
        const char* Name;
        std::vector<TTimedNote> Notes;
        int Transpose;
        TPitchRange Expected;
    };
    const Case cases[] = {
        {"a fifth, widened evenly to an octave", Keys({60, 67, 64}), 0, {58, 70}},
        {"two octaves: a semitone spare each side", Keys({48, 72, 60}), 0, {47, 73}},
        {"transposed down a third", Keys({48, 72}), -4, {43, 69}},
        {"at the top of the keys", Keys({126}), 0, {115, 127}},
        {"at the bottom, transposed below 0", Keys({2, 3}), -5, {0, 12}},
        {"no notes", {}, 3, {54, 66}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPitchRange r = LaneRange(c.Notes, c.Transpose);
        EXPECT_EQ(r, c.Expected);
        EXPECT_GE(r.High - r.Low, MinLaneSemitones);
    }
}

TEST(PitchLane, BarsStandAtTheirMomentsAroundTheNowLine)
{
    // 1000 px: the now line at 250, 0.25 px a ms, 1000 ms behind and 3000 ahead;
    // 100 px high over 10 keys (60..69): 10 px a row.
    const TLaneView view{0, 20, 1000, 100, 0.25, 3000};
    const TPitchRange range{60, 69};
    EXPECT_DOUBLE_EQ(view.BehindMs(), 1000);
    EXPECT_DOUBLE_EQ(LaneX(view, 2000, 2000), 250);
    EXPECT_DOUBLE_EQ(LaneX(view, 2000, 3000), 500);
    EXPECT_DOUBLE_EQ(LaneX(view, 2000, 1000), 0);
    EXPECT_DOUBLE_EQ(LaneY(view, range, 60), 115);      // the bottom row's centre
    EXPECT_DOUBLE_EQ(LaneY(view, range, 69), 25);       // the top row's
    EXPECT_DOUBLE_EQ(LaneY(view, range, 64.5), 70);     // between rows, for a sung pitch

    // Notes of 500 ms from 0 on: at 2000 ms the view shows 1000..5000 ms.
    const std::vector<TTimedNote> notes = Keys({60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 60, 61});
    const std::vector<TLaneBar> bars = LaneBars(notes, 2000, 0, view, range);
    ASSERT_EQ(bars.size(), 8u);   // notes 2 (1000..1500) to 9 (4500..5000); 1 and 10 only touch the edges
    EXPECT_EQ(bars.front(), (TLaneBar{2, 0, 125, 90, 100, 62}));
    EXPECT_EQ(bars[2], (TLaneBar{4, 250, 375, 70, 80, 64}));   // the one sung now starts at the line
    EXPECT_EQ(bars.back().Note, 9);
    EXPECT_DOUBLE_EQ(bars.back().Left, 875);

    // Transposed: the same bars a row higher per semitone; half a second later,
    // every bar 125 px further left.
    const std::vector<TLaneBar> up = LaneBars(notes, 2000, 1, view, range);
    EXPECT_EQ(up[2].Key, 65);
    EXPECT_DOUBLE_EQ(up[2].Top, 60);
    const std::vector<TLaneBar> later = LaneBars(notes, 2500, 0, view, range);
    EXPECT_EQ(later.front().Note, 3);
    EXPECT_DOUBLE_EQ(later.front().Left, 0);
    EXPECT_DOUBLE_EQ(later[1].Left, bars[2].Left - 125);

    // A long note that started far left of the view still shows while it sounds.
    const std::vector<TTimedNote> held = {{0, 10000, 62, 0}, {10000, 10500, 64, 1}};
    const std::vector<TLaneBar> both = LaneBars(held, 9000, 0, view, range);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].Note, 0);
    EXPECT_DOUBLE_EQ(both[0].Right, 500);
    EXPECT_TRUE(LaneBars(held, 20000, 0, view, range).empty());
}

TEST(PitchLane, TheMelodyRunsOnTheSongClockWithItsSyllables)
{
    // 96 ticks a quarter; 500,000 us a quarter, then 250,000 from tick 192 on.
    testmidi::Track t;
    t.Tempo(0, 500000).NoteOn(0, 2, 60, 90).NoteOff(96, 2, 60).NoteOn(0, 2, 62, 90).Tempo(96, 250000)
        .NoteOff(0, 2, 62).NoteOn(0, 2, 64, 90).NoteOff(96, 2, 64).End();
    enginetest::LoadedSong song(testmidi::Smf(0, 96, {t}));
    TLyricTimeline timeline;
    // A syllable a little after the first note, one on the third, one between (no note).
    timeline.Syllables = {{5, 0, 0, 0, 1}, {150, 0, 0, 1, 2}, {190, 0, 0, 2, 3}};
    AddMelody(timeline, song.Data, MelodyLine(SongNotes(song.Data), 2), 2);
    EXPECT_EQ(timeline.MelodyChannel, 2);
    const std::vector<TTimedNote> expected = {{0, 500, 60, 0}, {500, 1000, 62, -1}, {1000, 1250, 64, 2}};
    EXPECT_EQ(timeline.Melody, expected);
}
