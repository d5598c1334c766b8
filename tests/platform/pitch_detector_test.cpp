// The singer's pitch from generated tones: a sine and a sung-like tone (harmonics,
// vibrato) from 80 Hz to 1 kHz within 20 cents, hop after hop; silence and faint
// noise give no pitch.

#include "platform/PitchDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using vendrel::PitchDetector;
using vendrel::PitchEstimate;

namespace {

constexpr int Rate = 44100;
constexpr double Pi = 3.14159265358979323846;

double Cents(double hz, double wanted) { return 1200 * std::log2(hz / wanted); }

// Seconds of a tone at Hz: a plain sine, or a voice-like one (falling harmonics, a
// vibrato of VibratoCents at 5.5 Hz). Amplitude 0.3.
std::vector<float> Tone(double hz, double seconds, bool voiceLike, double vibratoCents = 30)
{
    std::vector<float> out(std::size_t(seconds * Rate));
    double phase = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / Rate;
        const double f = voiceLike ? hz * std::exp2(vibratoCents / 1200 * std::sin(2 * Pi * 5.5 * t)) : hz;
        phase += 2 * Pi * f / Rate;
        double v = std::sin(phase);
        if (voiceLike)
            v = 0.6 * v + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase) + 0.05 * std::sin(4 * phase);
        out[i] = float(0.3 * v);
    }
    return out;
}

std::vector<PitchEstimate> Detect(const std::vector<float>& samples)
{
    PitchDetector d(Rate);
    std::vector<PitchEstimate> out;
    for (std::size_t at = 0; at + std::size_t(d.HopSize()) <= samples.size(); at += std::size_t(d.HopSize()))
        out.push_back(d.Push(samples.data() + at));
    return out;
}

} // namespace

TEST(PitchDetector, TonesFrom80HzTo1kHzWithin20Cents)
{
    const double tones[] = {80, 98, 130.81, 196, 261.63, 349.23, 440, 587.33, 783.99, 1000};
    for (const bool voiceLike : {false, true}) {
        for (const double hz : tones) {
            SCOPED_TRACE(testing::Message() << hz << " Hz" << (voiceLike ? ", sung-like" : ", sine"));
            const std::vector<PitchEstimate> hops = Detect(Tone(hz, 1.0, voiceLike));
            ASSERT_EQ(hops.size(), 100u);
            // After the first window has filled: every hop voiced, none an octave off.
            int voiced = 0;
            double worst = 0;
            std::vector<double> cents;
            for (std::size_t i = 5; i < hops.size(); ++i) {
                if (!hops[i].Voiced)
                    continue;
                ++voiced;
                cents.push_back(Cents(hops[i].Hz, hz));
                worst = std::max(worst, std::abs(cents.back()));
                EXPECT_NEAR(hops[i].Key, PitchDetector::KeyOfHz(hops[i].Hz), 1e-9);
            }
            EXPECT_GE(voiced, 93);
            if (!voiceLike) {
                EXPECT_LE(worst, 20.0);
            } else {
                // A vibrato of 30 cents: each hop near the tone it swings around, the
                // middle of the swing on it.
                EXPECT_LE(worst, 30.0 + 20.0);
                std::nth_element(cents.begin(), cents.begin() + long(cents.size() / 2), cents.end());
                EXPECT_LE(std::abs(cents[cents.size() / 2]), 20.0);
            }
        }
    }
}

TEST(PitchDetector, SilenceAndFaintNoiseHaveNoPitch)
{
    const std::vector<float> silence(Rate, 0.0f);
    std::vector<float> noise(Rate);
    std::mt19937 random(7);
    std::normal_distribution<float> hiss(0, 0.0003f);   // about -70 dB
    for (float& s : noise)
        s = hiss(random);
    for (const std::vector<float>* samples : {&silence, static_cast<const std::vector<float>*>(&noise)}) {
        for (const PitchEstimate& e : Detect(*samples)) {
            EXPECT_FALSE(e.Voiced);
            EXPECT_EQ(e.Hz, 0);
        }
    }
    // A tone after silence is found within a few hops of its start.
    std::vector<float> late = silence;
    const std::vector<float> tone = Tone(220, 0.5, false);
    late.insert(late.end(), tone.begin(), tone.end());
    const std::vector<PitchEstimate> hops = Detect(late);
    const auto first = std::find_if(hops.begin(), hops.end(), [](const PitchEstimate& e) { return e.Voiced; });
    ASSERT_NE(first, hops.end());
    EXPECT_LE(first - hops.begin(), 100 + 5);
}

TEST(PitchDetector, KeysAndHertz)
{
    EXPECT_DOUBLE_EQ(PitchDetector::KeyOfHz(440), 69);
    EXPECT_NEAR(PitchDetector::KeyOfHz(261.6256), 60, 1e-4);
    EXPECT_NEAR(PitchDetector::HzOfKey(81), 880, 1e-9);
    EXPECT_EQ(PitchDetector::KeyOfHz(0), 0);
    EXPECT_THROW(PitchDetector(0), std::runtime_error);
    EXPECT_EQ(PitchDetector(48000).HopSize(), 480);
}
