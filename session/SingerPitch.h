#pragma once
// SingerPitch: the pitch the singer sings into the microphone, found in real time:
// the microphone's capture stream (platform/MicrophoneStream.h) feeds the pitch
// detector (platform/PitchDetector.h) on the stream's own thread, and the window
// thread takes what was found, each hop with the moment it was sung.
//
//   SingerPitch singer("alsa_input.usb-mic");      // MicrophoneError when it cannot
//   std::vector<SingerPitch::Hop> hops;
//   singer.Take(hops);                             // every frame: the hops since the last
//
// "When it was sung" is the moment the middle of the detector's window reached the
// microphone: the server's input latency and half the window subtracted.
// Threads: the capture thread writes, any one other thread takes; one mutex between
// them (FLock), held only to move entries. Never on the player's timer path.

#include "platform/MicrophoneStream.h"
#include "platform/PitchDetector.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vendrel {

class SingerPitch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int SampleRate = 44100;
    // Hops kept for a taker that does not come (the stage closed): ten seconds.
    static constexpr std::size_t MaxPending = 1000;

    struct Hop {
        Clock::time_point SungAt;
        PitchEstimate Pitch;
    };

    // Source: the sound server's name of the microphone ("" its default). Throws
    // MicrophoneError.
    explicit SingerPitch(const std::string& Source);
    ~SingerPitch();

    // Appends the hops found since the last call to Out, oldest first.
    void Take(std::vector<Hop>& Out);
    double InputLatencyMs() const { return FStream ? FStream->InputLatencyMs() : 0; }
    bool Running() const { return FStream && FStream->Running(); }

private:
    PitchDetector FDetector;           // used by the capture thread only
    std::mutex FLock;                  // guards FPending (capture thread, taker)
    std::vector<Hop> FPending;
    std::unique_ptr<MicrophoneStream> FStream;   // last: its thread stops first
};

} // namespace vendrel
