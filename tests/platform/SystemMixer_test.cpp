/*
 * Covers the mixer on the system's sound card and the scale that converts between a control's raw
 * steps and the program's volume range. The mixer is tried on devices that do not exist, where
 * calls must do nothing, and on the default card, which is only read. The scale is checked for
 * exact ends, for a loss-free round trip of raw steps, and for its memory of the last written
 * value, which lets a fine volume control read back what it set.
 */
#include "platform/SystemMixer.h"
#include "platform/VolumeScale.h"

#include <gtest/gtest.h>

#include <string>

using namespace vendrel;

namespace {

// Every call of a mixer without a control does nothing and reports nothing.
void ExpectHarmless(IMixer& mixer)
{
    int changes = 0;
    // Captures a local by reference, so the mixer must not report changes after this function has
    // returned; the callers destroy it without further calls.
    mixer.OnChange = [&] { ++changes; };
    EXPECT_FALSE(mixer.Available());
    EXPECT_EQ(mixer.Min(), 0);
    EXPECT_EQ(mixer.Max(), 0);
    EXPECT_EQ(mixer.Channels(), 0);
    // Includes channels outside any valid range, which must read as 0 as well.
    for (int channel : {-1, 0, 1, 2})
        EXPECT_EQ(mixer.Value(channel), 0) << "channel " << channel;
    // One ordinary write, one above the volume range and one to a negative channel: none may stick
    // or raise OnChange.
    mixer.SetValue(0, 5160);
    mixer.SetValue(1, 70000);
    mixer.SetValue(-3, 1);
    EXPECT_EQ(mixer.Value(0), 0);
    EXPECT_TRUE(mixer.PollDescriptors().empty());
    mixer.HandleEvents();
    mixer.HandleEvents();
    EXPECT_EQ(changes, 0);
}

} // namespace

TEST(SystemMixer, WithoutACardEveryCallIsHarmlessAndQuiet)
{
    for (const char* device : {"hw:99", "no_such_control_device"}) {
        SCOPED_TRACE(device);
        // Capturing spans the inner block, so messages from opening, using and destroying the
        // mixer would all be caught.
        testing::internal::CaptureStderr();
        {
            SystemMixer mixer(device);
            EXPECT_EQ(mixer.ControlName(), "");
            ExpectHarmless(mixer);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "ALSA's messages stay off stderr";
    }
}

TEST(SystemMixer, DefaultCardIsUsableOrHarmless)
{
    testing::internal::CaptureStderr();
    SystemMixer mixer;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (!mixer.Available()) {   // the build machines: no sound card
        ExpectHarmless(mixer);
        return;
    }
    // A machine with a card: look, never touch the user's volume.
    std::string name = mixer.ControlName();
    EXPECT_TRUE(name == "Master" || name == "PCM" || name == "Speaker") << name;
    EXPECT_EQ(mixer.Min(), 0);
    EXPECT_EQ(mixer.Max(), 65535);
    EXPECT_TRUE(mixer.Channels() == 1 || mixer.Channels() == 2);
    // Both channels are read even when the control has only one, so channel 1 must give a value in
    // range there too.
    for (int channel : {0, 1}) {
        EXPECT_GE(mixer.Value(channel), 0);
        EXPECT_LE(mixer.Value(channel), 65535);
    }
    EXPECT_FALSE(mixer.PollDescriptors().empty());
    mixer.HandleEvents();
}

TEST(VolumeScale, EndsAndEveryRawStepSurviveTheRoundTrip)
{
    struct Range {
        long Min, Max;
    };
    // Covers small and large step counts, a range that ends at zero from below, and one with 65536
    // steps.
    for (Range r : {Range{0, 31}, Range{0, 87}, Range{0, 255}, Range{-46, 0}, Range{0, 65535}}) {
        SCOPED_TRACE(std::to_string(r.Min) + ".." + std::to_string(r.Max));
        VolumeScale scale(r.Min, r.Max);
        EXPECT_EQ(scale.ToRaw(0), r.Min);
        EXPECT_EQ(scale.ToRaw(VolumeScale::Max), r.Max);
        EXPECT_EQ(scale.ToRaw(-5), r.Min) << "limited";
        EXPECT_EQ(scale.ToRaw(70000), r.Max) << "limited";
        EXPECT_EQ(scale.FromRaw(r.Min), 0);
        EXPECT_EQ(scale.FromRaw(r.Max), VolumeScale::Max);
        EXPECT_EQ(scale.FromRaw(r.Min - 10), 0) << "limited";
        EXPECT_EQ(scale.FromRaw(r.Max + 10), VolumeScale::Max) << "limited";
        // Lies below the lowest volume, so the first step, which maps to 0, passes the strict
        // comparison.
        int previous = -1;
        for (long raw = r.Min; raw <= r.Max; ++raw) {
            int value = scale.FromRaw(raw);
            // Strictly rising values mean no two raw steps share one, without which the way back
            // could not be exact.
            ASSERT_GT(value, previous) << "raw " << raw;
            ASSERT_EQ(scale.ToRaw(value), raw) << "raw " << raw;
            previous = value;
        }
    }
    // The sound servers' controls run 0..65536: still monotonic and exact at the ends.
    VolumeScale server(0, 65536);
    EXPECT_EQ(server.FromRaw(65536), VolumeScale::Max);
    EXPECT_EQ(server.ToRaw(VolumeScale::Max), 65536);
    // Neighbouring steps may share a value here, so only falling is ruled out.
    EXPECT_LE(server.FromRaw(32768), server.FromRaw(32769));
}

TEST(VolumeScale, ASpinFinerThanTheHardwareStepsThroughEveryValue)
{
    // The volume spin moves in steps of 516 and reads the control back after each
    // write; on a control of 88 steps, several spin values share a step.
    VolumeScale scale(0, 87);
    // 128 spin positions, up to 127 * 516 = 65532, fall on 88 steps, so at least 40 have to share
    // one. Converted back from the step alone, two such positions would read the same and the spin
    // would stick; Remember keeps the written value beside its step, and Present returns it while
    // the step is unchanged.
    for (int spin = 0; spin <= 127; ++spin) {
        int value = spin * 516;
        long raw = scale.ToRaw(value);
        scale.Remember(0, value, raw);
        ASSERT_EQ(scale.Present(0, raw) / 516, spin) << "up to " << spin;
    }
    // Starts at 126, as the way up ended at 127; each write replaces what the channel remembered.
    for (int spin = 126; spin >= 0; --spin) {
        int value = spin * 516;
        long raw = scale.ToRaw(value);
        scale.Remember(0, value, raw);
        ASSERT_EQ(scale.Present(0, raw) / 516, spin) << "down to " << spin;
    }
    // Memory is per channel, and only for the step the written value became.
    scale.Remember(1, 5160, scale.ToRaw(5160));
    EXPECT_EQ(scale.Present(1, scale.ToRaw(5160)), 5160);
    // 5160 lies near the bottom of the scale, far from step 44, so the memory does not apply and
    // the step itself is converted.
    EXPECT_EQ(scale.Present(1, 44), scale.FromRaw(44)) << "another program moved it";
    // The way down left channel 0 remembering value 0 at step 0, which must not answer for step
    // 87.
    EXPECT_EQ(scale.Present(0, 87), VolumeScale::Max);
    EXPECT_EQ(scale.Present(5, 87), VolumeScale::Max) << "no memory, no harm";
}

TEST(VolumeScale, WithoutStepsEverythingIsZero)
{
    // A default scale, one whose ends are equal and one whose ends are reversed: none has a step
    // to move along.
    for (VolumeScale scale : {VolumeScale(), VolumeScale(5, 5), VolumeScale(9, 2)}) {
        EXPECT_EQ(scale.FromRaw(5), 0);
        EXPECT_EQ(scale.FromRaw(-100), 0);
        // Compares two results with each other, since the test leaves open which raw value such a
        // scale returns.
        EXPECT_EQ(scale.ToRaw(65535), scale.ToRaw(0));
    }
}
