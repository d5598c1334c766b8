// The stage view's timeline from a song: syllable moments through the tempo map with
// the fraction of a millisecond kept, the count-in beats from the time signature,
// the chords, and the syllables the song's lyric or text events give.

#include "lyrics/LyricTimelineBuilder.h"
#include "lyrics/LyricScan.h"

#include "engine/SongFixture.h"
#include "engine/cmpMidiIterator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vendrel;

using namespace testmidi;
using enginetest::LoadedSong;

namespace {

TLyricTimelineSource OneLine(const std::vector<int32_t>& ticks)
{
    TLyricTimelineSource source;
    source.Lines = {std::string(ticks.size(), 'a')};
    for (std::size_t i = 0; i < ticks.size(); ++i)
        source.Syllables.push_back({ticks[i], 0, i, i + 1});
    return source;
}

std::vector<double> StartsOf(const vendrel::TLyricTimeline& t)
{
    std::vector<double> ms;
    for (const vendrel::TTimedSyllable& s : t.Syllables)
        ms.push_back(s.StartMs);
    return ms;
}

Bytes Chord(uint8_t root, uint8_t type) { return {0x43, 0x7B, 0x01, root, type, 0x7F, 0x7F}; }

} // namespace

TEST(LyricTimelineBuilder, SyllablesAreTimedOnThePlayersSongClockWithTheirFraction)
{
    // 96 ticks per quarter: 500 ms per quarter, from tick 384 on 333.333 ms per
    // quarter (the song clock keeps the tempo's microseconds, as the player does).
    Track conductor;
    conductor.Tempo(0, 500000).Tempo(384, 333333).End();
    Track notes;
    notes.NoteOn(0, 0, 60, 100).NoteOff(960, 0, 60).End();
    LoadedSong song(Smf(1, 96, {conductor, notes}));

    const std::vector<int32_t> ticks = {0, 96, 384, 432, 433, 480};
    const vendrel::TLyricTimeline t = BuildLyricTimeline(song.Data, OneLine(ticks));
    const std::vector<double> expected = {0, 500, 2000, 2000 + 48 * 333.333 / 96, 2000 + 49 * 333.333 / 96,
                                          2333.333};
    ASSERT_EQ(StartsOf(t).size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(t.Syllables[i].StartMs, expected[i], 1e-6) << "tick " << ticks[i];   // to the ns

    // The player reaches each tick at the same song time, truncated to whole ms.
    TMidiPosition position;
    position.SetMidiData(&song.Data);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        position.SetPosition(ticks[i]);
        EXPECT_EQ(position.Time(), int32_t(t.Syllables[i].StartMs)) << "tick " << ticks[i];
    }

    // Any order in, tick order out; places that leave their line are dropped.
    TLyricTimelineSource shuffled = OneLine({480, 0, 96});
    shuffled.Syllables.push_back({10, 0, 2, 9});   // past the end of its line
    shuffled.Syllables.push_back({10, 5, 0, 1});   // no such line
    const vendrel::TLyricTimeline sorted = BuildLyricTimeline(song.Data, shuffled);
    EXPECT_EQ(StartsOf(sorted), (std::vector<double>{0, 500, 2333.333}));
    EXPECT_EQ(sorted.Syllables[0].Begin, 1u);
}

TEST(LyricTimelineBuilder, CountInBeatsComeFromTheSignatureBeforeEveryLongWait)
{
    struct Case {
        int Numerator;
        int32_t Tick;                 // of the syllable after the wait
        std::vector<double> Beats;    // ms
        int BeatsPerBar;
    } cases[] = {
        // 4/4 at 500 ms per quarter; the first syllable at 0 fills until 2000.
        {4, 1536, {6000, 6500, 7000, 7500}, 4},   // on a beat: the four before it
        {4, 1584, {6500, 7000, 7500, 8000}, 4},   // between beats: the beat it falls in counts
        {3, 1536, {6500, 7000, 7500}, 3},
        {4, 672, {}, 4},                          // 3.5 s after 0, 1.5 s after the fill ends: no wait
    };
    for (const Case& c : cases) {
        Track conductor;
        conductor.Tempo(0, 500000).TimeSignature(0, c.Numerator, 2).End();
        Track notes;
        notes.NoteOn(0, 0, 60, 100).NoteOff(2000, 0, 60).End();
        LoadedSong song(Smf(1, 96, {conductor, notes}));
        const vendrel::TLyricTimeline t = BuildLyricTimeline(song.Data, OneLine({0, c.Tick}));
        EXPECT_EQ(t.BeatMs, c.Beats) << c.Numerator << " beats, tick " << c.Tick;
        EXPECT_EQ(t.Syllables[1].BeatsPerBar, c.BeatsPerBar);
    }
}

TEST(LyricTimelineBuilder, ChordsOfEveryTrackAreNamedAndTimed)
{
    Track conductor;
    conductor.Tempo(0, 500000).Meta(192, 0x7F, Chord(0x35, 0x00)).End();   // G at 1000 ms
    Track tune;
    tune.Meta(0, 0x7F, Chord(0x31, 0x00)).NoteOn(0, 0, 60, 100).Meta(384, 0x7F, Chord(0x31, 0x08)).NoteOff(0, 0, 60).End();
    LoadedSong song(Smf(1, 96, {conductor, tune}));
    TLyricTimelineSource source = OneLine({0});
    source.ShowChords = true;
    const vendrel::TLyricTimeline t = BuildLyricTimeline(song.Data, source);
    ASSERT_EQ(t.Chords.size(), 3u);
    EXPECT_EQ(t.Chords[0].Name, "C");
    EXPECT_DOUBLE_EQ(t.Chords[0].StartMs, 0);
    EXPECT_EQ(t.Chords[1].Name, "G");
    EXPECT_DOUBLE_EQ(t.Chords[1].StartMs, 1000);
    EXPECT_EQ(t.Chords[2].Name, "Cmin");
    EXPECT_DOUBLE_EQ(t.Chords[2].StartMs, 2000);
    EXPECT_TRUE(t.ShowChords);
}

TEST(LyricTimelineBuilder, TheLyricScansSyllablesAreTimedWhereTheyStandInTheLines)
{
    struct Case {
        uint8_t Kind;
        std::vector<std::string> Texts;       // one event every 96 ticks (500 ms), in one track
        std::vector<std::string> Syllables;   // each timed syllable's text in its line
        std::vector<double> Starts;           // ms
    } cases[] = {
        {0x05, {"Twin", "kle\r", "lit", "tle"}, {"Twin", "kle", "lit", "tle"}, {500, 1000, 1500, 2000}},
        {0x05, {"Twin", "kle", "\rlit", "tle"}, {"Twin", "kle", "lit", "tle"}, {500, 1000, 1500, 2000}},
        // Marks alone are shown nowhere: no syllable of their own.
        {0x05, {"one", "\r", "two"}, {"one", "two"}, {500, 1500}},
        {0x01, {"@Ttitle", "\\Twin", "kle ", "/lit", "tle"}, {"Twin", "kle", "lit", "tle"}, {1000, 1500, 2000, 2500}},
    };
    for (const Case& c : cases) {
        Track lyric;
        lyric.Tempo(0, 500000);
        for (const std::string& t : c.Texts)
            lyric.Meta(96, c.Kind, t);
        lyric.NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
        LoadedSong song(Smf(0, 96, {lyric}));
        const vendrel::TLyricTimeline t =
            BuildLyricTimeline(song.Data, TimelineSourceOf(vendrel::ScanLyricLayout(song.Data.FileName)));
        std::vector<std::string> texts;
        for (const vendrel::TTimedSyllable& s : t.Syllables)
            texts.push_back(t.Lines[s.Line].substr(s.Begin, s.End - s.Begin));
        EXPECT_EQ(texts, c.Syllables) << c.Texts.size() << " texts";
        EXPECT_EQ(StartsOf(t), c.Starts) << c.Texts.size() << " texts";
    }
}

TEST(LyricTimelineBuilder, TheCorpusKaraokeSongGivesTimedSyllablesInOrder)
{
    const std::filesystem::path file = std::filesystem::path(VENDREL_CORPUS_DIR) / "mma__twinkle-kar.kar";
    if (!std::filesystem::exists(file))
        GTEST_SKIP() << "no corpus";
    TMidiData song;
    song.FileName = file.string();
    song.SetActive(true);
    const vendrel::TLyricLayout layout = vendrel::ScanLyricLayout(file.string());
    const vendrel::TLyricTimeline t = BuildLyricTimeline(song, TimelineSourceOf(layout));
    ASSERT_GT(t.Syllables.size(), 20u);
    ASSERT_GE(t.Lines.size(), 4u);
    for (std::size_t i = 1; i < t.Syllables.size(); ++i)
        ASSERT_LE(t.Syllables[i - 1].StartMs, t.Syllables[i].StartMs) << i;
    EXPECT_GT(t.Syllables.back().StartMs, 10000);
    EXPECT_EQ(t.Lines, layout.Lines);
}
