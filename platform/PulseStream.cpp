#include "platform/PulseStream.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <pthread.h>
#include <sched.h>

#include "platform/MidiDevice.h"
#include "platform/MonotonicClock.h"

namespace vendrel {

PulseStream::PulseStream(const std::string& name, double sampleRate, Buffering buffering, RenderFn render,
                         void* user)
    : FRate(sampleRate), FBuffering(buffering), FRender(render), FUser(user),
      FLeft(std::size_t(buffering.PeriodFrames)), FRight(std::size_t(buffering.PeriodFrames)),
      FInterleaved(std::size_t(buffering.PeriodFrames) * 2)
{
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.channels = 2;
    spec.rate = uint32_t(sampleRate);
    const uint32_t frameBytes = 2 * sizeof(float);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(buffering.BufferFrames) * frameBytes;
    // No prebuffering: the stream plays from its first write, and a period written
    // late (a busy machine) is heard late or skipped but never stops the stream to
    // fill up again, which would put every later note behind its moment.
    attr.prebuf = 0;
    attr.minreq = uint32_t(buffering.PeriodFrames) * frameBytes;
    attr.fragsize = uint32_t(-1);
    int error = 0;
    FStream = pa_simple_new(nullptr, name.c_str(), PA_STREAM_PLAYBACK, nullptr, name.c_str(), &spec, nullptr, &attr,
                            &error);
    if (!FStream)
        throw MidiDeviceError(std::string("PulseAudio: ") + pa_strerror(error));
    FThread = std::thread([this] {
        // Real-time scheduling where the system allows it (as FluidSynth's own audio
        // threads ask); ordinary scheduling, silently, where it does not.
        sched_param param{};
        param.sched_priority = 60;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        Run();
    });
}

PulseStream::~PulseStream()
{
    FStop.store(true, std::memory_order_release);
    if (FThread.joinable())
        FThread.join();   // a write returns within a period
    pa_simple_free(FStream);
}

void PulseStream::Run() noexcept
{
    const int frames = FBuffering.PeriodFrames;
    uint64_t written = 0;
    int error = 0;
    while (!FStop.load(std::memory_order_acquire)) {
        // How long what was written takes to be heard: the buffer and the sink's own
        // latency. The frame heard now is that much before the end of what was written.
        const pa_usec_t latency = pa_simple_get_latency(FStream, &error);
        const int64_t now = MonotonicNs();
        const double behind = latency == pa_usec_t(-1) ? 0.0 : double(latency) * FRate / 1e6;
        const uint64_t queued = behind >= double(written) ? written : uint64_t(behind);
        FRender(FUser, FLeft.data(), FRight.data(), frames, now, queued);
        for (int i = 0; i < frames; ++i) {
            FInterleaved[std::size_t(2 * i)] = FLeft[std::size_t(i)];
            FInterleaved[std::size_t(2 * i + 1)] = FRight[std::size_t(i)];
        }
        if (pa_simple_write(FStream, FInterleaved.data(), FInterleaved.size() * sizeof(float), &error) < 0) {
            FFailed.store(true, std::memory_order_release);
            return;
        }
        written += uint64_t(frames);
    }
}

} // namespace vendrel
