// The mapping from send time to frames, driven by simulated audio callbacks.

#include <gtest/gtest.h>

#include <algorithm>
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
// from where the stream really plays, not from the burst.
TEST(AudioClockTest, ANewStreamMovesOnlyWhenItPlaysInStepAndIsTimedFromThere)
{
    constexpr double Rate44 = 44100.0;
    constexpr uint32_t Block = 64;
    const int64_t blockNs = int64_t(Block * 1e9 / Rate44);
    struct Case {
        const char* Name;
        int FillCallbacks;    // callbacks in the burst before the hold
        int HeldUpCallback;   // one of them comes a millisecond late (-1: none)
        int64_t HoldNs;       // how long the server holds the stream back
    };
    const Case cases[] = {
        {"burst, short hold", 17, -1, 190 * Ms},
        {"burst, long hold", 17, -1, 1600 * Ms},
        {"burst with a late callback", 17, 5, 600 * Ms},
        {"one buffer, then held", 1, -1, 2000 * Ms},
        {"plays at once", 1, -1, 0},
    };
    for (const Case& c : cases) {
        AudioClock clock(Rate44, 2 * Block);
        int64_t t = 1000 * Ms;
        uint64_t rendered = 0;
        for (int k = 0; k < c.FillCallbacks; ++k) {
            clock.OnCallback(t, rendered, Block);
            rendered += Block;
            t += k == c.HeldUpCallback ? Ms : 20000;
            EXPECT_FALSE(clock.Moving()) << c.Name << ": filling, callback " << k;
        }
        t += c.HoldNs > 0 ? c.HoldNs : blockNs;
        const int64_t playsNs = t;   // the hold ends: in step from here on
        const uint64_t playsFrames = rendered;
        for (int k = 0; k < 3; ++k) {
            EXPECT_FALSE(clock.Moving()) << c.Name << ": before in-step callback " << k;
            clock.OnCallback(t, rendered, Block);
            rendered += Block;
            t += blockNs;
        }
        EXPECT_TRUE(clock.Moving()) << c.Name;
        const int64_t sendNs = t + 10 * Ms;
        const double expected = double(playsFrames) + double(sendNs - playsNs) * Rate44 / 1e9 + clock.LatencyFrames();
        EXPECT_NEAR(double(clock.FrameAt(sendNs)), expected, Block) << c.Name;
    }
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
