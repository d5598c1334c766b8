// The player's own volume: the controller scaling the ALSA ports use, the sample
// factor, the mixer the volume box drives, and the built-in synthesizer's stream
// following it (External mode, rendered here as the audio thread would).
#include <gtest/gtest.h>

#include <vector>

#include "platform/PlayerVolume.h"
#include "platform/SynthDevice.h"
#include "support/AudioProbe.h"

using namespace vendrel;

namespace {

// Leaves the process's player volume full, whatever a test set.
struct PlayerVolumeTest : ::testing::Test {
    ~PlayerVolumeTest() override { SetPlayerVolume(PlayerVolumeMax); }
};

TEST_F(PlayerVolumeTest, VolumeControllersAreScaledToTheNearest)
{
    struct Case {
        int Value, Volume, Scaled;
    } const cases[] = {
        {100, PlayerVolumeMax, 100}, {127, PlayerVolumeMax, 127}, {100, 0, 0},       {127, 0, 0},
        {100, 32768, 50},            {127, 32768, 64},            {1, 32767, 0},     {1, 32768, 1},
        {0, PlayerVolumeMax, 0},     {100, -5, 0},                {100, 99999, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleVolumeController(uint8_t(c.Value), c.Volume), c.Scaled) << c.Value << " at " << c.Volume;
    // The samples follow the square, as General MIDI's controller 7 does.
    EXPECT_FLOAT_EQ(PlayerVolumeGain(PlayerVolumeMax), 1.0f);
    EXPECT_FLOAT_EQ(PlayerVolumeGain(0), 0.0f);
    EXPECT_NEAR(PlayerVolumeGain(32768), 0.25f, 1e-4f);
}

TEST_F(PlayerVolumeTest, TheMixerIsThePlayersVolumeAndCountsChanges)
{
    PlayerVolumeMixer mixer;
    EXPECT_TRUE(mixer.Available());
    EXPECT_EQ(mixer.Max(), PlayerVolumeMax);
    EXPECT_EQ(mixer.Value(0), PlayerVolumeMax) << "full until set";
    const uint32_t before = PlayerVolumeSerial();
    mixer.SetValue(0, 1000);
    mixer.SetValue(1, 1000);   // both channels are the one level: no second change
    EXPECT_EQ(PlayerVolume(), 1000);
    EXPECT_EQ(mixer.Value(1), 1000);
    EXPECT_EQ(PlayerVolumeSerial(), before + 1);
    mixer.SetValue(0, 70000);
    EXPECT_EQ(PlayerVolume(), PlayerVolumeMax);
    EXPECT_TRUE(mixer.PollDescriptors().empty());
}

// RMS of the left channel of blocks 8.. of a held note, at the player volume given.
double HeldNoteRms(int volume)
{
    SetPlayerVolume(PlayerVolumeMax);
    SynthDevice device(SynthDeviceOptions(SynthAudio::External, TestSoundFonts()));
    std::unique_ptr<IMidiOutput> out = device.Open();
    constexpr int Callback = 512;
    std::vector<float> left(Callback), right(Callback), heard;
    device.RenderAsDriver(left.data(), right.data(), Callback);
    out->ShortMessage(PackMessage(0xC0 | 0, 19));   // organ: held at one level
    out->ShortMessage(PackMessage(0x90 | 0, 60, 100));
    SetPlayerVolume(volume);
    for (int block = 0; block < 40; ++block) {
        device.RenderAsDriver(left.data(), right.data(), Callback);
        if (block >= 8)   // past the attack and the one block of the change's ramp
            heard.insert(heard.end(), left.begin(), left.end());
    }
    return Rms(heard);
}

TEST_F(PlayerVolumeTest, TheSynthesizersStreamPlaysAtThePlayersVolume)
{
    if (!HaveSoundFont())
        GTEST_SKIP() << "no test SoundFont " << TestSoundFont();
    const double full = HeldNoteRms(PlayerVolumeMax);
    ASSERT_GT(full, 1e-3);
    EXPECT_NEAR(HeldNoteRms(32768) / full, 0.25, 0.01);
    EXPECT_LT(HeldNoteRms(0), 1e-7);
}

} // namespace
