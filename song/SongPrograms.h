#pragma once
// Every instrument a song can select on a General MIDI synthesizer: the banks and
// programs its channels may reach, so that a synthesizer can have them ready before
// the song plays (the built-in one loads their samples when the song opens).
//
//   for (const TBankProgram& p : ProgramsOfSong(song)) ...   // {0, 0}, {0, 33}, {128, 0}
//
// Read as a GS synthesizer (FluidSynth's default) reads the messages: a program change
// selects the program in the bank the channel's last bank select (controller 0) named;
// bank selects on channel 10 count for nothing there, whose program changes select a
// drum kit of bank 128. Where a bank lacks a program the synthesizer falls back on
// bank 0 (drum kit 0 on channel 10), so those are named too. Every channel may be in
// any of the banks it ever selects when any of its programs comes, and a reset puts
// each on program 0 of bank 0 (the drum channel: kit 0): more than the song may use,
// never less. Only channel messages count (no SysEx switches a channel to drums).
//
// Threads: none of its own; reads the song, which nobody may change meanwhile.

#include <vector>

namespace vendrel {

class TMidiData;

struct TBankProgram {
    int Bank = 0;      // 0..127 (controller 0's value); 128: the drum kits
    int Program = 0;   // 0..127
    bool operator==(const TBankProgram&) const = default;
    auto operator<=>(const TBankProgram&) const = default;
};

// In ascending order (bank, then program), each once.
std::vector<TBankProgram> ProgramsOfSong(const TMidiData& Song);

} // namespace vendrel
