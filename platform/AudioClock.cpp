#include "platform/AudioClock.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <time.h>

namespace vendrel {

namespace {

// Callbacks further apart than this mean the stream stalled.
constexpr int64_t StallNs = 250000000;

// Callbacks in a row in step with the sound that show a new stream plays.
constexpr int InStepCallbacks = 3;

// Frames of safety beyond the longest callback: one synthesis block.
constexpr uint32_t BlockFrames = 64;

} // namespace

AudioClock::AudioClock(double sampleRate, uint32_t minLatencyFrames)
    : FFramesPerNs(sampleRate / 1e9), FLatencyFrames(minLatencyFrames)
{
}

int64_t AudioClock::NowNs() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void AudioClock::OnCallback(int64_t nowNs, uint64_t renderedBefore, uint32_t frames) noexcept
{
    const auto origin = int64_t(std::llround(double(nowNs) - double(renderedBefore) / FFramesPerNs));
    const bool restarted = FRestart.exchange(false, std::memory_order_acq_rel);
    const int64_t sinceLast = nowNs - FLastCallbackNs.load(std::memory_order_relaxed);
    bool fresh = restarted || sinceLast > StallNs;
    // The callbacks that filled the buffer ran ahead of a stream that did not play
    // yet; three in step (one alone may be a filling callback that was held up) show
    // where it plays.
    if (restarted)
        FInStep = 0;
    else
        FInStep = 2.0 * double(sinceLast) * FFramesPerNs >= double(FLastFrames) ? FInStep + 1 : 0;
    if (FInStep >= InStepCallbacks && !FMoving.load(std::memory_order_relaxed)) {
        fresh = true;
        FMoving.store(true, std::memory_order_release);
    }
    FLastFrames = frames;
    if (fresh)
        std::fill(std::begin(FBucket), std::end(FBucket), -1);

    const int64_t bucket = nowNs / BucketNs;
    const auto slot = std::size_t(bucket % Buckets);
    if (FBucket[slot] != bucket) {
        FBucket[slot] = bucket;
        FBucketOrigin[slot] = origin;
    } else {
        FBucketOrigin[slot] = std::min(FBucketOrigin[slot], origin);
    }
    int64_t lowest = origin;
    for (int i = 0; i < Buckets; ++i)
        if (FBucket[i] > bucket - Buckets)
            lowest = std::min(lowest, FBucketOrigin[i]);
    FOriginNs.store(lowest, std::memory_order_relaxed);

    const uint32_t needed = frames + BlockFrames;
    if (needed > FLatencyFrames.load(std::memory_order_relaxed))
        FLatencyFrames.store(needed, std::memory_order_relaxed);
    FLastCallbackNs.store(nowNs, std::memory_order_relaxed);
    FLastEndFrames.store(renderedBefore + frames, std::memory_order_relaxed);
    FRunning.store(true, std::memory_order_release);
}

void AudioClock::Restart() noexcept
{
    FRunning.store(false, std::memory_order_release);
    FMoving.store(false, std::memory_order_release);
    FRestart.store(true, std::memory_order_release);
}

bool AudioClock::Running() const noexcept
{
    return FRunning.load(std::memory_order_acquire);
}

bool AudioClock::Moving() const noexcept
{
    return FMoving.load(std::memory_order_acquire);
}

uint64_t AudioClock::FrameAt(int64_t nowNs) const noexcept
{
    if (!Running())
        return 0;
    const uint32_t latency = FLatencyFrames.load(std::memory_order_relaxed);
    if (nowNs - FLastCallbackNs.load(std::memory_order_relaxed) > StallNs)
        return FLastEndFrames.load(std::memory_order_relaxed) + latency;
    const double frames = double(nowNs - FOriginNs.load(std::memory_order_relaxed)) * FFramesPerNs +
                          double(latency);
    return frames <= 0 ? 0 : uint64_t(frames);
}

uint32_t AudioClock::LatencyFrames() const noexcept
{
    return FLatencyFrames.load(std::memory_order_relaxed);
}

int64_t AudioClock::LastCallbackNs() const noexcept
{
    return FLastCallbackNs.load(std::memory_order_relaxed);
}

} // namespace vendrel
