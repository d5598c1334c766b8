/*
 * Compares sung pitch with the melody in two steps: HeldShares gives each note the fraction of its
 * trace entries that were on key, and SongScore averages those fractions by note length.
 */
#include "lyrics/SingingScore.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

double OctaveFoldedSemitones(double sung, int key)
{
    // fmod keeps the sign of its first operand, so d starts between -12 and 12. Sung 48.5 against
    // key 60 gives -11.5, then 0.5.
    double d = std::fmod(sung - key, 12.0);
    if (d > 6)
        d -= 12;
    else if (d <= -6)
        d += 12;
    return d;
}

bool HeldOn(double sung, int key)
{
    return std::abs(OctaveFoldedSemitones(sung, key)) < 1.0;
}

std::vector<double> HeldShares(const std::vector<TTimedNote>& notes, const std::vector<TSungPitch>& trace,
                               int transpose)
{
    std::vector<double> held(notes.size(), 0.0);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const TTimedNote& note = notes[n];
        // The binary search relies on the trace ascending by Ms.
        const auto from = std::lower_bound(trace.begin(), trace.end(), note.StartMs,
                                           [](const TSungPitch& p, double ms) { return p.Ms < ms; });
        int inside = 0, on = 0;
        for (auto i = from; i != trace.end() && i->Ms < note.EndMs; ++i) {
            ++inside;
            on += i->Voiced && HeldOn(i->Key, note.Key + transpose);
        }
        held[n] = inside > 0 ? double(on) / inside : 0.0;
    }
    return held;
}

int SongScore(const std::vector<TTimedNote>& notes, const std::vector<double>& held)
{
    double total = 0, sung = 0;
    for (std::size_t n = 0; n < notes.size() && n < held.size(); ++n) {
        // A note that ends before it starts counts as length 0.
        const double length = std::max(0.0, notes[n].EndMs - notes[n].StartMs);
        total += length;
        sung += length * std::clamp(held[n], 0.0, 1.0);
    }
    return total > 0 ? int(std::lround(100 * sung / total)) : 0;
}

} // namespace vendrel
