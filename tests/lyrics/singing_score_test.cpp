// The singer's score from a trace of sung pitch against the melody's notes: all held,
// half held, an octave off (right), a fifth off (wrong), late by 100 ms, and the
// octave folding it rests on.

#include "lyrics/SingingScore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace vendrel;

namespace {

// Four notes of 500 ms a tone or a semitone apart, from 1 s on.
const std::vector<TTimedNote> Notes = {
    {1000, 1500, 60, 0}, {1500, 2000, 62, 1}, {2000, 2500, 64, 2}, {2500, 3000, 65, 3}};

// A hop every 10 ms from 0 to 4 s; Sung gives the pitch at a moment (NaN: silence).
std::vector<TSungPitch> Trace(const std::function<double(double)>& sung)
{
    std::vector<TSungPitch> trace;
    for (double ms = 0; ms < 4000; ms += 10) {
        const double key = sung(ms);
        trace.push_back({ms, std::isnan(key) ? 0 : key, !std::isnan(key)});
    }
    return trace;
}

// The key the melody asks for at Ms (NaN between notes), moved by Semitones.
double Melody(double ms, double semitones = 0)
{
    for (const TTimedNote& n : Notes)
        if (ms >= n.StartMs && ms < n.EndMs)
            return n.Key + semitones;
    return NAN;
}

} // namespace

TEST(SingingScore, TracesAgainstTheMelody)
{
    struct Case {
        const char* Name;
        std::function<double(double)> Sung;
        int Transpose;
        std::vector<double> Held;
        int Score;
    };
    const double nan = NAN;
    const Case cases[] = {
        {"all held", [](double ms) { return Melody(ms); }, 0, {1, 1, 1, 1}, 100},
        {"all held, 40 cents flat and wavering", [](double ms) { return Melody(ms, -0.4 + 0.3 * std::sin(ms / 30)); },
         0, {1, 1, 1, 1}, 100},
        {"half of each note held, then silence",
         [](double ms) { return std::fmod(ms - 1000, 500) < 250 ? Melody(ms) : NAN; }, 0, {0.5, 0.5, 0.5, 0.5}, 50},
        {"an octave down is right", [](double ms) { return Melody(ms, -12); }, 0, {1, 1, 1, 1}, 100},
        {"two octaves up too", [](double ms) { return Melody(ms, 24); }, 0, {1, 1, 1, 1}, 100},
        {"a fifth off is wrong", [](double ms) { return Melody(ms, 7); }, 0, {0, 0, 0, 0}, 0},
        {"a semitone off is wrong", [](double ms) { return Melody(ms, 1); }, 0, {0, 0, 0, 0}, 0},
        {"late by 100 ms: each note's first fifth missed", [](double ms) { return Melody(ms - 100); }, 0,
         {0.8, 0.8, 0.8, 0.8}, 80},
        {"in the key the player transposes to", [](double ms) { return Melody(ms, 3); }, 3, {1, 1, 1, 1}, 100},
        {"silence", [nan](double) { return nan; }, 0, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<double> held = HeldShares(Notes, Trace(c.Sung), c.Transpose);
        ASSERT_EQ(held.size(), c.Held.size());
        for (std::size_t i = 0; i < held.size(); ++i)
            EXPECT_NEAR(held[i], c.Held[i], 1e-9) << "note " << i;
        EXPECT_EQ(SongScore(Notes, held), c.Score);
    }
}

TEST(SingingScore, LongNotesWeighMoreAndEmptyTracesScoreNothing)
{
    const std::vector<TTimedNote> notes = {{0, 300, 60, 0}, {300, 1200, 67, 1}};
    EXPECT_EQ(SongScore(notes, {1, 0}), 25);
    EXPECT_EQ(SongScore(notes, {0, 1}), 75);
    EXPECT_EQ(SongScore({}, {}), 0);
    EXPECT_EQ(HeldShares(notes, {}, 0), (std::vector<double>{0, 0}));
}

TEST(SingingScore, OctaveFolding)
{
    EXPECT_DOUBLE_EQ(OctaveFoldedSemitones(48.5, 60), 0.5);
    EXPECT_DOUBLE_EQ(OctaveFoldedSemitones(71.5, 60), -0.5);
    EXPECT_DOUBLE_EQ(OctaveFoldedSemitones(67, 60), -5);
    EXPECT_DOUBLE_EQ(OctaveFoldedSemitones(66, 60), 6);   // a tritone: either way, +6
    EXPECT_DOUBLE_EQ(OctaveFoldedSemitones(54, 60), 6);
    EXPECT_TRUE(HeldOn(60.99, 60));
    EXPECT_FALSE(HeldOn(61, 60));
    EXPECT_FALSE(HeldOn(58.9, 60));
}
