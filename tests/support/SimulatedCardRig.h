#pragma once
// A song played by the player on the built-in synthesizer that a simulated sound
// card drives, all in simulated time: the card's clock may run fast or slow, its
// callbacks wake late by a random amount or come in bursts, the timer steps every
// 4 ms between them. For the tests and the benchmark of the song clock.
//
//   Outcome o = PlayOnCard({1.002, 512, 3 * Ms, 1}, 1200);   // ten minutes, 2,000 ppm fast
//   o.Onsets[i]                  // the block frame click i started in
//   o.SongMs - o.CardMs          // how far the song clock ran off the card's
//
// Threads: all on the caller's. Needs the test SoundFont (HaveSoundFont).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "song/cmpMidiData.h"
#include "support/AudioProbe.h"
#include "support/MidiBuilder.h"
#include "support/SteppedTimer.h"

namespace cardrig {

using namespace vendrel;

using testmidi::Track;

constexpr double Rate = 44100.0;
constexpr int64_t Ms = 1000000;
constexpr int BlockFrames = vendrel::Synthesizer::BlockFrames;

// A click every quarter note (half a second) for the whole song.
inline testmidi::Bytes ClickTrack(int clicks)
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
    double HeardBehindMs = 0;       // how far the heard song time lies behind the sent one
    double SoundLatencyMs = 0;      // the player's moment-to-sound latency
};

inline Outcome PlayOnCard(const Card& card, int clicks)
{
    vendrel::SteppedTimer timer;
    vendrel::SynthDeviceOptions options(vendrel::SynthAudio::External, vendrel::TestSoundFonts(), Rate);
    options.MonotonicNs = [&timer] { return timer.NowNs(); };
    auto synth = std::make_shared<vendrel::SynthDevice>(options);
    vendrel::ScopedMidiDevices devices({synth});
    testmidi::TempFile file("clicks.mid", ClickTrack(clicks));
    TMidiData song;
    song.FileName = file.Name();
    song.SetActive(true);
    TTrackOutputs outputs;
    outputs.DefaultOutputPort = 0;
    outputs.SetMidiData(&song);
    outputs.SetActive(true);
    synth->Synth()->RecordApplied(std::size_t(clicks) * 2 + 256);

    const int64_t cardStart = timer.NowNs();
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
        int64_t nextStep = timer.NowNs() + 4 * Ms;
        while (timer.NowNs() < untilNs && !done()) {
            if (nextCallback <= nextStep) {
                timer.SetTimeNs(nextCallback);
                synth->RenderAsDriver(left.data(), right.data(), card.Period);
                ++k;
                nextCallback = std::max(timer.NowNs(), callbackNs(k) + std::uniform_int_distribution<int64_t>(
                                                                                  0, card.JitterNs)(random));
            } else {
                timer.SetTimeNs(nextStep);
                timer.Fire();
                nextStep += 4 * Ms;
            }
        }
    };
    runUntil(timer.NowNs() + 1500 * Ms, [] { return false; });   // the clock settles on the card

    TMidiPlayer player(&timer);
    player.SetTrackOutputs(&outputs);
    player.SetPlay(true);
    if (!player.Play())
        return {};
    const int64_t songNs = int64_t(clicks) * 500 * Ms;
    // The measured stretch: from a second in to a second before the end.
    runUntil(timer.NowNs() + 1000 * Ms, [] { return false; });
    const double songFrom = player.SongTimeUs() / 1000.0;
    const double cardFrom = cardFramesAt(timer.NowNs()) / Rate * 1000.0;
    runUntil(timer.NowNs() + songNs - 5000 * Ms, [&] { return !player.Play(); });
    Outcome outcome;
    outcome.SongMs = player.SongTimeUs() / 1000.0 - songFrom;
    outcome.HeardBehindMs = (player.SongTimeUs() - player.HeardSongTimeUs()) / 1000.0;
    outcome.SoundLatencyMs = double(player.SoundLatencyNs()) / 1e6;
    outcome.CardMs = cardFramesAt(timer.NowNs()) / Rate * 1000.0 - cardFrom;
    runUntil(timer.NowNs() + 10000 * Ms, [&] { return !player.Play(); });
    runUntil(timer.NowNs() + 500 * Ms, [] { return false; });   // the last notes are rendered
    outcome.LatencyMs = double(synth->TimedLatencyNs()) / 1e6;
    player.Stop();
    for (const vendrel::Synthesizer::TApplied& a : synth->Synth()->Applied())
        if (a.Message == vendrel::PackMessage(0x99, 76, 100))
            outcome.Onsets.push_back(a.Frame);
    outputs.SetActive(false);
    return outcome;
}

} // namespace cardrig
