#pragma once
// Which presets of the built-in synthesizer's SoundFont have their samples in memory.
// The synthesizer reads a preset's samples when a channel first selects it (a program
// change); done on the audio thread in the middle of a song, that would be disk
// reading where no waiting is allowed. So the presets a song can select are known
// when it opens and loaded then, here, off the audio thread; the rest of the
// SoundFont stays on disk (TimGM6mb: about 5.8 MB of samples, a song needs a few
// hundred kB to 2 MB of them).
//
//   KeepSynthPresets(synth, {{0, 0}, {0, 33}, {128, 0}});   // piano, bass, drums
//
// A program change to a preset nobody kept still sounds: FluidSynth reads its samples
// then, on the audio thread, before the note (a few ms). The player's songs never do
// that (their programs are kept when they open, and nothing else plays on the
// built-in synthesizer); tests and tools that drive a Synthesizer directly may.
//
// Threads: any thread but the audio thread; it reads the SoundFont file and holds
// FluidSynth's own lock meanwhile (a few ms a preset), which the audio thread takes
// for the messages it carries out.

#include <vector>

namespace vendrel {

class Synthesizer;

struct SynthPreset {
    int Bank = 0;      // 128: the drum kits
    int Program = 0;   // 0..127
    friend bool operator==(const SynthPreset&, const SynthPreset&) = default;
};

// Loads the samples of Wanted and of the presets a reset selects (bank 0 program 0,
// the drum kit 128:0) and keeps them until a later call leaves them out. Presets the
// SoundFont lacks are passed over (a channel falls back on another, which the caller
// names too). Presets kept before and not wanted now are let go only while no voice
// sounds (a fading tail still reads its samples), else at a later call.
void KeepSynthPresets(Synthesizer& Synth, const std::vector<SynthPreset>& Wanted);

} // namespace vendrel
