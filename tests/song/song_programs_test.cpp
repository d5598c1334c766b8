// The instruments a song can select, as the built-in synthesizer reads its messages:
// each channel's programs in every bank it selects, the drum channel's kits in bank
// 128, the fallbacks and the reset's defaults; never fewer than it uses.

#include <gtest/gtest.h>

#include <vector>

#include "song/SongPrograms.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

using namespace testmidi;
using vendrel::ProgramsOfSong;
using vendrel::TBankProgram;
using vendrel::TMidiData;

namespace {

std::vector<TBankProgram> ProgramsOf(const std::vector<Track>& tracks)
{
    TempFile file("song.mid", Smf(1, 96, tracks));
    TMidiData song;
    song.FileName = file.Name();
    song.SetActive(true);
    return ProgramsOfSong(song);
}

} // namespace

TEST(SongPrograms, WhatEachSongCanSelect)
{
    struct Case {
        const char* What;
        std::vector<Track> Tracks;
        std::vector<TBankProgram> Wanted;
    };
    Track none, melodic, banks, drums, drumBank, spread, lateBank;
    none.NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
    melodic.Program(0, 0, 33).NoteOn(0, 0, 40, 90).Program(96, 0, 40).NoteOn(0, 0, 60, 90).End();
    // Bank 8 before program 4: 8:4, with bank 0's 0:4 (the fallback) and 0:0.
    banks.Control(0, 2, 0, 8).Program(0, 2, 4).End();
    drums.Program(0, 9, 25).NoteOn(0, 9, 36, 100).End();
    // A bank select on channel 10 selects nothing there.
    drumBank.Control(0, 9, 0, 1).Program(0, 9, 16).End();
    // Channel 4 selects bank 1 and later program 50 (after its bank went back to 0):
    // either bank may hold when the program comes, as far as this reading goes.
    spread.Control(0, 3, 0, 1).Program(0, 3, 10).Control(96, 3, 0, 0).Program(96, 3, 50).End();
    // A bank select after the channel's last program change still counts (a chase
    // from a later position, a loop back).
    lateBank.Program(0, 5, 7).Control(96, 5, 0, 2).End();
    const Case cases[] = {
        {"no program at all: the reset's", {none}, {{0, 0}, {128, 0}}},
        {"programs on channel 1", {melodic}, {{0, 0}, {0, 33}, {0, 40}, {128, 0}}},
        {"a bank select", {banks}, {{0, 0}, {0, 4}, {8, 0}, {8, 4}, {128, 0}}},
        {"a drum kit", {drums}, {{0, 0}, {128, 0}, {128, 25}}},
        {"a bank on the drum channel", {drumBank}, {{0, 0}, {128, 0}, {128, 16}}},
        {"banks and programs of one channel",
         {spread},
         {{0, 0}, {0, 10}, {0, 50}, {1, 0}, {1, 10}, {1, 50}, {128, 0}}},
        {"a bank after the program", {lateBank}, {{0, 0}, {0, 7}, {2, 0}, {2, 7}, {128, 0}}},
        {"tracks together", {melodic, drums}, {{0, 0}, {0, 33}, {0, 40}, {128, 0}, {128, 25}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramsOf(c.Tracks), c.Wanted) << c.What;
}

TEST(SongPrograms, AClosedSongSelectsOnlyTheResetsPrograms)
{
    TMidiData song;
    EXPECT_EQ(ProgramsOfSong(song), (std::vector<TBankProgram>{{0, 0}, {128, 0}}));
}
