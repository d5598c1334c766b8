// The player on the built-in synthesizer driven by a simulated sound card whose clock
// runs fast or slow, with callbacks that wake unevenly, in simulated time: the song
// keeps the card's time, and every note lands on the card's own clock where the
// song puts it, over ten minutes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "SongFixture.h"
#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"
#include "support/SteppedTimer.h"

namespace {

using testmidi::Track;

constexpr double Rate = 44100.0;
constexpr int64_t Ms = 1000000;
constexpr int BlockFrames = vendrel::Synthesizer::BlockFrames;

// A click every quarter note (half a second) for the whole song.
testmidi::Bytes ClickTrack(int clicks)
{
    Track t;
    t.Tempo(0, 500000);
    for (int i = 0; i < clicks; ++i)
        t.NoteOn(i == 0 ? 0 : 240, 9, 76, 100).NoteOff(240, 9, 76);
    t.End();
    return testmidi::Smf(0, 480, {t});
}

struct Card {
    double Speed;        // card frames per nominal frame
    int Period;          // frames per callback
    int64_t JitterNs;    // how late a callback may wake
    int Burst;           // callbacks that come together, as with a long server latency
};

struct Outcome {
    std::vector<uint64_t> Onsets;   // block frames the clicks started in
    double SongMs = 0;              // song time the player advanced over the measured stretch
    double CardMs = 0;              // the card's time over the same stretch
    double LatencyMs = 0;           // the device's moment-to-frame latency
};

Outcome Play(const Card& card, int clicks)
{
    vendrel::SteppedTimer timer;
    vendrel::SynthDeviceOptions options(vendrel::SynthAudio::External, vendrel::TestSoundFonts(), Rate);
    options.MonotonicNs = [&timer] { return timer.GetTimeNs(); };
    auto synth = std::make_shared<vendrel::SynthDevice>(options);
    vendrel::ScopedMidiDevices devices({synth});
    enginetest::LoadedSong song(ClickTrack(clicks));
    TTrackOutputs outputs;
    outputs.DefaultOutputPort = 0;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);
    synth->Synth()->RecordApplied(std::size_t(clicks) * 2 + 256);

    const int64_t cardStart = timer.GetTimeNs();
    std::mt19937 random(5);
    std::vector<float> left(std::size_t(card.Period)), right(std::size_t(card.Period));
    int64_t k = 0;
    auto callbackNs = [&](int64_t n) {
        // Callback n is due when the card has played up to its first frame; a burst's
        // callbacks all come at the time of its first.
        const int64_t first = n / card.Burst * card.Burst;
        return cardStart + int64_t(double(first) * card.Period / (Rate * card.Speed) * 1e9);
    };
    int64_t nextCallback = callbackNs(0);
    auto cardFramesAt = [&](int64_t ns) { return double(ns - cardStart) * Rate * card.Speed / 1e9; };
    // Runs the card and the timer up to untilNs, each event at its own moment.
    auto runUntil = [&](int64_t untilNs, const std::function<bool()>& done) {
        int64_t nextStep = timer.GetTimeNs() + 4 * Ms;
        while (timer.GetTimeNs() < untilNs && !done()) {
            if (nextCallback <= nextStep) {
                timer.SetTimeNs(nextCallback);
                synth->RenderAsDriver(left.data(), right.data(), card.Period);
                ++k;
                nextCallback = std::max(timer.GetTimeNs(), callbackNs(k) + std::uniform_int_distribution<int64_t>(
                                                                                  0, card.JitterNs)(random));
            } else {
                timer.SetTimeNs(nextStep);
                timer.Fire();
                nextStep += 4 * Ms;
            }
        }
    };
    runUntil(timer.GetTimeNs() + 1500 * Ms, [] { return false; });   // the clock settles on the card

    TMidiPlayer player(&timer);
    player.SetTrackOutputs(&outputs);
    player.SetPlay(true);
    EXPECT_TRUE(player.Play());
    const int64_t songNs = int64_t(clicks) * 500 * Ms;
    // The measured stretch: from a second in to a second before the end.
    runUntil(timer.GetTimeNs() + 1000 * Ms, [] { return false; });
    const double songFrom = player.SongTimeUs() / 1000.0;
    const double cardFrom = cardFramesAt(timer.GetTimeNs()) / Rate * 1000.0;
    runUntil(timer.GetTimeNs() + songNs - 2000 * Ms, [&] { return !player.Play(); });
    Outcome outcome;
    outcome.SongMs = player.SongTimeUs() / 1000.0 - songFrom;
    outcome.CardMs = cardFramesAt(timer.GetTimeNs()) / Rate * 1000.0 - cardFrom;
    runUntil(timer.GetTimeNs() + 4000 * Ms, [&] { return !player.Play(); });
    runUntil(timer.GetTimeNs() + 500 * Ms, [] { return false; });   // the last notes are rendered
    outcome.LatencyMs = double(synth->TimedLatencyNs()) / 1e6;
    player.Stop();
    for (const vendrel::Synthesizer::TApplied& a : synth->Synth()->Applied())
        if (a.Message == vendrel::PackMessage(0x99, 76, 100))
            outcome.Onsets.push_back(a.Frame);
    outputs.SetActive(false);
    return outcome;
}

TEST(PlayerCardClockTest, TenMinutesOnAFastOrSlowCardKeepEveryNoteOnTheCardsClock)
{
    if (!vendrel::HaveSoundFont())
        GTEST_SKIP() << "no test SoundFont " << vendrel::TestSoundFont();
    constexpr int Clicks = 1200;   // ten minutes
    const Card cards[] = {
        {1.002, 512, 3 * Ms, 1},   // 2,000 ppm fast, callbacks up to 3 ms late
        {0.998, 512, 3 * Ms, 1},   // 2,000 ppm slow
        {0.998, 512, 1 * Ms, 4},   // slow, asked for four buffers at a time
    };
    for (const Card& card : cards) {
        SCOPED_TRACE(::testing::Message() << "speed " << card.Speed << ", bursts of " << card.Burst);
        const Outcome o = Play(card, Clicks);
        ASSERT_EQ(o.Onsets.size(), std::size_t(Clicks));
        // Click i belongs i x 0.5 s after the first on the card's own clock: 22,050
        // frames apart. The first one fixes the latency; every other lies within one
        // synthesis block of it (the block quantises both).
        const double perClick = Rate / 2.0;
        double worst = 0;
        for (std::size_t i = 0; i < o.Onsets.size(); ++i) {
            const double error = double(o.Onsets[i]) - double(o.Onsets[0]) - double(i) * perClick;
            worst = std::max(worst, std::fabs(error));
        }
        EXPECT_LT(worst, BlockFrames) << "frames off the card's clock";
        // The song advanced with the card, not with the monotonic clock.
        EXPECT_NEAR(o.SongMs, o.CardMs, 2.0) << "over " << o.CardMs / 1000.0 << " s";
        EXPECT_GT(o.LatencyMs, 12.0);
        EXPECT_LT(o.LatencyMs, 12.0 + 4.0 * card.Period * card.Burst / Rate * 1000.0);
    }
}

} // namespace
