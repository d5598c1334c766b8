// The melody channel of generated songs: the channel whose note-ons meet the
// syllables, singable and with a clear majority, or none; and the notes a song holds.

#include "lyrics/MelodyChannel.h"
#include "lyrics/LyricScan.h"

#include "engine/SongFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace testmidi;
using enginetest::LoadedSong;
using vendrel::TMelodyChoice;
using vendrel::TSongNote;

namespace {

constexpr int Ppq = 96;
constexpr int Eighth = Ppq / 2;
constexpr int Syllables = 16;

// A melody of eighth notes on Channel, one syllable on each when Lyrics; Shift
// moves every note-on off its syllable by that many ticks; only the first Played
// notes sound, from key Lowest up.
Track Melody(int channel, bool lyrics, int shift = 0, int played = Syllables, int lowest = 60)
{
    struct At {
        int32_t Tick;
        int Kind;   // 0 off, 1 lyric, 2 on: the order at one tick
        int Key;
    };
    std::vector<At> events;
    for (int i = 0; i < Syllables; ++i) {
        const int32_t syllable = Ppq + i * Eighth;
        if (lyrics)
            events.push_back({syllable, 1, 0});
        if (i < played) {
            events.push_back({syllable + shift, 2, lowest + i % 5});
            events.push_back({syllable + shift + Eighth - 4, 0, lowest + i % 5});
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const At& a, const At& b) { return a.Tick != b.Tick ? a.Tick < b.Tick : a.Kind < b.Kind; });
    Track t;
    t.Meta(0, 0x03, std::string("Melody"));
    int32_t at = 0;
    for (const At& e : events) {
        const uint32_t delta = uint32_t(e.Tick - at);
        at = e.Tick;
        if (e.Kind == 1)
            t.Lyric(delta, "la");
        else if (e.Kind == 2)
            t.NoteOn(delta, channel, e.Key, 100);
        else
            t.NoteOff(delta, channel, e.Key);
    }
    return std::move(t.End());
}

// Three-note chords on every eighth, struck together: an accompaniment that meets
// every syllable but is no line to sing.
Track Chords(int channel)
{
    Track t;
    for (int i = 0; i < Syllables; ++i) {
        t.NoteOn(i == 0 ? Ppq : 0, channel, 48, 80).NoteOn(0, channel, 52, 80).NoteOn(0, channel, 55, 80);
        t.NoteOff(Eighth, channel, 48).NoteOff(0, channel, 52).NoteOff(0, channel, 55);
    }
    return std::move(t.End());
}

// A bass on every quarter: monophonic, meeting half of the syllables.
Track Bass(int channel)
{
    Track t;
    for (int i = 0; i < Syllables / 2; ++i)
        t.NoteOn(i == 0 ? Ppq : 0, channel, 36, 90).NoteOff(Ppq, channel, 36);
    return std::move(t.End());
}

Track Conductor()
{
    Track t;
    t.Tempo(0, 500000);
    return std::move(t.End());
}

// The moments of the song's shown syllables, as the stage and the report take them.
std::vector<int32_t> SyllableTicks(const std::string& file)
{
    std::vector<int32_t> ticks;
    for (const vendrel::TLyricSyllable& s : vendrel::ScanLyricLayout(file).Syllables)
        if (s.Line >= 0)
            ticks.push_back(s.Tick);
    return ticks;
}

TMelodyChoice ChoiceFor(const std::vector<Track>& tracks)
{
    LoadedSong song(Smf(1, Ppq, tracks), "song.kar");
    return vendrel::FindMelodyChannel(SyllableTicks(song.Data.FileName), vendrel::SongNotes(song.Data), Ppq);
}

} // namespace

TEST(MelodyChannel, GeneratedSongs)
{
    struct Case {
        const char* Name;
        std::function<std::vector<Track>()> Tracks;
        int Channel, TrackIndex, Covered, Syllables;
    };
    const Case cases[] = {
        {"melody on channel 1 with its lyric, chords and a bass beside it",
         [] { return std::vector{Conductor(), Melody(0, true), Chords(1), Bass(2)}; }, 0, 1, 16, 16},
        {"the lyric on a track of its own, the melody on channel 4",
         [] { return std::vector{Conductor(), Chords(0), Melody(3, false), Melody(15, true, 0, 0)}; }, 3, 2, 16, 16},
        {"notes a little early still meet their syllables",
         [] { return std::vector{Conductor(), Melody(4, true, -Eighth / 4), Chords(1)}; }, 4, 1, 16, 16},
        {"notes more than a 32nd off meet none",
         [] { return std::vector{Conductor(), Melody(4, true, Eighth / 2 + 1), Chords(1)}; }, -1, -1, 0, 16},
        {"no lyric: nothing to carry",
         [] { return std::vector{Conductor(), Melody(0, false), Chords(1)}; }, -1, -1, 0, 0},
        {"the lyric on the drum channel's notes only",
         [] { return std::vector{Conductor(), Melody(9, true), Chords(1)}; }, -1, -1, 0, 16},
        {"a melody that stops at the song's first half is no majority",
         [] { return std::vector{Conductor(), Melody(0, true, 0, 8), Chords(1)}; }, -1, -1, 8, 16},
        {"a melody playing nine of sixteen is one",
         [] { return std::vector{Conductor(), Melody(0, true, 0, 9), Chords(1)}; }, 0, 1, 9, 16},
        {"a bass line on every syllable is no voice's line",
         [] { return std::vector{Conductor(), Melody(8, true, 0, Syllables, 31), Chords(15)}; }, -1, -1, 0, 16},
        {"a low voice's line still is one",
         [] { return std::vector{Conductor(), Melody(8, true, 0, Syllables, 47), Chords(15)}; }, 8, 1, 16, 16},
        {"a melody doubled on another channel: the lower channel",
         [] { return std::vector{Conductor(), Melody(6, true), Melody(2, false)}; }, 2, 2, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMelodyChoice m = ChoiceFor(c.Tracks());
        EXPECT_EQ(m.Channel, c.Channel);
        EXPECT_EQ(m.Track, c.TrackIndex);
        EXPECT_EQ(m.Covered, c.Covered);
        EXPECT_EQ(m.Syllables, c.Syllables);
        EXPECT_EQ(m.Found(), c.Channel >= 0);
    }
}

TEST(MelodyChannel, ShareAndDivision)
{
    const std::vector<TSongNote> notes = {{0, 40, 0, 0, 60}, {100, 140, 0, 0, 62}};
    // At 96 ticks a quarter a 32nd is 12 ticks: 111 meets 100, 113 does not.
    const TMelodyChoice near = vendrel::FindMelodyChannel({0, 111, 400}, notes, 96);
    EXPECT_EQ(near.Channel, 0);
    EXPECT_EQ(near.Covered, 2);
    EXPECT_NEAR(near.Share(), 2.0 / 3, 1e-12);
    EXPECT_EQ(vendrel::FindMelodyChannel({0, 113}, notes, 96).Covered, 1);
    // Half is no majority; no division counts as 96.
    EXPECT_FALSE(vendrel::FindMelodyChannel({0, 113}, notes, 0).Found());
    EXPECT_EQ(TMelodyChoice{}.Share(), 0.0);
}

TEST(MelodyChannel, SongNotesPairOnsWithOffs)
{
    Track t;
    t.NoteOn(0, 0, 60, 100)
        .NoteOn(10, 0, 60, 100)     // struck again: the first ends here
        .NoteOff(10, 0, 60)
        .NoteOn(0, 1, 64, 100)
        .NoteOn(5, 1, 64, 0)        // velocity 0 is an off
        .NoteOn(0, 2, 67, 100)      // never ended: the track's end ends it
        .End(30);
    LoadedSong song(Smf(0, Ppq, {t}));
    const std::vector<TSongNote> expected = {
        {0, 10, 0, 0, 60}, {10, 20, 0, 0, 60}, {20, 25, 1, 0, 64}, {25, 55, 2, 0, 67}};
    EXPECT_EQ(vendrel::SongNotes(song.Data), expected);
}

TEST(MelodyChannel, MelodyLineIsOneNoteAtATime)
{
    const std::vector<TSongNote> notes = {
        {0, 50, 3, 1, 60}, {0, 50, 3, 1, 64},     // a chord: its top note
        {40, 90, 3, 1, 62},                       // cuts the one before short
        {45, 60, 5, 1, 70},                       // another channel
        {100, 120, 3, 1, 59}};
    const std::vector<TSongNote> expected = {{0, 40, 3, 1, 64}, {40, 90, 3, 1, 62}, {100, 120, 3, 1, 59}};
    EXPECT_EQ(vendrel::MelodyLine(notes, 3), expected);
    EXPECT_TRUE(vendrel::MelodyLine(notes, 16).empty());
    EXPECT_TRUE(vendrel::MelodyLine(notes, -1).empty());
}
