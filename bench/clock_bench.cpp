// The song clock against a simulated sound card whose clock runs 2,000 ppm fast and
// one 2,000 ppm slow, with callbacks that wake up to 3 ms late, over a ten-minute
// click track in simulated time (seconds, not minutes):
//   player_drift_10min_ms_fast / _slow   song time advanced minus the card's time, ms
//   player_drift_10min_ms                the larger of the two, unsigned
//   player_card_onset_spread_fast / _slow   the widest distance of a click from its
//                                        place on the card's clock (the first click
//                                        fixing the latency), ms; one 64-frame block
//                                        (1.45 ms) is the design's own quantum

#include <cmath>
#include <cstdio>

#include "support/SimulatedCardRig.h"

int main()
{
    using namespace cardrig;
    if (!vendrel::HaveSoundFont()) {
        std::printf("player_drift_10min_ms skipped no SoundFont %s\n", vendrel::TestSoundFont().c_str());
        return 0;
    }
    double worstDrift = 0;
    for (const auto& [name, speed] : {std::pair{"fast", 1.002}, std::pair{"slow", 0.998}}) {
        const Outcome o = PlayOnCard({speed, 512, 3 * Ms, 1}, 1200);
        if (o.Onsets.empty()) {
            std::printf("player_drift_10min_ms_%s skipped the player did not start\n", name);
            continue;
        }
        const double drift = o.SongMs - o.CardMs;
        worstDrift = std::max(worstDrift, std::fabs(drift));
        double spread = 0;
        for (std::size_t i = 0; i < o.Onsets.size(); ++i)
            spread = std::max(spread, std::fabs(double(o.Onsets[i]) - double(o.Onsets[0]) - double(i) * Rate / 2.0));
        std::printf("player_drift_10min_ms_%s %.3f ms\n", name, drift);
        std::printf("player_card_onset_spread_%s %.3f ms\n", name, spread / Rate * 1000.0);
    }
    std::printf("player_drift_10min_ms %.3f ms\n", worstDrift);
    return 0;
}
