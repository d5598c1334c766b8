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

using namespace vendrel;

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
        Synth->SetOfflineClock(Timer.NowNs());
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

// What the synthesizer's channel 0 holds: the controllers a note's level and sound
// hear (volume, pan, expression, reverb and chorus send) and its pitch bend.
std::vector<int> LevelAndPitch(vendrel::Synthesizer& synth)
{
    return {synth.ControllerValue(0, 7), synth.ControllerValue(0, 10), synth.ControllerValue(0, 11),
            synth.ControllerValue(0, 91), synth.ControllerValue(0, 93), synth.PitchBendValue(0)};
}

TEST_F(SynthPlayerTest, PausingKeepsTheFadingNotesPitchAndLevelUntilTheyHaveFaded)
{
    // A bent, quieter note held by the sustain pedal when the window pauses (the
    // player stops, the ports close): its release must not jump in level or pitch.
    testmidi::Track t;
    t.Control(0, 0, 7, 60).Control(0, 0, 11, 90).Control(0, 0, 91, 30).Event(0, {0xE0, 0x00, 0x30});
    t.Control(0, 0, 64, 127).NoteOn(10, 0, 60, 110).NoteOff(100, 0, 60).NoteOn(5000, 0, 62, 100).End(100);
    Play(testmidi::Smf(1, 500, {t}));
    for (int i = 0; i < 100; ++i) {
        Timer.Step(4);
        Render(176);
    }
    vendrel::Synthesizer& synth = *Synth->Synth();
    const std::vector<int> song = {60, 64, 90, 30, 0, 0x30 << 7};
    ASSERT_EQ(LevelAndPitch(synth), song);
    ASSERT_GT(synth.ActiveVoices(), 0) << "the pedal holds the note";

    Port.SetActive(false);   // the fixture's own port, so the pause closes the device
    Player.Stop();
    Outputs.SetActive(false);
    int fadingBlocks = 0;
    for (int block = 0; block < 10 * 44100 / 64 && synth.ActiveVoices() > 0; ++block) {
        EXPECT_EQ(LevelAndPitch(synth), song) << "block " << block << " of the fading tail";
        Render(64);
        ++fadingBlocks;
    }
    EXPECT_GT(fadingBlocks, 10) << "the note's release sounded on after the pause";
    EXPECT_EQ(synth.ActiveVoices(), 0) << "and faded";
    Render(64);
    EXPECT_EQ(LevelAndPitch(synth), (std::vector<int>{100, 64, 127, 0, 0, 8192})) << "then the reset";
}

TEST_F(SynthPlayerTest, ALoopBackLeavesTheDeviceAsAStartDoes)
{
    // The loop (0 to 1000 ms) sets volume, pan, reverb send and bend at 500 ms; back
    // at its start the device must hold what it holds when the song starts there.
    testmidi::Track t;
    t.NoteOn(0, 0, 60, 90).NoteOff(100, 0, 60).Control(400, 0, 7, 80).Control(0, 0, 10, 20);
    t.Control(0, 0, 91, 30).Control(0, 0, 93, 10).Event(0, {0xE0, 0x00, 0x50}).NoteOn(100, 0, 64, 90);
    t.NoteOff(100, 0, 64).NoteOn(1500, 0, 67, 90).NoteOff(100, 0, 67).End();
    Player.SetLoop(0, 1000);
    Play(testmidi::Smf(1, 500, {t}));
    vendrel::Synthesizer& synth = *Synth->Synth();
    Timer.Step(4);
    Render(176);
    const std::vector<int> atStart = LevelAndPitch(synth);
    EXPECT_EQ(atStart, (std::vector<int>{100, 64, 127, 0, 0, 8192})) << "a General MIDI reset's state";
    while (Player.LoopCount() == 0 && Timer.Running()) {
        Timer.Step(4);
        Render(176);
    }
    ASSERT_EQ(Player.LoopCount(), 1u);
    Render(176);   // the chase's messages take effect
    EXPECT_EQ(LevelAndPitch(synth), atStart);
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
