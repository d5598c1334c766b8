#pragma once
// Listening to the synthesizer in tests: render its next frames without any audio
// driver and measure them. Tests that render name their SoundFont: the TimGM6mb
// file install-deps installs, never the machine's default, whose levels and decays
// differ (a silence threshold that holds for one SoundFont fails for another).
//
//   if (!HaveSoundFont()) GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
//   Synthesizer synth(TestSoundFonts());
//   StereoBuffer audio = RenderFrames(synth, 4410);
//   EXPECT_GT(Rms(audio.Left), 1e-3);

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Synthesizer.h"

namespace vendrel {

struct StereoBuffer {
    std::vector<float> Left;
    std::vector<float> Right;
};

// The SoundFont every rendering test uses (an absolute path).
const std::string& TestSoundFont();
// The same as the list Synthesizer and SynthDeviceOptions take.
std::vector<std::string> TestSoundFonts();
// Whether TestSoundFont() exists.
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
