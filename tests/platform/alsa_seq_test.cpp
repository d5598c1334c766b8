// The ALSA sequencer's ports and the system's device list, without opening anything.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/AlsaSeqDevices.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"

namespace vendrel {
namespace {

bool HaveSequencer()
{
    struct stat st{};
    return stat("/dev/snd/seq", &st) == 0;
}

TEST(AlsaSeqTest, WithoutASequencerThereAreNoPortsAndNothingOnStderr)
{
    if (HaveSequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    testing::internal::CaptureStderr();
    const auto ports = AlsaSeqOutputDevices();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(printed, "");
}

TEST(AlsaSeqTest, EveryPortHasAName)
{
    for (const auto& port : AlsaSeqOutputDevices())
        EXPECT_FALSE(port->ProductName().empty());
}

TEST(AlsaSeqTest, TheSystemListStartsWithTheSynthesizer)
{
    const MidiDeviceList devices = SystemMidiDevices();
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0]->ProductName(), SynthDevice::Name);
    EXPECT_EQ(devices.size(), 1 + AlsaSeqOutputDevices().size());
}

} // namespace
} // namespace vendrel
