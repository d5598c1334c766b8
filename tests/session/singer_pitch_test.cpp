// The singer's pitch is placed at the moment it was sung: the input latency the
// capture reports and half the detector's window come off the moment a hop was
// read, whatever the latency (a missing or turned-round subtraction is tens of ms off).

#include "session/SingerPitch.h"

#include "support/FakeMicrophone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using vendrel::SingerPitch;

TEST(SingerPitch, EachHopStandsWhereTheMiddleOfItsWindowWasSung)
{
    for (const double latencyMs : {0.0, 40.0, 250.0}) {
        SCOPED_TRACE(latencyMs);
        FakeMicrophone* mic = nullptr;
        SingerPitch singer(FakeMicrophone::Maker(&mic, latencyMs));
        ASSERT_NE(mic, nullptr);
        EXPECT_EQ(singer.InputLatencyMs(), latencyMs);
        const double hopMs = 1000.0 * mic->HopSize() / mic->SampleRate();
        const auto start = SingerPitch::Clock::now();
        mic->Sing(440, 0.5, start);
        std::vector<SingerPitch::Hop> hops;
        singer.Take(hops);
        ASSERT_EQ(hops.size(), 50u);
        int voiced = 0;
        for (std::size_t i = 0; i < hops.size(); ++i) {
            // The hop's last sample reached the microphone (i + 1) hops after the start.
            const double expectedMs = double(i + 1) * hopMs - SingerPitch::HalfWindowMs();
            const double sungMs = std::chrono::duration<double, std::milli>(hops[i].SungAt - start).count();
            EXPECT_NEAR(sungMs, expectedMs, 0.01) << "hop " << i;
            if (hops[i].Pitch.Voiced) {
                ++voiced;
                EXPECT_NEAR(hops[i].Pitch.Key, 69.0, 0.2) << "hop " << i;
            }
        }
        EXPECT_GE(voiced, 40);   // all but the hops whose window began before the tone
        hops.clear();
        singer.Take(hops);
        EXPECT_TRUE(hops.empty()) << "each hop is taken once";
    }
}
