#include "platform/AudioClock.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

// Callbacks further apart than this mean the stream stalled.
constexpr int64_t StallNs = 250000000;

// Frames of safety beyond the callback that runs furthest ahead: one synthesis block.
constexpr uint32_t BlockFrames = 64;

// The loop's bandwidth: wide when a line starts, so it settles on the card's rate
// within a second, then narrowing smoothly (SettleBandwidthHz / (1 + 2 x seconds))
// down to TrackBandwidthHz, so that callbacks that wake unevenly (or come in bursts,
// as with a long server latency) move it by a tiny fraction of their unevenness,
// and what the wide loop learnt is refined, not thrown at a narrow one at once.
constexpr double SettleBandwidthHz = 2.0;

// How soon a phase correction is paid off through the rate (ns).
constexpr double PayNs = 25e6;
constexpr double TrackBandwidthHz = 0.1;

// Rates further than this from the nominal one are no sound card's.
constexpr double MaxRateError = 0.02;

// A new stream plays when its frames keep pace with the time within this share.
constexpr double PaceTolerance = 0.25;

// A new stream that never showed its pace: time it from its callbacks after this.
constexpr int64_t PaceGiveUpNs = 2500000000;

} // namespace

AudioClock::AudioClock(double sampleRate, uint32_t minLatencyFrames)
    : FFramesPerNs(sampleRate / 1e9), FLatencyFrames(minLatencyFrames)
{
    FLine.Rate = FFramesPerNs;   // before any stream: the monotonic clock itself
    FBaseRate = FFramesPerNs;
    FLearntRate.store(FBaseRate, std::memory_order_relaxed);
    WriteLine(FLine);
}

int64_t AudioClock::NowNs() noexcept
{
    return MonotonicNs();
}

AudioClock::Line AudioClock::ReadLine() const noexcept
{
    Line line;
    for (;;) {
        const uint32_t before = FSequence.load(std::memory_order_acquire);
        if ((before & 1) != 0)
            continue;
        line.T0 = FT0.load(std::memory_order_relaxed);
        line.F0 = FF0.load(std::memory_order_relaxed);
        line.Rate = FRate.load(std::memory_order_relaxed);
        line.S0 = FS0.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (FSequence.load(std::memory_order_relaxed) == before)
            return line;
    }
}

void AudioClock::WriteLine(const Line& line) noexcept
{
    const uint32_t sequence = FSequence.load(std::memory_order_relaxed);
    FSequence.store(sequence + 1, std::memory_order_relaxed);   // odd: a write is under way
    std::atomic_thread_fence(std::memory_order_release);
    FT0.store(line.T0, std::memory_order_relaxed);
    FF0.store(line.F0, std::memory_order_relaxed);
    FRate.store(line.Rate, std::memory_order_relaxed);
    FS0.store(line.S0, std::memory_order_relaxed);
    FSequence.store(sequence + 2, std::memory_order_release);
}

void AudioClock::Anchor(int64_t nowNs, uint64_t renderedBefore) noexcept
{
    const double t = double(nowNs);
    const double frames = FLine.F0 + FLine.Rate * (t - FLine.T0);
    const double streamNs = FLine.S0 + frames / FFramesPerNs;   // the reading to keep
    FLine.T0 = t;
    FLine.F0 = double(renderedBefore);
    FLine.Rate = FBaseRate;
    FLine.S0 = streamNs - FLine.F0 / FFramesPerNs;
    FPhaseDebt = 0;
    FLockSinceNs = t;
    WriteLine(FLine);
}

void AudioClock::OnPlayed(int64_t nowNs, uint64_t playedFrames, uint64_t renderedBefore, uint32_t frames) noexcept
{
    Widen(frames + BlockFrames);   // no callback renders beyond the latency
    const bool restarted = FRestart.exchange(false, std::memory_order_acq_rel);
    const int64_t sinceLast = nowNs - FLastCallbackNs.load(std::memory_order_relaxed);
    FLastCallbackNs.store(nowNs, std::memory_order_relaxed);
    FLastEndFrames.store(renderedBefore + frames, std::memory_order_relaxed);

    if (restarted) {
        // A new stream: its rate is the nominal one until it shows its own.
        FBaseRate = FFramesPerNs;
        Anchor(nowNs, playedFrames);
        FWindowNs = nowNs;
        FWindowFrames = playedFrames;
        FFreshNs = nowNs;
        FRunning.store(true, std::memory_order_release);
        return;
    }
    if (sinceLast > StallNs) {
        Anchor(nowNs, playedFrames);
        FWindowNs = nowNs;
        FWindowFrames = playedFrames;
        return;
    }

    bool moving = FMoving.load(std::memory_order_relaxed);
    if (!moving) {
        const int64_t span = nowNs - FWindowNs;
        if (span >= MovingWindowNs) {
            const double pace = double(playedFrames - std::min(playedFrames, FWindowFrames)) / (double(span) * FFramesPerNs);
            // A stream that never shows its pace is timed from its callbacks all the same.
            if (std::fabs(pace - 1.0) <= PaceTolerance || nowNs - FFreshNs > PaceGiveUpNs) {
                moving = true;
                FMoving.store(true, std::memory_order_release);
                // What the stream holds now lies ahead of the line from here on, and a
                // period more spares a buffer that grows a little, or a callback that
                // wakes late: the latency is set once, here, before a song plays, since
                // widening it later would move a song's later notes against its
                // earlier ones (a callback that runs further ahead makes a note or two
                // sound at once instead).
                Widen(uint32_t(std::min<uint64_t>(renderedBefore + frames - std::min(renderedBefore, playedFrames),
                                                  1000000)) +
                      frames + BlockFrames);
                // Timed from where it plays; the rate learnt from the burst that filled
                // the buffer is no card's.
                FBaseRate = FFramesPerNs;
                Anchor(nowNs, playedFrames);
                return;
            }
            FWindowNs = nowNs;
            FWindowFrames = playedFrames;
        }
    }

    // The loop: the line's distance from this callback corrects its rate (the
    // integral term, which learns the card's rate) and its phase (the proportional
    // term, paid off through the rate over PayNs, so the line bends and never
    // steps). Each callback counts by the time its frames cover, not by the time
    // since the one before: callbacks that come in bursts then weigh as much as
    // evenly spaced ones, and the line settles on their middle.
    const double t = double(nowNs);
    const double predicted = FLine.F0 + FLine.Rate * (t - FLine.T0);
    const double error = double(playedFrames) - predicted;
    const double bandwidth =
        std::max(TrackBandwidthHz, SettleBandwidthHz / (1.0 + 2.0 * (t - FLockSinceNs) * 1e-9));
    const double omega = 2.0 * M_PI * bandwidth * 1e-9;   // per ns
    const double weight = double(frames) / FFramesPerNs;   // ns
    const double lowest = FFramesPerNs * (1.0 - MaxRateError);
    const double highest = FFramesPerNs * (1.0 + MaxRateError);
    FPhaseDebt -= FPhaseDebt * std::min(1.0, double(sinceLast) / PayNs);   // what the last rate paid
    FPhaseDebt += M_SQRT2 * omega * error * weight;
    FBaseRate = std::clamp(FBaseRate + omega * omega * error * weight, lowest, highest);
    FLearntRate.store(FBaseRate, std::memory_order_relaxed);
    FLine.T0 = t;
    FLine.F0 = predicted;
    FLine.Rate = std::clamp(FBaseRate + FPhaseDebt / PayNs, lowest, highest);
    WriteLine(FLine);

}

void AudioClock::Widen(uint32_t frames) noexcept
{
    if (frames > FLatencyFrames.load(std::memory_order_relaxed))
        FLatencyFrames.store(frames, std::memory_order_relaxed);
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
    const Line line = ReadLine();
    const double frames = line.F0 + line.Rate * (double(nowNs) - line.T0) + double(latency);
    return frames <= 0 ? 0 : uint64_t(frames);
}

int64_t AudioClock::StreamNs(int64_t monotonicNs) const noexcept
{
    const Line line = ReadLine();
    const double frames = line.F0 + line.Rate * (double(monotonicNs) - line.T0);
    return int64_t(std::llround(line.S0 + frames / FFramesPerNs));
}

uint64_t AudioClock::FrameAtStreamNs(int64_t streamNs) const noexcept
{
    const Line line = ReadLine();
    const double frames = (double(streamNs) - line.S0) * FFramesPerNs +
                          double(FLatencyFrames.load(std::memory_order_relaxed));
    return frames <= 0 ? 0 : uint64_t(std::llround(frames));
}

uint32_t AudioClock::LatencyFrames() const noexcept
{
    return FLatencyFrames.load(std::memory_order_relaxed);
}

int64_t AudioClock::SoundLatencyNs() const noexcept
{
    const double frames = double(LatencyFrames()) + double(FOutputFrames.load(std::memory_order_relaxed));
    return ScheduleLatencyNs + int64_t(frames / FFramesPerNs);
}

double AudioClock::FramesPerSecond() const noexcept
{
    return FLearntRate.load(std::memory_order_relaxed) * 1e9;
}

int64_t AudioClock::LastCallbackNs() const noexcept
{
    return FLastCallbackNs.load(std::memory_order_relaxed);
}

} // namespace vendrel
