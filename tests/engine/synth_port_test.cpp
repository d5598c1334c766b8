// An output port on the built-in synthesizer, heard by rendering it offline.

#include <gtest/gtest.h>

#include <memory>

#include "engine/cmpMidiOutput.h"
#include "platform/SynthDevice.h"
#include "support/AudioProbe.h"

namespace {

using vendrel::Rms;
using vendrel::StereoBuffer;
using vendrel::SynthAudio;
using vendrel::SynthDevice;
using vendrel::SynthDeviceOptions;

constexpr double Silence = 1e-4;
constexpr double Audible = 2e-3;
constexpr std::size_t OneSecond = 44096;   // whole synthesis blocks, so every note starts at a block's start

TEventData Message(uint8_t status, uint8_t data1, uint8_t data2 = 0)
{
    TEventData e{};
    e.Status = status;
    e.Data1 = data1;
    e.Data2 = data2;
    return e;
}

class SynthPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vendrel::HaveSoundFont())
            GTEST_SKIP() << "no test SoundFont " << vendrel::TestSoundFont();
        Port.SetActive(true);
    }

    StereoBuffer Render(std::size_t frames) { return vendrel::RenderFrames(*Synth->Synth(), frames); }

    // One second of channel 0's key 60 from the start of a block.
    std::vector<float> Note()
    {
        Port.OutputEvent(Message(0x90, 60, 100));
        StereoBuffer audio = Render(OneSecond);
        Port.OutputEvent(Message(0x80, 60, 0));
        Render(3 * OneSecond);   // the release dies away
        return audio.Left;
    }

    std::shared_ptr<SynthDevice> Synth =
        std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::Offline, vendrel::TestSoundFonts()));
    vendrel::ScopedMidiDevices Devices{{Synth}};
    TMidiOutputPort Port;
};

TEST_F(SynthPortTest, ANoteSoundsAndAllNotesOffSilencesIt)
{
    EXPECT_LT(Rms(Render(4410).Left), Silence);
    Port.OutputEvent(Message(0x90, 60, 100));
    StereoBuffer playing = Render(4410);
    EXPECT_GT(Rms(playing.Left), Audible);
    EXPECT_GT(Rms(playing.Right), Audible);

    Port.OutputEvent(Message(0xB0, 64, 127));   // the pedal would hold it
    Port.AllNotesOff();
    Render(OneSecond);                           // the piano's release
    EXPECT_LT(Rms(Render(4410).Left), Silence);
}

TEST_F(SynthPortTest, AProgramChangeChangesTheSound)
{
    const std::vector<float> piano = Note();
    const std::vector<float> pianoAgain = Note();
    EXPECT_GT(vendrel::Correlation(piano, pianoAgain), 0.99) << "the same program sounds the same";

    Port.SetPatch(0, 19, 0);   // church organ
    const std::vector<float> organ = Note();
    EXPECT_GT(Rms(organ), Audible);
    EXPECT_LT(vendrel::Correlation(piano, organ), 0.5);
}

TEST(SynthPortLoadTest, AMissingSoundFontMakesTheOpenFail)
{
    auto synth = std::make_shared<SynthDevice>(SynthDeviceOptions(SynthAudio::Offline, {"/nonexistent/gm.sf2"}));
    vendrel::ScopedMidiDevices devices({synth});
    vendrel::MidiDeviceLogHook previous = vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    TMidiOutputPort port;
    try {
        port.SetActive(true);
        ADD_FAILURE() << "opened without a SoundFont";
    } catch (const EMidiOutputPort& e) {
        EXPECT_EQ(e.Message(), "Unable to open port");
    }
    EXPECT_FALSE(port.Active());
    EXPECT_EQ(OpenDevices(), nullptr);
    vendrel::SetMidiDeviceLogHook(std::move(previous));
}

} // namespace
