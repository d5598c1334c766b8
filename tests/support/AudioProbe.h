#pragma once
// Listening to the synthesizer in tests: render its next frames without any audio
// driver and measure them.
//
//   if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
//   StereoBuffer audio = RenderFrames(*synth, 4410);
//   EXPECT_GT(Rms(audio.Left), 1e-3);

#include <cstddef>
#include <vector>

#include "platform/Synthesizer.h"

namespace vendrel {

struct StereoBuffer {
    std::vector<float> Left;
    std::vector<float> Right;
};

// Whether one of DefaultSoundFonts() exists.
bool HaveSoundFont();

// The synthesizer's next frames.
StereoBuffer RenderFrames(Synthesizer& synth, std::size_t frames);

// Root mean square of samples [from, to) (the whole buffer by default); 0 when empty.
double Rms(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = std::size_t(-1));

// Index of the first sample whose magnitude exceeds threshold, or -1.
long FirstAbove(const std::vector<float>& samples, float threshold);

// Normalised correlation of a and b over their common length (1: same shape).
double Correlation(const std::vector<float>& a, const std::vector<float>& b);

} // namespace vendrel
