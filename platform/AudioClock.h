#pragma once
// The audio stream's own clock, and the frames a message is due at.
//
// The audio thread reports the start of every callback: the time (monotonic clock),
// the frames rendered before it and the frames it is about to render. A stream is
// paced by its sound card: over any stretch longer than its buffer the callbacks
// render exactly as many frames as the card played, at the card's own rate, however
// unevenly each one wakes. A phase-locked loop follows that: a straight line of
// frames over monotonic time, corrected at every callback by a little of its
// distance from the callback, through the rate only, so it bends but never steps.
// The line tracks the callback times (with a fixed offset that the latency covers),
// a card that runs 2,000 ppm fast or slow, and slow wander of the card's clock.
//
// The stream clock, StreamNs, is that line read as time: frames / SampleRate, so
// song time measured on it advances exactly as the card plays. Before the first
// stream it equals the monotonic clock; across a new stream, a stall or a restart it
// continues from where it was (a new line takes over at the same reading), so it
// never steps. A message whose moment is m on the stream clock is due at
//
//   FrameAtStreamNs(m) = (m - stream time of frame 0) x SampleRate + LatencyFrames
//
// exactly: a note's frame depends on its moment only, not on when it was sent.
// LatencyFrames covers the longest callback and a block from the first callback on,
// and from the moment the stream is seen to play what it then holds ahead of the
// line (its frames, or with a played position the whole buffer), a period to spare
// and a block; it is set there, once, before a song plays (a widening later would
// move a song's later notes against its earlier ones), and never narrows.
//
// A new stream first fills its buffer in a burst, and many sound servers then hold
// it back for a second or two before it plays. The clock counts the stream as moving
// (Moving) once the frames rendered over at least MovingWindowNs match the time that
// passed within a quarter, whatever the size and spacing of the single callbacks
// (bursts of a long server latency included), and takes its line from there. A pause
// of more than a quarter second between callbacks is a stall: the next callback
// takes a new line at the clock's current reading. While the stream stands still,
// FrameAt stops running ahead: it gives the frame a latency beyond the last one
// rendered, which sounds as soon as the stream moves again.
//
//   AudioClock clock(44100.0, 128);
//   clock.OnCallback(nowNs, rendered, 512);            // audio thread, every callback
//   int64_t t = clock.StreamNs(AudioClock::NowNs());   // the song's clock
//   uint64_t frame = clock.FrameAtStreamNs(t + latencyNs);
//
// Threads: OnCallback and Restart from the audio thread (Restart also while no audio
// thread runs); the queries from any thread, lock-free (a sequence lock over the
// line, written by the audio thread only).

#include <atomic>
#include <cstdint>

#include "platform/MidiDevice.h"

namespace vendrel {

class AudioClock final : public IStreamClock {
public:
    // minLatencyFrames: the smallest latency to start with (frames).
    AudioClock(double sampleRate, uint32_t minLatencyFrames);

    // How long the frames rendered must match the time passed before a new stream
    // counts as moving.
    static constexpr int64_t MovingWindowNs = 100000000;

    // Audio thread, at the start of a callback: nowNs on the monotonic clock,
    // renderedBefore frames already rendered, frames about to be rendered.
    void OnCallback(int64_t nowNs, uint64_t renderedBefore, uint32_t frames) noexcept
    {
        OnPlayed(nowNs, renderedBefore, renderedBefore, frames);
    }
    // The same where the audio system says which frame is heard at nowNs
    // (playedFrames, on the rendered frames' count): the line then follows the sound
    // itself, and the latency covers the whole buffer.
    void OnPlayed(int64_t nowNs, uint64_t playedFrames, uint64_t renderedBefore, uint32_t frames) noexcept;

    // Forgets the callbacks seen so far (a new audio stream on the same frames); the
    // stream clock runs on from its reading at the next callback.
    void Restart() noexcept;

    // Whether a callback has been seen since creation or the last Restart.
    bool Running() const noexcept;
    // Whether the stream plays: its frames have kept pace with the time since the
    // last Restart (not in the burst that fills its buffer at start).
    bool Moving() const noexcept;
    // The frame for an untimed message sent at nowNs (monotonic); 0 before the first
    // callback.
    uint64_t FrameAt(int64_t nowNs) const noexcept;
    // The stream clock at monotonicNs (ns), see above.
    int64_t StreamNs(int64_t monotonicNs) const noexcept override;
    // The frame that plays LatencyFrames after the stream clock reads streamNs; 0 for a
    // moment before frame 0.
    uint64_t FrameAtStreamNs(int64_t streamNs) const noexcept;
    uint32_t LatencyFrames() const noexcept;
    // The frames between rendering and hearing (the audio system's buffer), for
    // SoundLatencyNs; set when a stream starts (any thread).
    void SetOutputFrames(uint32_t frames) noexcept { FOutputFrames.store(frames, std::memory_order_relaxed); }
    // ScheduleLatencyNs, LatencyFrames and the output's frames, in ns.
    int64_t SoundLatencyNs() const noexcept override;
    // How fast the card plays, in frames per second of the monotonic clock (the
    // rate the loop has learnt, without its passing phase corrections).
    double FramesPerSecond() const noexcept;
    // Monotonic time of the last callback (ns); 0 before the first one.
    int64_t LastCallbackNs() const noexcept;

    // The monotonic clock in nanoseconds.
    static int64_t NowNs() noexcept;

private:
    // The line: Frames(t) = F0 + Rate x (t - T0); stream time = S0 + Frames / FFramesPerNs.
    struct Line {
        double T0 = 0;     // monotonic ns
        double F0 = 0;     // frames at T0
        double Rate = 0;   // frames per monotonic ns
        double S0 = 0;     // stream ns of frame 0
    };
    Line ReadLine() const noexcept;
    void WriteLine(const Line& line) noexcept;
    // A new line through renderedBefore at nowNs that keeps the stream clock's reading.
    void Anchor(int64_t nowNs, uint64_t renderedBefore) noexcept;
    void Widen(uint32_t frames) noexcept;   // the latency at least frames

    const double FFramesPerNs;
    // The audio thread's own.
    Line FLine;                          // the line as last written
    double FBaseRate = 0;                // the loop's rate estimate, without the phase term
    double FPhaseDebt = 0;               // frames of phase correction not yet paid
    double FLockSinceNs = 0;             // when the line was last anchored
    std::atomic<bool> FRestart{true};    // set by Restart, taken by the next callback
    int64_t FWindowNs = 0;               // start of the pace window (Moving)
    uint64_t FWindowFrames = 0;
    int64_t FFreshNs = 0;                // when the stream (re)started

    std::atomic<uint32_t> FSequence{0};
    std::atomic<double> FT0{0}, FF0{0}, FRate{0}, FS0{0};
    std::atomic<double> FLearntRate{0};
    std::atomic<bool> FRunning{false};
    std::atomic<bool> FMoving{false};
    std::atomic<int64_t> FLastCallbackNs{0};
    std::atomic<uint64_t> FLastEndFrames{0};   // frames rendered once the last callback is done
    std::atomic<uint32_t> FLatencyFrames;
    std::atomic<uint32_t> FOutputFrames{0};
};

} // namespace vendrel
