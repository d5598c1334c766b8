// The stage view's moment-by-moment answers over a timeline built in code: which
// syllable and line are sung, how much of them is filled, the count-in's dots, the
// chord in force and the display offset.

#include "lyrics/LyricTimeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;

namespace {

TTimedSyllable At(double ms, int line, std::size_t begin, std::size_t end, int beatsPerBar = 4)
{
    TTimedSyllable s;
    s.StartMs = ms;
    s.Line = line;
    s.Begin = begin;
    s.End = end;
    s.BeatsPerBar = beatsPerBar;
    return s;
}

// Two verses: a 4 s intro, "Twinkle twinkle" / "little star" sung straight on (an
// empty paragraph line between them), a 3.5 s wait after "star" (held 2 s at most),
// then "How I wonder" whose "won" and "der" start together. Beats every 500 ms.
TLyricTimeline Song(int beatsPerBar = 4)
{
    TLyricTimeline t;
    t.Title = "twinkle.kar";
    t.Lines = {"Twinkle twinkle", "", "little star", "How I wonder"};
    t.Syllables = {
        At(4000, 0, 0, 4, beatsPerBar),  At(4500, 0, 4, 8),  At(5000, 0, 8, 12), At(5500, 0, 12, 15),
        At(6000, 2, 0, 3),  At(6250, 2, 3, 7),  At(6500, 2, 7, 11),
        At(12000, 3, 0, 4, beatsPerBar), At(12500, 3, 4, 6), At(13000, 3, 6, 9), At(13000, 3, 9, 12),
    };
    for (int ms = 0; ms <= 15000; ms += 500)
        t.BeatMs.push_back(ms);
    return t;
}

} // namespace

TEST(LyricTimeline, EachSyllableFillsFromItsStartToTheNextCappedAtTwoSeconds)
{
    const TLyricTimeline t = Song();
    struct Case {
        int Index;
        double T;
        double Fill;
    } cases[] = {
        {0, 3999, 0},    {0, 4000, 0},   {0, 4250, 0.5}, {0, 4500, 1},   {0, 9000, 1},
        {3, 5750, 0.5},                     // the last of a line runs to the next line's first
        {6, 7500, 0.5},  {6, 8499, 0.9995}, {6, 8500, 1},  // "star": 2 s of its 5.5 s wait
        {9, 12999, 0},   {9, 13000, 1},     // no time of its own: full at once
        {10, 14000, 0.5},                   // the song's last syllable: the cap alone
        {-1, 5000, 0},   {11, 5000, 0},     // out of range
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SyllableFill(t, c.Index, c.T), c.Fill, 1e-9) << "syllable " << c.Index << " at " << c.T;

    EXPECT_EQ(SungSyllable(t, 3999.9), -1);
    EXPECT_EQ(SungSyllable(t, 4000), 0);
    EXPECT_EQ(SungSyllable(t, 13000), 10);   // of two at one moment, the later
    EXPECT_DOUBLE_EQ(SyllableEndMs(t, 6), 8500);
    EXPECT_DOUBLE_EQ(SyllableEndMs(t, 5), 6500);
}

TEST(LyricTimeline, ThePageShowsTheSungLineAndMovesOnOnceItsLastSyllableHasFilled)
{
    const TLyricTimeline t = Song();
    struct Case {
        double T;
        int Line;
    } cases[] = {
        {0, 0},        // before anything is sung: the first line
        {4200, 0}, {5999, 0},
        {6000, 2},     // straight on: with the next line's first syllable
        {8499, 2},
        {8500, 3},     // "star" has filled: the wait already shows the next verse
        {12000, 3}, {20000, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageLine(t, c.T), c.Line) << "at " << c.T;

    EXPECT_EQ(PageLines(t, 0, 2), (std::vector<int>{0, 2}));   // the empty paragraph line is no line to sing
    EXPECT_EQ(PageLines(t, 0, 4), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(PageLines(t, 3, 2), (std::vector<int>{3}));
    EXPECT_EQ(PageLines(t, 1, 2), (std::vector<int>{1, 2}));   // asked for, the first line is in
    EXPECT_TRUE(PageLines(t, 4, 2).empty());
    EXPECT_TRUE(PageLines(t, -1, 2).empty());

    TLyricTimeline untimed;
    untimed.Lines = {"a", "b"};
    EXPECT_EQ(PageLine(untimed, 5000), 0);
}

TEST(LyricTimeline, LineFillCountsSungBytesAndTheSyllableFillingNow)
{
    const TLyricTimeline t = Song();
    struct Case {
        int Line;
        double T;
        TLineFill Fill;
    } cases[] = {
        {0, 3000, {0, 0, 0, 0}},
        {0, 4250, {0, 0, 4, 0.5}},
        {0, 4750, {4, 4, 8, 0.5}},
        {0, 5999, {12, 12, 15, 0.998}},
        {0, 6000, {15, 0, 0, 0}},
        {2, 5000, {0, 0, 0, 0}},       // a line not begun
        {2, 8000, {7, 7, 11, 0.75}},
        {3, 13000, {9, 9, 12, 0}},     // "won" full at once, "der" just begun
        {3, 16000, {12, 0, 0, 0}},
        {1, 8000, {0, 0, 0, 0}},       // a line without syllables
    };
    for (const Case& c : cases) {
        const TLineFill f = LineFill(t, c.Line, c.T);
        EXPECT_EQ(f.FilledEnd, c.Fill.FilledEnd) << "line " << c.Line << " at " << c.T;
        EXPECT_EQ(f.PartBegin, c.Fill.PartBegin) << "line " << c.Line << " at " << c.T;
        EXPECT_EQ(f.PartEnd, c.Fill.PartEnd) << "line " << c.Line << " at " << c.T;
        EXPECT_NEAR(f.Fraction, c.Fill.Fraction, 1e-9) << "line " << c.Line << " at " << c.T;
    }
}

TEST(LyricTimeline, TheCountInShowsTheLastBeatsBeforeALongWaitEnds)
{
    struct Case {
        int BeatsPerBar;
        double T;
        int Dots;
    } cases[] = {
        // The intro (4 s from the song start): beats at 2000, 2500, 3000 and 3500.
        {4, 1999, 0}, {4, 2000, 4}, {4, 2600, 3}, {4, 3000, 2}, {4, 3500, 1}, {4, 3999, 1}, {4, 4000, 0},
        // "star" fills until 8500, "How" starts at 12000: 3.5 s, beats 10000..11500.
        {4, 9000, 0}, {4, 9999, 0}, {4, 10000, 4}, {4, 11600, 1}, {4, 12000, 0},
        // Within a line and from one line straight on to the next: no count-in.
        {4, 4700, 0}, {4, 5800, 0},
        // A bar of three beats counts three.
        {3, 2400, 0}, {3, 2500, 3}, {3, 3600, 1},
        // After the last syllable there is nothing to count in.
        {4, 14000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountInDots(Song(c.BeatsPerBar), c.T), c.Dots)
            << c.BeatsPerBar << " beats per bar, at " << c.T;

    // Only the beats inside the wait count: with just two beats after "star" stops
    // filling, two dots.
    TLyricTimeline sparse = Song();
    sparse.BeatMs = {8000, 10500, 11500};
    EXPECT_EQ(CountInDots(sparse, 10500), 2);
    EXPECT_EQ(CountInDots(sparse, 10499), 0);
    // No beats at all: no count-in, not a crash.
    sparse.BeatMs.clear();
    EXPECT_EQ(CountInDots(sparse, 11000), 0);
}

TEST(LyricTimeline, TheChordInForceIsTheLastStartedOrBeforeAnyTheFirst)
{
    TLyricTimeline t = Song();
    t.Chords = {{1000, "C"}, {5000, "G7"}, {5000, "Amin"}};
    EXPECT_EQ(ChordAt(t, 3000), nullptr) << "the song does not ask for chords";
    t.ShowChords = true;
    struct Case {
        double T;
        const char* Name;
    } cases[] = {{0, "C"}, {1000, "C"}, {4999, "C"}, {5000, "Amin"}, {90000, "Amin"}};
    for (const Case& c : cases) {
        const TTimedChord* chord = ChordAt(t, c.T);
        ASSERT_NE(chord, nullptr) << "at " << c.T;
        EXPECT_EQ(chord->Name, c.Name) << "at " << c.T;
    }
    t.Chords.clear();
    EXPECT_EQ(ChordAt(t, 3000), nullptr);
}

TEST(LyricTimeline, TheOffsetMovesTheDisplayInRealMillisecondsAtAnyTempo)
{
    struct Case {
        double SongMs;
        int OffsetMs;
        int Percent;
        double Shown;
    } cases[] = {
        {10000, 0, 100, 10000},
        {10000, 120, 100, 9880},     // later than the sound
        {10000, -120, 100, 10120},   // earlier
        {10000, 120, 50, 9940},      // at half speed 120 ms of real time is 60 ms of song
        {10000, 120, 200, 9760},
        {10000, 120, 0, 9880},       // no speed to scale by
        {0.25, 2000, 100, -1999.75},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DisplayTimeMs(c.SongMs, c.OffsetMs, c.Percent), c.Shown)
            << c.OffsetMs << " ms at " << c.Percent << " %";
}
