/*
 * Lists the sound server's sources and records mono float samples from one of them. The listing
 * polls PulseAudio's asynchronous API on a private main loop in the calling thread until a
 * deadline. Recording uses the blocking simple API on a thread that the constructor starts last
 * and the destructor joins. Atomics carry the stop request to that thread and its latency and end
 * of delivery back.
 */
#include "platform/MicrophoneStream.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <chrono>

namespace vendrel {

namespace {

constexpr const char* ClientName = "Vendrel";

struct SimpleDeleter {
    void operator()(pa_simple* s) const { pa_simple_free(s); }
};
struct MainloopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextDeleter {
    void operator()(pa_context* c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

} // namespace

struct MicrophoneStream::Stream {
    std::unique_ptr<pa_simple, SimpleDeleter> Handle;
};

std::vector<AudioSource> AudioSources(int timeoutMs)
{
    std::vector<AudioSource> sources;
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop)
        return sources;
    // Declared after the loop, so it is destroyed first: the context works through the loop's API.
    // Without autospawn, listing never starts a server.
    std::unique_ptr<pa_context, ContextDeleter> context(pa_context_new(pa_mainloop_get_api(loop.get()), ClientName));
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return sources;
    struct Listing {
        std::vector<AudioSource>* Out;
        bool Done = false;
    } listing{&sources};
    pa_operation* operation = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!listing.Done && std::chrono::steady_clock::now() < deadline) {
        // Iterates without blocking, so the deadline is checked even when the server stays silent;
        // the sleep below keeps this from spinning.
        if (pa_mainloop_iterate(loop.get(), 0, nullptr) < 0)
            break;
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (!PA_CONTEXT_IS_GOOD(state))
            break;
        // The request must wait for a ready context; the null test makes it go out once.
        if (state == PA_CONTEXT_READY && !operation) {
            operation = pa_context_get_source_info_list(
                context.get(),
                [](pa_context*, const pa_source_info* info, int eol, void* data) {
                    auto* l = static_cast<Listing*>(data);
                    // A nonzero eol ends the list and brings no source, so return before info is
                    // read.
                    if (eol != 0) {
                        l->Done = true;
                        return;
                    }
                    l->Out->push_back({info->name ? info->name : "", info->description ? info->description : "",
                                       info->monitor_of_sink != PA_INVALID_INDEX});
                },
                &listing);
            if (!operation)
                break;
        }
        if (!listing.Done)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (operation) {
        // An unfinished request still points at the local listing, so its callback must not run
        // again.
        if (!listing.Done)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    // A list cut short by the deadline or a lost connection is dropped, not returned in part.
    if (!listing.Done)
        sources.clear();
    return sources;
}

MicrophoneStream::MicrophoneStream(const std::string& source, int sampleRate, int hopSamples, HopHandler onHop)
    : FStream(std::make_unique<Stream>()), FHop(hopSamples), FOnHop(std::move(onHop))
{
    if (sampleRate <= 0 || hopSamples <= 0)
        throw MicrophoneError("microphone: bad sample rate or hop");
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = uint32_t(sampleRate);
    spec.channels = 1;
    // Fragments of one hop: each read returns as soon as a hop has arrived.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // In bytes: a hop of 441 samples gives 1764, which is 10 ms at 44100 Hz. The fields set to
    // uint32_t(-1) leave the choice to the server.
    attr.fragsize = uint32_t(hopSamples * int(sizeof(float)));
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    int error = 0;
    FStream->Handle.reset(pa_simple_new(nullptr, ClientName, PA_STREAM_RECORD, source.empty() ? nullptr : source.c_str(),
                                        "Singer's microphone", &spec, nullptr, &attr, &error));
    if (!FStream->Handle)
        throw MicrophoneError(std::string("Unable to open the microphone: ") + pa_strerror(error));
    FThread = std::thread([this] { Run(); });
}

MicrophoneStream::~MicrophoneStream()
{
    // The flag is read between hops, so the join lasts until the current read and handler return.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

void MicrophoneStream::Run()
{
    std::vector<float> hop(static_cast<std::size_t>(FHop));
    while (!FStop.load(std::memory_order_relaxed)) {
        int error = 0;
        if (pa_simple_read(FStream->Handle.get(), hop.data(), hop.size() * sizeof(float), &error) < 0)
            break;
        // Taken before the latency query, so the query's own duration does not shift the hop's
        // moment.
        const auto now = Clock::now();
        const pa_usec_t latency = pa_simple_get_latency(FStream->Handle.get(), &error);
        // A failed query keeps the previous latency; 12500 us reaches the handler as 12.5 ms.
        if (latency != pa_usec_t(-1))
            FLatencyUs.store(static_cast<long long>(latency), std::memory_order_relaxed);
        if (FOnHop)
            FOnHop(hop.data(), FHop, now, double(FLatencyUs.load(std::memory_order_relaxed)) / 1000.0);
    }
    FRunning = false;
}

} // namespace vendrel
