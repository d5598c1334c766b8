// The stage view's still lines over timelines built in code: which entry stands in
// which slot at each moment (never moving, never shown late), the font size of a
// page, the chords over their syllables, a break's progress, each voice's own fill
// and the title the stage shows.

#include "lyrics/LyricStageLayout.h"
#include "lyrics/LyricTimeline.h"
#include "lyrics/StageTitle.h"

#include "engine/SongFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace vendrel;
using namespace testmidi;

namespace {

// A line of Words syllables, one every StepMs from StartMs, in voice Voice.
void AddLine(TLyricTimeline& t, const std::vector<std::string>& words, double startMs, double stepMs, int voice = 0)
{
    const int line = int(t.Lines.size());
    std::string text;
    for (const std::string& w : words) {
        TTimedSyllable s;
        s.StartMs = startMs;
        s.Line = line;
        s.Voice = voice;
        s.Begin = text.size();
        text += w;
        s.End = text.size();
        t.Syllables.push_back(s);
        startMs += stepMs;
    }
    t.Lines.push_back(text);
    t.LineVoices.push_back(voice);
}

// Syllables in the order of their starts, as the builder gives them.
void Sort(TLyricTimeline& t)
{
    std::stable_sort(t.Syllables.begin(), t.Syllables.end(),
                     [](const TTimedSyllable& a, const TTimedSyllable& b) { return a.StartMs < b.StartMs; });
}

// Lines sung straight on (1.2 s each), short ones, a paragraph gap, a 12 s break,
// a line sung by two voices at once.
TLyricTimeline Songs(int which)
{
    TLyricTimeline t;
    switch (which) {
    case 0:   // straight on
        for (int i = 0; i < 8; ++i)
            AddLine(t, {"Twin", "kle ", "lit", "tle "}, 3000 + i * 1200, 300);
        break;
    case 1:   // short lines of 600 ms, and a held last word
        for (int i = 0; i < 6; ++i)
            AddLine(t, {"go ", "on"}, 2000 + i * 600, 300);
        AddLine(t, {"hold"}, 5600, 300);
        break;
    case 2:   // a paragraph gap and a long break
        AddLine(t, {"one ", "two"}, 1000, 500);
        AddLine(t, {"three ", "four"}, 2000, 500);
        t.Lines.push_back("");
        t.LineVoices.push_back(0);
        AddLine(t, {"five ", "six"}, 15000, 500);
        AddLine(t, {"se", "ven"}, 16000, 500);
        AddLine(t, {"eight"}, 17000, 500);
        break;
    default:   // a duet: each line with the second voice's under it
        for (int i = 0; i < 4; ++i) {
            AddLine(t, {"take ", "some ", "cash"}, 2000 + i * 2000, 400);
            AddLine(t, {"lock ", "your ", "door"}, 2000 + i * 2000, 400, 1);
        }
        Sort(t);
        break;
    }
    return t;
}

double FirstStart(const TLyricTimeline& t, int line)
{
    for (const TTimedSyllable& s : t.Syllables)
        if (s.Line == line)
            return s.StartMs;
    return NAN;
}

double LastStart(const TLyricTimeline& t, int line)
{
    double last = NAN;
    for (const TTimedSyllable& s : t.Syllables)
        if (s.Line == line)
            last = s.StartMs;
    return last;
}

} // namespace

TEST(StageEntries, LinesStayInTheirSlotWhileShownAndComeASecondBeforeTheyAreSung)
{
    for (int song = 0; song < 4; ++song)
        for (int slots = 2; slots <= 4; ++slots) {
            const TLyricTimeline t = Songs(song);
            const std::vector<TStageEntry> entries = StageEntries(t, slots);
            const std::string name = "song " + std::to_string(song) + ", " + std::to_string(slots) + " slots";
            // Every sung first-voice line is one entry; the duet's lines have partners.
            for (const TStageEntry& e : entries) {
                EXPECT_EQ(t.LineVoice(e.Line), 0) << name;
                EXPECT_EQ(e.Partner >= 0, song == 3) << name;
            }
            // Frame by frame: an entry stands in one slot for one stretch of time.
            std::map<int, double> from, to;
            std::map<int, int> slotOf;
            std::vector<int> before(std::size_t(slots), -1);
            for (double ms = -2000; ms < 25000; ms += 10) {
                const std::vector<int> shown = ShownEntries(entries, slots, ms);
                ASSERT_EQ(shown.size(), std::size_t(slots));
                for (int s = 0; s < slots; ++s) {
                    const int e = shown[std::size_t(s)];
                    if (e < 0)
                        continue;
                    if (!from.count(e)) {
                        from[e] = ms;
                        slotOf[e] = s;
                    }
                    EXPECT_EQ(slotOf[e], s) << name << ": entry " << e << " moved at " << ms;
                    EXPECT_TRUE(before[std::size_t(s)] == e || to.count(before[std::size_t(s)]) == 0 ||
                                before[std::size_t(s)] < 0)
                        << name;
                    if (before[std::size_t(s)] >= 0 && before[std::size_t(s)] != e) {
                        EXPECT_FALSE(to.count(before[std::size_t(s)])) << name << ": entry shown twice";
                        to[before[std::size_t(s)]] = ms;
                        EXPECT_GT(e, before[std::size_t(s)]) << name << ": entries come in order";
                    }
                    before[std::size_t(s)] = e;
                }
            }
            ASSERT_EQ(from.size(), entries.size()) << name << ": every entry is shown";
            for (const auto& [e, shownFrom] : from) {
                const TStageEntry& entry = entries[std::size_t(e)];
                // The one before in its slot keeps half of its last syllable's fill at
                // least; only that may cut the second of lead short.
                double keep = -1e9;
                if (e >= slots) {
                    const TStageEntry& before = entries[std::size_t(e - slots)];
                    const double last = LastStart(t, before.Line);
                    keep = last + (before.EndMs - last) * StageKeepLastShare;
                    EXPECT_GE(shownFrom + 10, keep) << name << ": entry " << e << " came too early";
                }
                EXPECT_LE(shownFrom, std::max(FirstStart(t, entry.Line) - 1000, keep) + 10)
                    << name << ": entry " << e << " shows a second before it is sung";
            }
        }
}

TEST(StageEntries, TheClassicAlternatingLayoutWithTwoSlots)
{
    const TLyricTimeline t = Songs(0);   // lines at 3000, 4200, 5400 ..., each sung for 1.2 s
    const std::vector<TStageEntry> entries = StageEntries(t, 2);
    struct Case {
        double Ms;
        std::vector<int> Lines;
    } cases[] = {
        {0, {0, 1}},        // before the singing: the first two
        {4199, {0, 1}},     // the first line still sung
        {4200, {2, 1}},     // the first is done: the third takes its slot, the singer is on the second
        {5399, {2, 1}},
        {5400, {2, 3}},
        {99999, {6, 7}},    // after the end: the last two stay
    };
    for (const Case& c : cases) {
        std::vector<int> lines;
        for (int e : ShownEntries(entries, 2, c.Ms))
            lines.push_back(e >= 0 ? entries[std::size_t(e)].Line : -1);
        EXPECT_EQ(lines, c.Lines) << "at " << c.Ms;
    }
    // An untimed lyric: every line an entry, nothing hidden.
    TLyricTimeline text;
    text.Lines = {"a", "", "b", "c"};
    const std::vector<TStageEntry> plain = StageEntries(text, 2);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[1].Line, 2);
    EXPECT_EQ(plain[2].Slot, 0);
    EXPECT_EQ(plain[2].Page, 1);
}

TEST(StageEntries, APageSharesOneSizeThatFitsItsWidestLineAndItsSlot)
{
    const auto tenPerCharacter = [](std::string_view s) { return 10.0 * double(s.size()); };
    TStageArea area;
    area.Width = 1000;
    area.Height = 800;
    area.MinFontPx = 20;
    area.MaxFontPx = 300;
    area.FitWidth = 0.9;
    area.RowHeight = 1.25;
    TLyricTimeline t;
    AddLine(t, {"a short one"}, 1000, 100);                            // 11 characters
    AddLine(t, {"a line of thirty characters..."}, 2000, 100);         // 30
    AddLine(t, {"tiny"}, 3000, 100);
    AddLine(t, {"x"}, 4000, 100);
    const std::vector<TStageEntry> entries = StageEntries(t, 2);
    // Page 0: the 30-character line fills 900 px: 300 px per 100 at 100 px, so 300 px...
    // but one slot of 400 px holds one row of 1.25 x the size: 320 at most.
    EXPECT_DOUBLE_EQ(StagePageFontPx(t.Lines, entries, 0, 2, area, tenPerCharacter, 100), 300);
    EXPECT_DOUBLE_EQ(StagePageFontPx(t.Lines, entries, 1, 2, area, tenPerCharacter, 100), 300);   // the maximum
    area.Width = 500;
    EXPECT_DOUBLE_EQ(StagePageFontPx(t.Lines, entries, 0, 2, area, tenPerCharacter, 100), 150);
    // Two voices in a slot: two rows must fit it.
    const TLyricTimeline duet = Songs(3);
    const std::vector<TStageEntry> duetEntries = StageEntries(duet, 2);
    area.Width = 10000;
    EXPECT_DOUBLE_EQ(StagePageFontPx(duet.Lines, duetEntries, 0, 2, area, tenPerCharacter, 100), 160);
    EXPECT_DOUBLE_EQ(StagePageFontPx(duet.Lines, duetEntries, 7, 2, area, tenPerCharacter, 100), 0);   // no such page
}

TEST(PlaceChords, EachChordStandsOverTheSyllableSoundingAtItsMoment)
{
    TLyricTimeline t;
    AddLine(t, {"Twin", "kle ", "lit", "tle "}, 2000, 500);   // 2000 2500 3000 3500, done at 4000
    AddLine(t, {"star"}, 10000, 500);
    t.Chords = {{0, "F"},        // long before any line: between lines
                {1800, "C/E"},   // just ahead of "Twin": over it
                {2700, "G7"},    // while "kle" sounds
                {3000, "Amin"},  // with "lit"
                {6000, "D"},     // in the break: over nothing
                {9900, "G"}};    // just ahead of "star"
    const std::vector<TStageEntry> entries = StageEntries(t, 2);
    const std::vector<TChordPlace> places = PlaceChords(t, entries);
    const std::vector<TChordPlace> expected = {{-1, 0}, {0, 0}, {0, 4}, {0, 8}, {-1, 0}, {1, 0}};
    EXPECT_EQ(places, expected);
}

TEST(BreakProgress, ALongWaitShowsHowMuchOfItIsOverUntilTheCountIn)
{
    TLyricTimeline t;
    AddLine(t, {"one"}, 1000, 500);
    AddLine(t, {"two"}, 14000, 500);   // "one" fills till 3000: an 11 s wait
    AddLine(t, {"three"}, 19000, 500); // 4.5 s after "two": a count-in, no bar
    for (double b = 0; b < 20000; b += 500)
        t.BeatMs.push_back(b);
    struct Case {
        double Ms;
        bool Shown;
        double Fraction;
    } cases[] = {
        {500, false, 0},      // the intro is 1 s: no bar
        {2000, false, 0},     // "one" is still filling
        {3000, true, 0},      // the wait begins
        {7500, true, 0.5},    // halfway to the count-in's first dot at 12000 (four beats before 14000)
        {11999, true, 0.9999},
        {12000, false, 0},    // the dots take over
        {16000, false, 0},    // a wait too short for a bar
    };
    for (const Case& c : cases) {
        const TBreakProgress p = BreakProgress(t, c.Ms);
        EXPECT_EQ(p.Shown, c.Shown) << "at " << c.Ms;
        if (c.Shown) {
            EXPECT_NEAR(p.Fraction, c.Fraction, 1e-3) << "at " << c.Ms;
            EXPECT_NEAR(p.RemainingMs, 12000 - c.Ms, 1e-6) << "at " << c.Ms;
        }
    }
    EXPECT_EQ(CountInDots(t, 12000), 4);
}

TEST(LyricTimeline, EachVoiceFillsToItsOwnNextSyllableAndTheLastFillsBeforeTheSongEnds)
{
    TLyricTimeline t = Songs(3);   // both voices at the same moments, every 400 ms
    // The first voice's "take" fills until its "some", not until the second voice's
    // "lock" that starts with it.
    EXPECT_DOUBLE_EQ(SyllableEndMs(t, 0), 2400);
    EXPECT_DOUBLE_EQ(SyllableEndMs(t, 1), 2400);
    EXPECT_NEAR(LineFill(t, 0, 2200).Fraction, 0.5, 1e-9);
    EXPECT_NEAR(LineFill(t, 1, 2200).Fraction, 0.5, 1e-9);

    // The last syllable (cap 2 s) is full once the song has ended, 1 s after it.
    const int last = int(t.Syllables.size()) - 1;
    EXPECT_LT(SyllableFill(t, last, t.Syllables[last].StartMs + 1000), 1);
    t.SongEndMs = t.Syllables[last].StartMs + 1000;
    EXPECT_DOUBLE_EQ(SyllableFill(t, last, t.SongEndMs), 1);
    EXPECT_DOUBLE_EQ(SyllableFill(t, last, t.SongEndMs - 500), 0.5);
}

TEST(StageTitle, KaraokeTitleThenTheFirstTracksNameThenTheFileName)
{
    const auto named = [](const std::string& name) {
        Track t;
        t.Meta(0, 0x03, name).End();
        return t;
    };
    Track karaoke;
    karaoke.TextEvent(0, "@KMIDI KARAOKE FILE").TextEvent(0, "@LENGL").TextEvent(0, "@TTwinkle Twinkle ")
        .TextEvent(0, "@TTraditional").TextEvent(0, "\\Twin").End();
    Track notes;
    notes.NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    struct Case {
        const char* Name;
        std::vector<Track> Tracks;
        const char* File;
        const char* Title;
    } cases[] = {
        {"@T in a text event of a .kar", {named("Words"), karaoke}, "song.kar", "Twinkle Twinkle"},
        {"@T as the track name of a .kar", {named("@TLittle Star"), notes}, "star.KAR", "Little Star"},
        {"a .mid with @T texts: its track name", {named("If You're Going to the City"), karaoke}, "city.mid",
         "If You're Going to the City"},
        {"the first track's name", {named("  Blues  "), named("Piano")}, "blues.mid", "Blues"},
        {"no name: the file name", {notes, named("Piano")}, "lyr__city_blues.mid", "lyr city blues"},
        {"a blank name: the file name", {named("   "), notes}, "x.kar", "x"},
        {"@T as the track name of a .mid", {named("@TLittle Star"), notes}, "star.mid", "Little Star"},
    };
    for (const Case& c : cases) {
        enginetest::LoadedSong song(Smf(1, 96, c.Tracks), c.File);
        EXPECT_EQ(StageTitleOf(song.Data, c.File, TLyricEncoding::Windows1252), c.Title) << c.Name;
    }
    // Titles are decoded in the lyric's encoding.
    enginetest::LoadedSong song(Smf(1, 96, {named("Fr\xFC" "hling")}), "f.mid");
    EXPECT_EQ(StageTitleOf(song.Data, "f.mid", TLyricEncoding::Windows1252), "Fr\xC3\xBChling");
}
