// The player on the built-in synthesizer driven by a simulated sound card whose clock
// runs fast or slow, with callbacks that wake unevenly, in simulated time: the song
// keeps the card's time, and every note lands on the card's own clock where the
// song puts it, over ten minutes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/SimulatedCardRig.h"

namespace {

using namespace cardrig;

TEST(PlayerCardClockTest, TenMinutesOnAFastOrSlowCardKeepEveryNoteOnTheCardsClock)
{
    if (!vendrel::HaveSoundFont())
        GTEST_SKIP() << "no test SoundFont " << vendrel::TestSoundFont();
    constexpr int Clicks = 1200;   // ten minutes
    const Card cards[] = {
        {1.002, 512, 3 * Ms, 1},   // 2,000 ppm fast, callbacks up to 3 ms late
        {0.998, 512, 3 * Ms, 1},   // 2,000 ppm slow
        {0.998, 512, 1 * Ms, 4},   // slow, asked for four buffers at a time
        {1.0, 1024, 2 * Ms, 1},    // PulseAudio's longer period
    };
    for (const Card& card : cards) {
        SCOPED_TRACE(::testing::Message() << "speed " << card.Speed << ", bursts of " << card.Burst);
        const Outcome o = PlayOnCard(card, Clicks);
        ASSERT_EQ(o.Onsets.size(), std::size_t(Clicks));
        // Click i belongs i x 0.5 s after the first on the card's own clock: 22,050
        // frames apart. The first one fixes the latency; every other lies within one
        // synthesis block of it (the block quantises both).
        const double perClick = Rate / 2.0;
        double worst = 0;
        for (std::size_t i = 0; i < o.Onsets.size(); ++i) {
            const double error = double(o.Onsets[i]) - double(o.Onsets[0]) - double(i) * perClick;
            worst = std::max(worst, std::fabs(error));
        }
        EXPECT_LT(worst, BlockFrames) << "frames off the card's clock";
        // The song advanced with the card, not with the monotonic clock.
        EXPECT_NEAR(o.SongMs, o.CardMs, 2.0) << "over " << o.CardMs / 1000.0 << " s";
        EXPECT_GT(o.LatencyMs, 12.0);
        // The stage shows what is heard: the sent song time less the whole delay.
        EXPECT_NEAR(o.HeardBehindMs, o.SoundLatencyMs, 0.01);
        EXPECT_GE(o.SoundLatencyMs, o.LatencyMs);
        EXPECT_LT(o.LatencyMs, 12.0 + 4.0 * card.Period * card.Burst / Rate * 1000.0);
    }
}

} // namespace
