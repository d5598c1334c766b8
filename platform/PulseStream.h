#pragma once
// A playback stream of our own on the PulseAudio server (PipeWire's PulseAudio
// service too): stereo float frames at a fixed rate, with the buffer asked for
// explicitly (a target length and the size of each request), rendered by a callback
// on the stream's main loop thread when the server asks, which also learns how far
// the sound card has played.
//
// FluidSynth's own PulseAudio driver asks the server for one period and says nothing
// of what was played; its ALSA driver, through the server's ALSA plugin, only sees
// when the plugin wants more. Here, before each period, the stream asks the server
// (PulseAudio's own timing, interpolated between its updates) how long the frames
// written so far take to be heard, so the callback knows the frame being heard now:
// the clock of the sound itself, not of the buffer's refills.
//
//   PulseStream stream("Vendrel", 44100.0, {512, 1024}, &Render, this);   // throws MidiDeviceError
//   ...Render(user, left, right, 512, nowNs, queuedFrames) runs every period...
//   // the destructor stops the thread and closes the stream
//
// Threads: constructor and destructor on one thread; the callback on the stream's
// main loop thread (libpulse's), one period after another, as many as the server
// asked for. The callback must not allocate or block for long (it feeds the sound
// card).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace vendrel {

class PulseStream {
public:
    struct Buffering {
        int PeriodFrames;   // frames per request and per callback
        int BufferFrames;   // the stream's target length
    };
    // Renders frames frames into left and right. nowNs: the monotonic clock before
    // the period; queuedFrames: how many of the frames rendered before this period
    // the sound card has not played by nowNs (so the frame heard now is that many
    // before the end of what was rendered: the stream's own position).
    using RenderFn = void (*)(void* user, float* left, float* right, int frames, int64_t nowNs,
                              uint64_t queuedFrames);

    // Connects to the server and starts the stream (MidiDeviceError with the
    // server's reason when it cannot).
    PulseStream(const std::string& name, double sampleRate, Buffering buffering, RenderFn render, void* user);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Whether the stream failed on a server error (the server went away).
    bool Failed() const noexcept { return FFailed.load(std::memory_order_acquire); }

private:
    void Connect(const std::string& name);
    void Close() noexcept;
    static void ContextState(pa_context* context, void* user);
    static void StreamState(pa_stream* stream, void* user);
    static void Writable(pa_stream* stream, std::size_t bytes, void* user);

    pa_threaded_mainloop* FLoop = nullptr;
    pa_context* FContext = nullptr;   // guarded by FLoop's lock once the loop runs
    pa_stream* FStream = nullptr;     // likewise
    const double FRate;
    const Buffering FBuffering;
    RenderFn FRender;
    void* FUser;
    // The main loop thread's, in Writable.
    std::vector<float> FLeft, FRight;
    uint64_t FWritten = 0;
    bool FPrioritySet = false;
    std::atomic<bool> FFailed{false};
};

} // namespace vendrel
