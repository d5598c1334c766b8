// General MIDI names and the first program of each channel that plays.
#include "song/GeneralMidi.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

using namespace vendrel;

using namespace testmidi;
using vendrel::FirstPrograms;
using vendrel::GmInstrumentName;
using vendrel::TChannelProgram;

namespace {

std::vector<TChannelProgram> ProgramsOf(const std::vector<Track>& tracks)
{
    TempFile file("song.mid", Smf(1, 96, tracks));
    TMidiData song;
    song.FileName = file.Name();
    song.SetActive(true);
    return FirstPrograms(song);
}

} // namespace

TEST(GeneralMidi, NamesByChannelAndProgram)
{
    struct Case {
        int Channel, Program;
        std::string Name;
    } const cases[] = {
        {0, 0, "Acoustic Grand Piano"},  {3, 24, "Acoustic Guitar (nylon)"}, {15, 127, "Gunshot"},
        {0, 52, "Choir Aahs"},           {9, 0, "Standard Kit"},             {9, 25, "TR-808 Kit"},
        {9, 40, "Brush Kit"},            {9, 1, "Drum Kit"},                 {9, 127, "Drum Kit"},
        {8, 0, "Acoustic Grand Piano"},  {10, 0, "Acoustic Grand Piano"},    {0, 128, ""},
        {0, -1, ""},                     {16, 0, ""},                        {-1, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmInstrumentName(c.Channel, c.Program), c.Name) << c.Channel << "/" << c.Program;
}

TEST(GeneralMidi, EveryProgramHasItsOwnName)
{
    std::set<std::string> names;
    for (int p = 0; p < 128; ++p) {
        const std::string name = vendrel::GmProgramName(p);
        EXPECT_FALSE(name.empty()) << p;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 128u);
}

TEST(GeneralMidi, FirstProgramsOfThePlayingChannels)
{
    Track a, b;
    // Channel 1: program 40 first, 41 later. Channel 2: never a program -> 0.
    // Channel 3: programs but only a note-on of velocity 0, so it does not play.
    // Channel 10: kit 25. Channel 5: its program comes after its note and still counts.
    a.Program(0, 0, 40).NoteOn(0, 0, 60, 90).Program(96, 0, 41).NoteOn(0, 1, 62, 80)
        .Program(0, 2, 10).NoteOn(0, 2, 64, 0).NoteOn(0, 4, 50, 70).Program(10, 4, 33).End();
    b.Program(0, 9, 25).NoteOn(0, 9, 36, 100).Program(0, 0, 73).End();   // channel 1 again, same tick 0
    const std::vector<TChannelProgram> expected = {{0, 40}, {1, 0}, {4, 33}, {9, 25}};
    EXPECT_EQ(ProgramsOf({a, b}), expected);
}

TEST(GeneralMidi, TheProgramInForceAtTheFirstNoteWins)
{
    // Two tracks set channel 6 at tick 0; the second is sent last, so the notes that
    // follow sound with it. Channel 1 changes program in the very tick of its first
    // note, in a later track: that note already sounded with the one before.
    Track a, b, c;
    a.Program(0, 5, 66).NoteOn(96, 5, 60, 90).NoteOff(96, 5, 60).End();
    b.Program(0, 5, 26).Program(0, 0, 10).NoteOn(0, 0, 48, 90).NoteOff(96, 0, 48).End();
    c.Program(0, 0, 11).End();
    const std::vector<TChannelProgram> expected = {{0, 10}, {5, 26}};
    EXPECT_EQ(ProgramsOf({a, b, c}), expected);
}

TEST(GeneralMidi, EarliestProgramAcrossTracksWins)
{
    Track a, b;
    a.NoteOn(0, 0, 60, 90).Program(50, 0, 5).End();
    b.Program(10, 0, 7).End();
    const std::vector<TChannelProgram> expected = {{0, 7}};
    EXPECT_EQ(ProgramsOf({a, b}), expected);
}

TEST(GeneralMidi, CorpusSongsNameEveryChannelTheyPlay)
{
    for (const auto& path : CorpusFiles()) {
        TMidiData song;
        song.FileName = path.string();
        try {
            song.SetActive(true);
        } catch (const std::exception&) {
            continue;   // damaged files are the loader's tests' business
        }
        for (const TChannelProgram& p : FirstPrograms(song))
            EXPECT_STRNE(GmInstrumentName(p.Channel, p.Program), "") << path;
    }
}
