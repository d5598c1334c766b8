// An output port on the built-in synthesizer, heard by rendering it offline.

#include <gtest/gtest.h>

#include <memory>

#include "SongFixture.h"
#include "engine/cmpMidiOutput.h"
#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/SynthDevice.h"
#include "support/AudioProbe.h"
#include "support/SteppedTimer.h"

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

// A song played by a player on the stepped timer into the offline synthesizer,
// whose frame 0 is the moment playing starts.
class SynthPlayerTest : public SynthPortTest {
protected:
    void Play(const testmidi::Bytes& bytes)
    {
        Song = std::make_unique<enginetest::LoadedSong>(bytes);
        Outputs.DefaultOutputPort = 0;
        Outputs.SetMidiData(&Song->Data);
        Outputs.SetActive(true);
        Player.SetTrackOutputs(&Outputs);
        Synth->SetOfflineClock(Timer.GetTimeNs());
        Synth->Synth()->RecordApplied(256);
        Player.SetPlay(true);
    }
    void TearDown() override
    {
        Player.Stop();
        Outputs.SetActive(false);
    }
    // The frames the note-ons took effect at, in order.
    std::vector<uint64_t> NoteOnFrames() const
    {
        std::vector<uint64_t> frames;
        for (const auto& a : Synth->Synth()->Applied())
            if ((a.Message & 0xF0) == 0x90 && (a.Message >> 16 & 0x7F) > 0)
                frames.push_back(a.Frame);
        return frames;
    }

    std::unique_ptr<enginetest::LoadedSong> Song;
    TTrackOutputs Outputs;
    vendrel::SteppedTimer Timer;
    TMidiPlayer Player{&Timer};
};

TEST_F(SynthPlayerTest, TwoNotesSentInOneLateStepStartAtTheirOwnSamples)
{
    // At 500 ms a quarter and 500 ticks a quarter, notes at 1 ms and 9 ms. The first
    // step comes 12 ms late and sends both; each still starts at the first block at
    // or after its own moment: frames 44.1 and 396.9, so blocks 64 and 448.
    testmidi::Track t;
    t.NoteOn(1, 0, 60, 100).NoteOn(8, 0, 64, 100).NoteOff(200, 0, 60).NoteOff(0, 0, 64).End();
    Play(testmidi::Smf(1, 500, {t}));
    Timer.Step(12);
    Render(4096);
    EXPECT_EQ(NoteOnFrames(), (std::vector<uint64_t>{64, 448}));
}

TEST_F(SynthPlayerTest, ASeekWithSostenutoHeldLeavesNoVoiceSounding)
{
    // An organ chord caught by the sostenuto pedal, then its keys released: only the
    // pedal holds it. A seek elsewhere must release the pedal as well.
    testmidi::Track t;
    t.Program(0, 0, 19).NoteOn(0, 0, 60, 100).NoteOn(0, 0, 64, 100).Control(10, 0, 66, 127);
    t.NoteOff(10, 0, 60).NoteOff(0, 0, 64).NoteOn(5000, 0, 67, 100).NoteOff(100, 0, 67).End();
    Play(testmidi::Smf(1, 500, {t}));
    for (int i = 0; i < 50; ++i) {
        Timer.Step(4);
        Render(176);
    }
    ASSERT_GT(Synth->Synth()->ActiveVoices(), 0) << "the pedal holds the chord";
    Player.SetPosition(3000);
    Render(3 * OneSecond);   // the organ's release
    EXPECT_EQ(Synth->Synth()->ActiveVoices(), 0);
    EXPECT_LT(Rms(Render(4410).Left), Silence);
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
