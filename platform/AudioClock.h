#pragma once
// Maps the monotonic clock onto the frames of an audio stream, so that a message
// sent at time t can be scheduled for the frame that plays a fixed delay after t,
// whatever moment the audio driver happens to ask for its next buffer.
//
// The audio thread reports the start of every callback: the time, the frames
// rendered before it and the frames it is about to render. A callback that starts
// at time t having rendered P frames shows that the stream's origin (the moment its
// frame 0 would have been rendered, had it been rendered just then) lies at or
// before t - P / rate. The clock takes the lowest such value over the last second
// of callbacks (the callback that ran furthest ahead of its data), so a driver that
// wakes up late now and then does not move it, while a sound card that drifts, or a
// stream that lost time in an underrun, is followed within a second. A pause of
// more than a quarter second between callbacks starts afresh: the stream stalled
// and its timing is a new one. So does the third callback in a row that comes in
// step with the sound (each at least half its predecessor's length after it): a new
// stream first fills its buffer in a burst, and many sound servers then hold it back
// for up to two seconds before it plays (Moving tells when it does). Then
//
//   FrameAt(t) = (t - origin) * rate + LatencyFrames
//
// lies beyond everything rendered at time t, by at least one synthesis block, as
// long as LatencyFrames exceeds the longest callback by a block; the clock widens
// its latency to that the first time it sees a longer callback, and keeps it.
// While the stream stands still (no callback for a quarter second), FrameAt stops
// running ahead: it gives the frame a latency beyond the last one rendered, which
// sounds as soon as the stream moves again.
//
// Threads: OnCallback from the audio thread only; the queries from any thread.
// Lock-free.

#include <atomic>
#include <cstdint>

namespace vendrel {

class AudioClock {
public:
    // minLatencyFrames: the smallest latency to start with (frames).
    AudioClock(double sampleRate, uint32_t minLatencyFrames);

    // Audio thread, at the start of a callback: nowNs on the monotonic clock,
    // renderedBefore frames already rendered, frames about to be rendered.
    void OnCallback(int64_t nowNs, uint64_t renderedBefore, uint32_t frames) noexcept;

    // Forgets the callbacks seen so far (a new audio stream on the same frames).
    void Restart() noexcept;

    // Whether a callback has been seen since creation or the last Restart.
    bool Running() const noexcept;
    // Whether the stream plays: a callback since the last Restart came in step with
    // the sound (not in the burst that fills its buffer at start).
    bool Moving() const noexcept;
    // The frame for a message sent at nowNs; 0 before the first callback.
    uint64_t FrameAt(int64_t nowNs) const noexcept;
    uint32_t LatencyFrames() const noexcept;
    // Monotonic time of the last callback (ns); 0 before the first one.
    int64_t LastCallbackNs() const noexcept;

    // The monotonic clock in nanoseconds.
    static int64_t NowNs() noexcept;

private:
    static constexpr int Buckets = 4;                    // the window: 4 x 250 ms
    static constexpr int64_t BucketNs = 250000000;

    const double FFramesPerNs;
    // The audio thread's own: the lowest origin seen in each quarter second.
    int64_t FBucket[Buckets] = {};       // which quarter second (t / BucketNs); -1 empty
    int64_t FBucketOrigin[Buckets] = {};
    std::atomic<bool> FRestart{true};    // set by Restart, taken by the next callback
    uint32_t FLastFrames = 0;            // frames of the last callback
    int FInStep = 0;                     // callbacks in a row that came in step with the sound

    std::atomic<bool> FRunning{false};
    std::atomic<bool> FMoving{false};
    std::atomic<int64_t> FOriginNs{0};   // lowest t - P / rate over the window
    std::atomic<int64_t> FLastCallbackNs{0};
    std::atomic<uint64_t> FLastEndFrames{0};   // frames rendered once the last callback is done
    std::atomic<uint32_t> FLatencyFrames;
};

} // namespace vendrel
