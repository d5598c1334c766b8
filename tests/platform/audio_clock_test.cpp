// The mapping from send time to frames, driven by simulated audio callbacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "platform/AudioClock.h"

namespace vendrel {
namespace {

constexpr double Rate = 48000.0;
constexpr int64_t Ms = 1000000;

// A sound card that takes period frames at a time, every period, with a driver
// that wakes up late by up to jitterNs, and a clock that may run fast or slow.
struct SimulatedCard {
    uint32_t Period = 1024;
    int64_t JitterNs = 2 * Ms;
    double Speed = 1.0;   // card frames per nominal frame
    int64_t StartNs = 5000 * Ms;
    std::mt19937 Random{7};

    // Time at which callback k begins.
    int64_t CallbackNs(int k)
    {
        const double due = double(k) * Period / (Rate * Speed) * 1e9;
        return StartNs + int64_t(due) + std::uniform_int_distribution<int64_t>(0, JitterNs)(Random);
    }
};

TEST(AudioClockTest, KnowsNothingBeforeTheFirstCallback)
{
    AudioClock clock(Rate, 128);
    EXPECT_FALSE(clock.Running());
    EXPECT_EQ(clock.FrameAt(123 * Ms), 0u);
    EXPECT_EQ(clock.LatencyFrames(), 128u);
}

TEST(AudioClockTest, ASteadyStreamGivesFramesAFixedLatencyAhead)
{
    AudioClock clock(Rate, 128);
    clock.OnCallback(1000 * Ms, 0, 256);
    clock.OnCallback(1000 * Ms + 256 * 1000000000LL / 48000, 256, 256);
    EXPECT_TRUE(clock.Running());
    EXPECT_EQ(clock.LatencyFrames(), 256u + 64u);
    // 10 ms after the first callback: 480 frames in, plus the latency.
    EXPECT_NEAR(double(clock.FrameAt(1010 * Ms)), 480.0 + 320.0, 1.0);
}

TEST(AudioClockTest, EverySendLandsBeyondWhatIsRenderedAndTheDelayHardlyVaries)
{
    for (double speed : {1.0, 0.9995, 1.0005}) {   // exact, slow and fast sound cards
        SimulatedCard card;
        card.Speed = speed;
        AudioClock clock(Rate, 128);
        std::mt19937 random(11);
        double lowest = 1e300, highest = -1e300;
        uint64_t rendered = 0;
        int64_t previous = card.CallbackNs(0);
        for (int k = 0; k < 3000; ++k) {   // about a minute
            const int64_t start = std::max(previous, card.CallbackNs(k));
            clock.OnCallback(start, rendered, card.Period);
            rendered += card.Period;
            previous = start;
            // Sends before the next callback: each must land after this callback's frames.
            const int64_t next = card.CallbackNs(k + 1);
            for (int s = 0; s < 3; ++s) {
                const int64_t at = start + std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(0, next - start))(random);
                const uint64_t frame = clock.FrameAt(at);
                ASSERT_GE(frame, rendered) << "speed " << speed << " callback " << k;
                if (k > 100) {   // settled: how far the frame lies from the send time
                    const double played = (double(at - card.StartNs) * 1e-9) * Rate * speed;
                    lowest = std::min(lowest, double(frame) - played);
                    highest = std::max(highest, double(frame) - played);
                }
            }
        }
        // The driver's 2 ms of jitter must not show in the delay.
        EXPECT_LT(highest - lowest, 64.0) << "speed " << speed;
    }
}

TEST(AudioClockTest, AStalledStreamIsNotRunAheadOfAndStartsAfreshWhenItMoves)
{
    AudioClock clock(Rate, 128);
    clock.OnCallback(1000 * Ms, 0, 512);   // a first buffer, then the server holds on to it
    EXPECT_EQ(clock.FrameAt(1400 * Ms), 512u + clock.LatencyFrames()) << "due as soon as the stream moves";

    clock.OnCallback(2200 * Ms, 512, 512);   // it moves: timing from here on
    EXPECT_NEAR(double(clock.FrameAt(2210 * Ms)), 512.0 + 480.0 + clock.LatencyFrames(), 1.0);
}

// A new stream fills its buffer in a burst, then the sound server may hold it back
// for up to two seconds before it plays (callback timings as FluidSynth's ALSA and
// PulseAudio drivers showed them on a PulseAudio null sink). Notes sent meanwhile
// would all sound at once, so the device waits for Moving; after it, a send is timed
// from where the stream really plays, not from the burst. With a long server latency
// (PULSE_LATENCY_MSEC=60) the stream is asked for its buffers in bursts all along:
// it must count as moving all the same, soon after it plays.
TEST(AudioClockTest, ANewStreamMovesOnceItKeepsPaceAndIsTimedFromThere)
{
    constexpr double Rate44 = 44100.0;
    constexpr uint32_t Block = 64;
    struct Case {
        const char* Name;
        uint32_t Frames;      // per callback
        int FillCallbacks;    // callbacks in the burst before the hold
        int64_t HoldNs;       // how long the server holds the stream back
        int Burst;            // once playing: callbacks that come together (1: in step)
    };
    const Case cases[] = {
        {"burst, short hold", 64, 17, 190 * Ms, 1},
        {"burst, long hold", 512, 4, 1600 * Ms, 1},
        {"one buffer, then held", 1024, 1, 2000 * Ms, 1},
        {"plays at once", 512, 1, 0, 1},
        {"long server latency: bursts of four", 512, 4, 1970 * Ms, 4},
    };
    for (const Case& c : cases) {
        AudioClock clock(Rate44, 2 * Block);
        const int64_t periodNs = int64_t(c.Frames * 1e9 / Rate44);
        int64_t t = 1000 * Ms;
        uint64_t rendered = 0;
        for (int k = 0; k < c.FillCallbacks; ++k) {
            clock.OnCallback(t, rendered, c.Frames);
            rendered += c.Frames;
            t += 20000;
            EXPECT_FALSE(clock.Moving()) << c.Name << ": filling, callback " << k;
        }
        t += c.HoldNs > 0 ? c.HoldNs : periodNs;
        const int64_t playsNs = t;   // the hold ends: the card takes frames from here on
        const uint64_t playsFrames = rendered;
        int64_t movedNs = 0;
        for (int k = 0; t < playsNs + 400 * Ms; ++k) {
            // In bursts, the callbacks of a group come together, then the group's time.
            const int64_t at = playsNs + (k / c.Burst) * c.Burst * periodNs + (k % c.Burst) * 10000;
            t = at;
            clock.OnCallback(t, rendered, c.Frames);
            rendered += c.Frames;
            if (clock.Moving() && movedNs == 0)
                movedNs = t;
            if (movedNs == 0) {
                EXPECT_LT(t - playsNs, AudioClock::MovingWindowNs + 3 * c.Burst * periodNs) << c.Name;
            }
        }
        ASSERT_NE(movedNs, 0) << c.Name;
        EXPECT_GE(movedNs, playsNs) << c.Name << ": never while held back";
        const int64_t sendNs = t + 10 * Ms;
        const double expected = double(playsFrames) + double(sendNs - playsNs) * Rate44 / 1e9 + clock.LatencyFrames();
        EXPECT_NEAR(double(clock.FrameAt(sendNs)), expected, c.Burst * c.Frames + Block) << c.Name;
    }
}

// The stream clock advances exactly as the card plays, fast or slow, through
// callbacks that wake unevenly, and never steps: not while it settles, not across a
// stall, not across a new stream.
TEST(AudioClockTest, TheStreamClockRunsWithTheCardAndNeverSteps)
{
    for (double speed : {1.002, 0.998}) {   // 2,000 ppm fast and slow
        SimulatedCard card;
        card.Speed = speed;
        card.Period = 512;
        AudioClock clock(Rate, 128);
        EXPECT_EQ(clock.StreamNs(card.StartNs), card.StartNs) << "the monotonic clock before any stream";
        uint64_t rendered = 0;
        int64_t previous = card.StartNs;
        int64_t previousReading = clock.StreamNs(previous);
        int64_t previousAt = previous;
        double worstStep = 0, worstSettling = 0;
        const int callbacks = int(60.0 * Rate / card.Period);   // a minute
        int64_t settledNs = 0, settledStream = 0;
        for (int k = 0; k < callbacks; ++k) {
            const int64_t start = std::max(previous, card.CallbackNs(k));
            // Read the clock every millisecond up to this callback: a step would show
            // as a reading that moved by far more or less than the time did.
            for (int64_t at = previous + Ms; at < start; at += Ms) {
                const int64_t reading = clock.StreamNs(at);
                // Relative to the time that passed (the readings lie 1 to 2 ms apart).
                const double step = std::fabs(double(reading - previousReading) - double(at - previousAt)) /
                                    double(at - previousAt);
                (at - card.StartNs < 2000 * Ms ? worstSettling : worstStep) =
                    std::max(at - card.StartNs < 2000 * Ms ? worstSettling : worstStep, step);
                previousReading = reading;
                previousAt = at;
            }
            clock.OnCallback(start, rendered, card.Period);
            rendered += card.Period;
            previous = start;
            if (k == callbacks / 6) {   // ten seconds in
                settledNs = start;
                settledStream = clock.StreamNs(start);
            }
        }
        // 50 s later on the monotonic clock, the card played 50 s x speed; the
        // stream clock says so within a millisecond.
        const double cardNs = double(previous - settledNs) * speed;
        EXPECT_NEAR(double(clock.StreamNs(previous) - settledStream), cardNs, 1.0 * Ms) << "speed " << speed;
        EXPECT_NEAR(clock.FramesPerSecond(), Rate * speed, Rate * 300e-6) << "speed " << speed;
        // The reading moves with the time within a few percent while the loop
        // settles on a new stream, within a fraction of a percent from then on.
        EXPECT_LT(worstSettling, 0.05) << "speed " << speed;
        EXPECT_LT(worstStep, 0.01) << "speed " << speed;

        // A stall, then a new stream: the reading goes on from where it was.
        const int64_t before = clock.StreamNs(previous + 300 * Ms);
        clock.OnCallback(previous + 300 * Ms, rendered + 5000, card.Period);
        EXPECT_NEAR(double(clock.StreamNs(previous + 300 * Ms)), double(before), 1000.0);
        clock.Restart();
        const int64_t again = clock.StreamNs(previous + 900 * Ms);
        clock.OnCallback(previous + 900 * Ms, 0, card.Period);
        EXPECT_NEAR(double(clock.StreamNs(previous + 900 * Ms)), double(again), 1000.0);
    }
}

// A moment on the stream clock has one frame: where the card plays it, the latency
// later, however unevenly the callbacks around it woke up.
TEST(AudioClockTest, AMomentOnTheStreamClockHasItsFrameExactly)
{
    AudioClock clock(Rate, 128);
    SimulatedCard card;
    card.Speed = 1.002;
    uint64_t rendered = 0;
    for (int k = 0; k < 2000; ++k) {
        clock.OnCallback(card.CallbackNs(k), rendered, card.Period);
        rendered += card.Period;
    }
    const int64_t now = card.CallbackNs(2000);
    const int64_t moment = clock.StreamNs(now);
    const uint64_t frame = clock.FrameAtStreamNs(moment);
    // One second of stream time later is exactly Rate frames later.
    EXPECT_EQ(clock.FrameAtStreamNs(moment + 1000 * Ms), frame + uint64_t(Rate));
    // And the frame lies the latency beyond the card's position at that moment.
    EXPECT_NEAR(double(frame), double(clock.FrameAt(now)), 1.0);
}

TEST(AudioClockTest, RestartForgetsTheOldStream)
{
    AudioClock clock(Rate, 128);
    clock.OnCallback(1000 * Ms, 0, 512);
    clock.Restart();
    EXPECT_FALSE(clock.Running());
    EXPECT_FALSE(clock.Moving());
    clock.OnCallback(9000 * Ms, 48000, 512);   // a new stream, a second further on
    EXPECT_NEAR(double(clock.FrameAt(9000 * Ms)), 48000.0 + clock.LatencyFrames(), 1.0);
}

} // namespace
} // namespace vendrel
