#pragma once
// General MIDI instrument names, and which instrument each channel of a song starts
// with. The mute window names the program in force on each channel; `vendrel
// --info` lists the first program of every channel that plays.
//
//   GmInstrumentName(0, 0);            // "Acoustic Grand Piano"
//   GmInstrumentName(9, 0);            // "Standard Kit": channel 10 plays drum kits
//   for (const TChannelProgram& p : FirstPrograms(song)) ...
//
// Programs and channels count from 0 as on the wire (the user's program 1 and
// channel 10 are 0 and 9 here). Bank selects are not looked at: names are those of
// the General MIDI sound set (and of the GS/GM2 drum kits on channel 10).

#include <cstdint>
#include <vector>

namespace vendrel {

class TMidiData;

inline constexpr int GmDrumChannel = 9;   // channel 10 for the user

// The General MIDI name of Program (0..127); "" outside.
const char* GmProgramName(int Program);
// The drum kit that program change Program selects on channel 10: the kits of
// the GS and GM2 sets by their numbers (0 "Standard Kit", 8 "Room Kit", 16 "Power
// Kit", 24 "Electronic Kit", 25 "TR-808 Kit", 32 "Jazz Kit", 40 "Brush Kit", 48
// "Orchestra Kit", 56 "Sound FX Kit"); any other program in 0..127 "Drum Kit";
// "" outside.
const char* GmDrumKitName(int Program);
// The name of Program on Channel (0..15): a drum kit on channel 10, else the
// program's name. "" when either is out of range.
const char* GmInstrumentName(int Channel, int Program);

// One channel that plays in a song, with the program it starts with.
struct TChannelProgram {
    int Channel = 0;   // 0..15
    int Program = 0;   // 0..127: see FirstPrograms; 0 (the GM default) without any
    bool operator==(const TChannelProgram&) const = default;
};

// Every channel that has at least one note-on of velocity above 0 in Song, in
// channel order, each with the program its first note sounds with: the last
// program change sent before that note (in the order the player sends: by tick,
// at the same tick by track, then in the track's order); without one, the first
// program change after it (a song that sets its instruments late); else 0.
// Nothing for a song without tracks.
std::vector<TChannelProgram> FirstPrograms(const TMidiData& Song);

} // namespace vendrel
