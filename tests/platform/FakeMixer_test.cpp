/*
 * Pins down what code using an IMixer can expect from the fake one. Writes are limited to the
 * control's range and logged only if they alter a value. Changes from either side wait behind a
 * pollable descriptor until HandleEvents passes them on through OnChange. Mono and missing
 * controls take the same calls.
 */
#include "support/FakeMixer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <vector>

using namespace vendrel;

namespace {

bool Readable(const IMixer& mixer)
{
    // The zero timeout makes poll return at once, so this tells the state right now; an empty list
    // counts as not readable.
    std::vector<pollfd> fds = mixer.PollDescriptors();
    return !fds.empty() && poll(fds.data(), nfds_t(fds.size()), 0) > 0;
}

} // namespace

TEST(FakeMixer, WritesAreLimitedAndEqualValuesNotWritten)
{
    FakeMixer mixer;
    EXPECT_TRUE(mixer.Available());
    EXPECT_EQ(mixer.Min(), 0);
    EXPECT_EQ(mixer.Max(), 65535);
    EXPECT_EQ(mixer.Channels(), 2);

    mixer.SetValue(0, 5160);
    mixer.SetValue(1, 5160);
    mixer.SetValue(1, 5160);    // already there
    mixer.SetValue(0, 70000);   // limited to 65535
    mixer.SetValue(2, 100);     // no such channel
    // The log keeps the value after limiting, 65535 and not 70000, so five calls leave three
    // entries.
    EXPECT_EQ(mixer.Writes(), (std::vector<FakeMixer::Write>{{0, 5160}, {1, 5160}, {0, 65535}}));
    EXPECT_EQ(mixer.Value(0), 65535);
    EXPECT_EQ(mixer.Value(1), 5160);
    EXPECT_EQ(mixer.Value(2), 0);
}

TEST(FakeMixer, ChangesAreReportedFromHandleEventsOnly)
{
    FakeMixer mixer;
    int changes = 0;
    int seen = -1;
    mixer.OnChange = [&] {
        ++changes;
        // Reading inside the callback shows that the new value is already in place when OnChange
        // runs.
        seen = mixer.Value(0);
    };
    EXPECT_FALSE(Readable(mixer));

    mixer.ChangeFromOutside(32768);
    mixer.SetValue(1, 774);   // our own write is reported as well
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(mixer.NotificationPending());
    EXPECT_TRUE(Readable(mixer)) << "a socket notifier would fire";

    mixer.HandleEvents();
    EXPECT_EQ(changes, 1) << "one report for what piled up";
    EXPECT_EQ(seen, 32768);
    EXPECT_FALSE(Readable(mixer));
    mixer.HandleEvents();
    EXPECT_EQ(changes, 1);

    mixer.ChangeFromOutside(0, 32768);   // no change, no report
    mixer.HandleEvents();
    EXPECT_EQ(mixer.ChangeEvents(), 1);
    EXPECT_EQ(mixer.Writes(), (std::vector<FakeMixer::Write>{{1, 774}})) << "outside changes are not our writes";
}

TEST(FakeMixer, MonoAndCoarseControls)
{
    FakeMixer mono(0, 100, 1);
    mono.SetValue(0, 40);
    mono.SetValue(1, 40);   // the same one value
    EXPECT_EQ(mono.Value(1), 40);
    EXPECT_EQ(mono.Writes().size(), 1u);
    // 500 is cut to the maximum of 100, and channel 0 reads it back because both channels share
    // one value.
    mono.ChangeFromOutside(1, 500);
    EXPECT_EQ(mono.Value(0), 100);
}

TEST(FakeMixer, NoControlIsHarmless)
{
    FakeMixer mixer(FakeMixer::NoControl);
    int changes = 0;
    mixer.OnChange = [&] { ++changes; };
    EXPECT_FALSE(mixer.Available());
    EXPECT_EQ(mixer.Max(), 0);
    mixer.SetValue(0, 5160);
    mixer.ChangeFromOutside(32768);
    // With no control nothing can be pending, so this must return without calling OnChange.
    mixer.HandleEvents();
    EXPECT_EQ(mixer.Value(0), 0);
    EXPECT_TRUE(mixer.Writes().empty());
    EXPECT_TRUE(mixer.PollDescriptors().empty());
    EXPECT_EQ(changes, 0);
}
