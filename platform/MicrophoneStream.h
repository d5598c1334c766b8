#pragma once
// MicrophoneStream: the singer's microphone, a capture stream from one of the sound
// server's sources (PulseAudio or PipeWire's PulseAudio server) on a thread of its
// own: mono float samples in hops (an AudioCapture), each handed on with the moment
// it was read and the server's input latency measured then. AudioSources() lists
// what the server offers.
//
//   MicrophoneStream mic("alsa_input.usb-mic", 44100, 441, [&](const float* s, int n, auto readAt, double ms) {
//       detector.Push(s);                         // on the capture thread
//   });
//   double ms = mic.InputLatencyMs();            // any thread
//   // the destructor stops the thread, then closes the stream
//
// Threads: the handler runs on the stream's own thread, never on the player's timer
// path; it must not block for long (the server keeps a few hops). The object itself
// belongs to one thread (the one that makes and destroys it).

#include "platform/AudioCapture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vendrel {

// The server is not there or refuses the source: the server's own message.
class MicrophoneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AudioSource {
    std::string Name;          // the server's name, what MicrophoneStream takes
    std::string Description;   // what the user reads
    bool Monitor = false;      // the monitor of an output (a sink's sound)
};

// The sound server's sources, in its order; empty when no server answers within
// TimeoutMs. Blocks the calling thread for that long at most.
std::vector<AudioSource> AudioSources(int TimeoutMs = 1000);

class MicrophoneStream : public AudioCapture {
public:
    // Source "" is the server's default source. Throws MicrophoneError.
    MicrophoneStream(const std::string& Source, int SampleRate, int HopSamples, HopHandler OnHop);
    ~MicrophoneStream() override;
    MicrophoneStream(const MicrophoneStream&) = delete;
    MicrophoneStream& operator=(const MicrophoneStream&) = delete;

    // The input latency the server reported at the last hop, ms.
    double InputLatencyMs() const override { return double(FLatencyUs.load(std::memory_order_relaxed)) / 1000.0; }
    // The stream still delivers (false once the server went away).
    bool Running() const override { return FRunning.load(std::memory_order_relaxed); }

private:
    void Run();

    struct Stream;
    std::unique_ptr<Stream> FStream;   // the server's stream, closed after the thread ended
    int FHop;
    HopHandler FOnHop;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRunning{true};
    std::atomic<long long> FLatencyUs{0};   // written by the thread, read by anyone
    std::thread FThread;
};

} // namespace vendrel
