#include "platform/PulseStream.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>

#include "platform/MidiDevice.h"
#include "platform/MonotonicClock.h"

namespace vendrel {

namespace {

constexpr uint32_t FrameBytes = 2 * sizeof(float);

// Holds the mainloop's lock for a scope (the mainloop thread's callbacks run under it).
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* loop) : FLoop(loop) { pa_threaded_mainloop_lock(FLoop); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(FLoop); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* FLoop;
};

} // namespace

PulseStream::PulseStream(const std::string& name, double sampleRate, Buffering buffering, RenderFn render,
                         void* user)
    : FRate(sampleRate), FBuffering(buffering), FRender(render), FUser(user),
      FLeft(std::size_t(buffering.PeriodFrames)), FRight(std::size_t(buffering.PeriodFrames))
{
    FLoop = pa_threaded_mainloop_new();
    if (!FLoop)
        throw MidiDeviceError("PulseAudio: cannot create a main loop");
    try {
        Connect(name);
    } catch (...) {
        Close();
        throw;
    }
}

PulseStream::~PulseStream()
{
    Close();
}

void PulseStream::Connect(const std::string& name)
{
    if (pa_threaded_mainloop_start(FLoop) < 0)
        throw MidiDeviceError("PulseAudio: cannot start its main loop");
    MainloopLock lock(FLoop);
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FLoop), name.c_str());
    if (!FContext)
        throw MidiDeviceError("PulseAudio: cannot create a context");
    pa_context_set_state_callback(FContext, &PulseStream::ContextState, this);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        throw MidiDeviceError(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(FContext)));
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(FContext);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            throw MidiDeviceError(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(FContext)));
        pa_threaded_mainloop_wait(FLoop);
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.channels = 2;
    spec.rate = uint32_t(FRate);
    FStream = pa_stream_new(FContext, name.c_str(), &spec, nullptr);
    if (!FStream)
        throw MidiDeviceError(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(FContext)));
    pa_stream_set_state_callback(FStream, &PulseStream::StreamState, this);
    pa_stream_set_write_callback(FStream, &PulseStream::Writable, this);

    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(FBuffering.BufferFrames) * FrameBytes;
    // No prebuffering: the stream plays from its first write, and a period written
    // late (a busy machine) is heard late or skipped but never stops the stream to
    // fill up again, which would put every later note behind its moment.
    attr.prebuf = 0;
    attr.minreq = uint32_t(FBuffering.PeriodFrames) * FrameBytes;
    attr.fragsize = uint32_t(-1);
    // The server's timing, interpolated between its updates, tells each period how
    // far the card has played. Without latency adjustment the server runs its sink
    // with the target length less two requests (23 ms of 46), where adjusting would
    // halve that: the sink and this stream then wake half as often, for a fixed
    // latency of about 70 ms from a note's moment to its sound.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(FStream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        throw MidiDeviceError(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(FContext)));
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(FStream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            throw MidiDeviceError(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(FContext)));
        pa_threaded_mainloop_wait(FLoop);
    }
}

void PulseStream::Close() noexcept
{
    if (!FLoop)
        return;
    {
        MainloopLock lock(FLoop);
        if (FStream) {
            pa_stream_set_write_callback(FStream, nullptr, nullptr);
            pa_stream_set_state_callback(FStream, nullptr, nullptr);
            pa_stream_disconnect(FStream);
            pa_stream_unref(FStream);
            FStream = nullptr;
        }
        if (FContext) {
            pa_context_set_state_callback(FContext, nullptr, nullptr);
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
            FContext = nullptr;
        }
    }
    pa_threaded_mainloop_stop(FLoop);
    pa_threaded_mainloop_free(FLoop);
    FLoop = nullptr;
}

void PulseStream::ContextState(pa_context* context, void* user)
{
    auto* self = static_cast<PulseStream*>(user);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        self->FFailed.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(self->FLoop, 0);
}

void PulseStream::StreamState(pa_stream* stream, void* user)
{
    auto* self = static_cast<PulseStream*>(user);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        self->FFailed.store(true, std::memory_order_release);
    pa_threaded_mainloop_signal(self->FLoop, 0);
}

// On the mainloop's thread, under its lock, whenever the server wants more: the
// periods are rendered right here, so a request costs one wake-up of one thread.
void PulseStream::Writable(pa_stream* stream, size_t bytes, void* user)
{
    auto* self = static_cast<PulseStream*>(user);
    if (!self->FPrioritySet) {
        // Real-time scheduling where the system allows it (as FluidSynth's own audio
        // threads ask); ordinary scheduling, silently, where it does not.
        sched_param param{};
        param.sched_priority = 60;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        self->FPrioritySet = true;
    }
    const auto period = std::size_t(self->FBuffering.PeriodFrames);
    std::size_t wanted = bytes / FrameBytes;
    while (wanted > 0) {
        const std::size_t frames = std::min(wanted, period);
        // How long what was written takes to be heard: the buffer and the sink's own
        // latency. The frame heard now is that much before the end of what was written.
        pa_usec_t latency = 0;
        int negative = 0;
        const bool known = pa_stream_get_latency(stream, &latency, &negative) == 0 && !negative;
        const int64_t now = MonotonicNs();
        // Before the server's first timing update nothing counts as heard yet.
        const double behind = known ? double(latency) * self->FRate / 1e6 : double(self->FWritten);
        const uint64_t queued = behind >= double(self->FWritten) ? self->FWritten : uint64_t(behind);
        self->FRender(self->FUser, self->FLeft.data(), self->FRight.data(), int(frames), now, queued);

        void* data = nullptr;
        std::size_t room = frames * FrameBytes;
        if (pa_stream_begin_write(stream, &data, &room) < 0 || !data || room < frames * FrameBytes) {
            if (data)
                pa_stream_cancel_write(stream);
            self->FFailed.store(true, std::memory_order_release);
            return;
        }
        auto* out = static_cast<float*>(data);
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = self->FLeft[i];
            out[2 * i + 1] = self->FRight[i];
        }
        if (pa_stream_write(stream, data, frames * FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            self->FFailed.store(true, std::memory_order_release);
            return;
        }
        self->FWritten += frames;
        wanted -= frames;
    }
}

} // namespace vendrel
