#pragma once
// SingerPitch: the pitch the singer sings into the microphone, found in real time:
// the microphone's capture stream (platform/MicrophoneStream.h, or any AudioCapture)
// feeds the pitch detector (platform/PitchDetector.h) on the capture's own thread,
// and the window thread takes what was found, each hop with the moment it was sung.
//
//   SingerPitch singer("alsa_input.usb-mic");      // MicrophoneError when it cannot
//   std::vector<SingerPitch::Hop> hops;
//   singer.Take(hops);                             // every frame: the hops since the last
//
// "When it was sung" is the moment the middle of the detector's window reached the
// microphone: from the moment the hop was read, the input latency the capture
// reported then and half the window are subtracted.
// Threads: the capture thread writes, any one other thread takes; one mutex between
// them (FLock), held only to move entries. Never on the player's timer path.

#include "platform/AudioCapture.h"
#include "platform/PitchDetector.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vendrel {

class SingerPitch {
public:
    using Clock = AudioCapture::Clock;
    static constexpr int SampleRate = 44100;
    // Hops kept for a taker that does not come (the stage closed): ten seconds.
    static constexpr std::size_t MaxPending = 1000;

    struct Hop {
        Clock::time_point SungAt;
        PitchEstimate Pitch;
    };

    // Makes the capture that feeds the detector (SampleRate, hops of HopSamples).
    using CaptureMaker =
        std::function<std::unique_ptr<AudioCapture>(int SampleRate, int HopSamples, AudioCapture::HopHandler OnHop)>;

    // Source: the sound server's name of the microphone ("" its default). Throws
    // MicrophoneError.
    explicit SingerPitch(const std::string& Source);
    // Another capture (tests hand in hops of their own); what Make throws passes on.
    explicit SingerPitch(const CaptureMaker& Make);
    ~SingerPitch();

    // Appends the hops found since the last call to Out, oldest first.
    void Take(std::vector<Hop>& Out);
    double InputLatencyMs() const { return FStream ? FStream->InputLatencyMs() : 0; }
    bool Running() const { return FStream && FStream->Running(); }
    // Half the detector's window, ms: how long before its last sample a hop's pitch
    // was sung.
    static double HalfWindowMs() { return 1000.0 * PitchDetector::DefaultWindow / 2 / SampleRate; }

private:
    PitchDetector FDetector;           // used by the capture thread only
    std::mutex FLock;                  // guards FPending (capture thread, taker)
    std::vector<Hop> FPending;
    std::unique_ptr<AudioCapture> FStream;   // last: its thread stops first
};

} // namespace vendrel
