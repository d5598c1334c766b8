#pragma once
// The singer's score: each melody note (TLyricTimeline::Melody) scored by how much
// of it the singer held within a semitone of it, octave ignored (a man singing a
// woman's melody an octave down sings it right), from the trace of the sung pitch.
//
//   std::vector<TSungPitch> trace = ...;               // one entry a hop, ascending Ms
//   const std::vector<double> held = HeldShares(timeline.Melody, trace, transpose);
//   const int score = SongScore(timeline.Melody, held);   // 0..100
//
// A trace entry stands for the moment it was sung, in song time on the display's
// clock (the stage's offset applied), so it meets the note the singer heard. Core
// code: no Qt; any thread.

#include "lyrics/LyricTimeline.h"

#include <vector>

namespace vendrel {

// One hop of the sung pitch.
struct TSungPitch {
    double Ms = 0;          // song time it was sung at
    double Key = 0;         // MIDI key with its fraction; meaningless when not Voiced
    bool Voiced = false;
};

// How far Sung lies from Key in semitones once moved by whole octaves next to it:
// -6 < result <= 6.
double OctaveFoldedSemitones(double Sung, int Key);
// Less than a semitone from Key, octave ignored.
bool HeldOn(double Sung, int Key);

// For each note, the share (0..1) of the trace's entries inside it (StartMs <= Ms <
// EndMs) that were voiced and held on its key moved by Transpose; 0 for a note no
// entry falls in. Trace ascending by Ms.
std::vector<double> HeldShares(const std::vector<TTimedNote>& Notes, const std::vector<TSungPitch>& Trace,
                               int Transpose);

// The notes' held shares weighted by their lengths, as a whole percent; 0 without notes.
int SongScore(const std::vector<TTimedNote>& Notes, const std::vector<double>& Held);

} // namespace vendrel
