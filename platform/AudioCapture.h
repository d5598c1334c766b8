#pragma once
// AudioCapture: a stream of mono samples coming in, hop by hop, each hop handed on
// with the moment it was read and the input latency the source reported then (how
// long before that moment its last sample reached the microphone). The microphone
// (platform/MicrophoneStream.h) is one; tests hand in hops of their own.
//
//   std::unique_ptr<AudioCapture> in = std::make_unique<MicrophoneStream>(
//       "", 44100, 441, [&](const float* s, int n, AudioCapture::Clock::time_point readAt, double latencyMs) {
//           use(s, n);   // on the capture's thread; the last sample was sung latencyMs before readAt
//       });
//
// Threads: the handler runs on the capture's own thread (never on the player's
// timer path); the object belongs to the thread that makes and destroys it, and
// destroying it stops the handler first.

#include <chrono>
#include <functional>

namespace vendrel {

class AudioCapture {
public:
    using Clock = std::chrono::steady_clock;
    // Samples: Count mono samples (-1..1), read at ReadAt; their last one reached the
    // microphone LatencyMs before that.
    using HopHandler = std::function<void(const float* Samples, int Count, Clock::time_point ReadAt, double LatencyMs)>;

    virtual ~AudioCapture() = default;
    // The input latency reported at the last hop, ms; any thread.
    virtual double InputLatencyMs() const = 0;
    // Still delivering (false once the source went away); any thread.
    virtual bool Running() const = 0;
};

} // namespace vendrel
