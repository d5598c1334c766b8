// Track outputs over a song built in code, on the recording device.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SongFixture.h"
#include "engine/cmpTrackOutputs.h"
#include "support/RecordingDevice.h"

using namespace vendrel;

namespace {

using testmidi::Smf;
using testmidi::Track;
using vendrel::RecordingDevice;
using Kind = RecordingDevice::Kind;

// Track i plays the single note 60 + i on channel i, from tick 0 to tick 96, which is one quarter
// at this division. A recorded message therefore shows which track it came from: track 2 gives
// status 92 and key 62. The index is used as the channel, so count must stay at 16 or below.
testmidi::Bytes SongOfTracks(int count)
{
    std::vector<Track> tracks;
    for (int i = 0; i < count; ++i) {
        Track t;
        t.NoteOn(0, i, 60 + i, 100).NoteOff(96, i, 60 + i).End();
        tracks.push_back(t);
    }
    return Smf(1, 96, tracks);
}

TEventData Message(uint8_t status, uint8_t data1, uint8_t data2 = 0)
{
    // The braces value-initialize the event, so no field the port may read is left indeterminate.
    TEventData e{};
    e.Status = status;
    e.Data1 = data1;
    e.Data2 = data2;
    return e;
}

// Runs fn and returns the text of the Exception it throws, or "" when it returns normally, so
// comparing with a message also fails if nothing was thrown. Exceptions of unrelated types pass
// through to the test framework.
std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

class TrackOutputsTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are destroyed. Several tests end with their outputs
    // still active, so this also checks that destroying a TTrackOutputs closes its ports.
    void TearDown() override { EXPECT_EQ(OpenDevices(), nullptr) << "a test left a device open"; }

    std::shared_ptr<RecordingDevice> Recorder = std::make_shared<RecordingDevice>("Recorder");
    std::shared_ptr<RecordingDevice> Other = std::make_shared<RecordingDevice>("Other");
    // The position in this list is the port id the tests use: 0 is Recorder, 1 is Other, 2 is the
    // device that fails to open. Reordering it changes what DefaultOutputPort selects.
    vendrel::ScopedMidiDevices Devices{{Recorder, Other, std::make_shared<vendrel::FailingDevice>()}};
    // Silences the device log for one test. The hook is global, so the previous one is kept here
    // and the destructor puts it back; otherwise it would stay replaced for later tests.
    vendrel::MidiDeviceLogHook PreviousLog = vendrel::SetMidiDeviceLogHook([](const std::string&) {});
    ~TrackOutputsTest() override { vendrel::SetMidiDeviceLogHook(std::move(PreviousLog)); }
};

TEST_F(TrackOutputsTest, ActivationGivesEveryTrackAnActivePortOnOneOpenDevice)
{
    enginetest::LoadedSong song(SongOfTracks(5));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    EXPECT_EQ(outputs.Count(), 0) << "nothing before activation";
    outputs.SetActive(true);

    ASSERT_EQ(outputs.Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        TTrackOutput* output = outputs.Items(i);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->Track, song.Data.GetTrack(i));
        EXPECT_EQ(output->EventIndex, 0);
        EXPECT_TRUE(output->OutputPort->Active());
        EXPECT_EQ(output->OutputPort->PortId(), 0);
    }
    EXPECT_EQ(outputs.Items(5), nullptr);
    EXPECT_EQ(outputs.Items(-1), nullptr);
    // Five active ports, yet one Open: ports on the same device share its connection, which goes
    // when the last of them is deactivated.
    EXPECT_EQ(Recorder->Count(Kind::Open), 1);

    outputs.SetActive(false);
    EXPECT_EQ(outputs.Count(), 0);
    EXPECT_EQ(Recorder->OpenConnections(), 0);
}

TEST_F(TrackOutputsTest, DeactivationEndsExactlyTheNotesEachTrackLeftSounding)
{
    enginetest::LoadedSong song(SongOfTracks(3));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);
    outputs.Items(0)->OutputPort->OutputEvent(Message(0x90, 60, 100));
    outputs.Items(2)->OutputPort->OutputEvent(Message(0x92, 67, 100));
    // The same key is struck twice, so the port has to count strikes and not just remember that
    // the key is down; two note-offs are expected for it.
    outputs.Items(2)->OutputPort->OutputEvent(Message(0x92, 67, 100));
    outputs.Items(1)->OutputPort->OutputEvent(Message(0x91, 64, 100));
    outputs.Items(1)->OutputPort->OutputEvent(Message(0x81, 64, 0));
    // Drops the open and the notes recorded so far, so that the text below holds only what
    // deactivation sends.
    Recorder->Clear();

    outputs.SetActive(false);
    // Key 60 on channel 0 is 80 3C 00 and key 67 on channel 2 is 82 43 00, twice. Track 1 ended
    // its own note, so nothing goes out for channel 1.
    EXPECT_EQ(Recorder->Text(), "80 3C 00, 82 43 00, 82 43 00");
    EXPECT_EQ(Recorder->Count(Kind::Close), 1);
}

TEST_F(TrackOutputsTest, EachPortCountsNotesOnItsTracksChannels)
{
    // Track i plays on channel i; a tempo track plays no notes.
    Track tempo;
    // The controller on channel 7 must not set a bit; only note events count.
    tempo.Tempo(0, 500000).Control(0, 7, 7, 100).End();
    Track two;
    // Channel 9 has nothing but a note-off, and that is enough. The expected mask is bit 2 plus
    // bit 9, 4 + 512 = 516.
    two.NoteOn(0, 2, 60, 100).NoteOff(10, 9, 36).End();
    enginetest::LoadedSong song(Smf(1, 96, {tempo, two}));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);
    EXPECT_EQ(outputs.Items(0)->OutputPort->NoteChannels(), 0);
    EXPECT_EQ(outputs.Items(1)->OutputPort->NoteChannels(), 1u << 2 | 1u << 9);
    outputs.SetActive(false);
}

TEST_F(TrackOutputsTest, AnotherSongWhileActiveRebuildsTheOutputs)
{
    enginetest::LoadedSong first(SongOfTracks(2));
    enginetest::LoadedSong second(SongOfTracks(4), "second.mid");
    TTrackOutputs outputs;
    outputs.SetMidiData(&first.Data);
    outputs.SetActive(true);
    // A mark on the old output: reading 0 after the change of song shows that the position did not
    // carry over.
    outputs.Items(0)->EventIndex = 7;

    outputs.SetMidiData(&second.Data);
    EXPECT_TRUE(outputs.Active());
    ASSERT_EQ(outputs.Count(), 4);
    EXPECT_EQ(outputs.Items(3)->Track, second.Data.GetTrack(3));
    EXPECT_EQ(outputs.Items(0)->EventIndex, 0);

    outputs.SetMidiData(nullptr);
    EXPECT_EQ(outputs.Count(), 0) << "no song, no outputs";
    EXPECT_TRUE(outputs.Active());
}

TEST_F(TrackOutputsTest, DefaultOutputPortCountsOnlyAtActivation)
{
    enginetest::LoadedSong song(SongOfTracks(2));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);
    // The setting is read while outputs are being made, so the running ones stay on port 0 until
    // they are switched off and on again.
    outputs.DefaultOutputPort = 1;
    EXPECT_EQ(outputs.Items(0)->OutputPort->PortId(), 0);
    EXPECT_EQ(Other->OpenConnections(), 0);

    outputs.SetActive(false);
    outputs.SetActive(true);
    EXPECT_EQ(outputs.Items(1)->OutputPort->PortId(), 1);
    EXPECT_EQ(Other->OpenConnections(), 1);
    EXPECT_EQ(Recorder->OpenConnections(), 0);
}

TEST_F(TrackOutputsTest, SendPatchesSendsOnlyWhatTheDeviceLacks)
{
    Track metaOnly;
    metaOnly.Meta(0, 0x03, "Title").End();
    Track guitar;
    guitar.Program(0, 0, 24).NoteOn(0, 0, 52, 90).NoteOff(96, 0, 52).End();
    enginetest::LoadedSong song(Smf(1, 96, {metaOnly, guitar}));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);

    outputs.SendPatches();
    EXPECT_EQ(Recorder->Text(), "C0 18") << "track 0 asks for program 0, which the device has";
    Recorder->Clear();
    outputs.SendPatches();
    // The first call left channel 0 at program 24 (hex 18). Track 0 now asks for 0, which is a
    // change, and track 1 then asks for 24, which is another. The later track wins on a shared
    // channel.
    EXPECT_EQ(Recorder->Text(), "C0 00, C0 18") << "both tracks name channel 0: each change goes out";
    outputs.SetActive(false);
}

TEST_F(TrackOutputsTest, AFailingPortStopsActivationButLeavesItsOutput)
{
    enginetest::LoadedSong song(SongOfTracks(3));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.DefaultOutputPort = 2;   // the failing device
    EXPECT_EQ(ErrorOf([&] { outputs.SetActive(true); }), "Unable to open port");
    // The exception leaves the outputs active, so the caller must still deactivate them before
    // trying another port.
    EXPECT_TRUE(outputs.Active());
    ASSERT_EQ(outputs.Count(), 1) << "no outputs for the tracks after the failing one";
    EXPECT_FALSE(outputs.Items(0)->OutputPort->Active());
    outputs.Items(0)->OutputPort->OutputEvent(Message(0x90, 60, 100));   // does nothing
    // These calls must pass over the port that never opened, without throwing.
    outputs.AllNotesOff();
    outputs.ResetControllers();
    outputs.SendPatches();

    outputs.SetActive(false);
    EXPECT_EQ(outputs.Count(), 0);
    outputs.DefaultOutputPort = 0;
    outputs.SetActive(true);
    EXPECT_EQ(outputs.Count(), 3);
}

TEST_F(TrackOutputsTest, BulkOperationsReachEveryPortInOrder)
{
    enginetest::LoadedSong song(SongOfTracks(2));
    TTrackOutputs outputs;
    outputs.SetMidiData(&song.Data);
    outputs.SetActive(true);
    outputs.Items(0)->OutputPort->OutputEvent(Message(0x90, 60, 100));
    outputs.Items(1)->OutputPort->OutputEvent(Message(0x91, 61, 100));
    outputs.Items(1)->OutputPort->OutputEvent(Message(0xB1, 7, 127));
    outputs.Items(0)->EventIndex = 3;
    outputs.Items(1)->EventIndex = 5;
    Recorder->Clear();

    outputs.AllNotesOff();
    outputs.ResetControllers();
    outputs.ResetIndexes();
    // Both notes end first, in track order. Then only channel 1 gets a controller message, its
    // volume going from 127 back to 100 (hex 64); track 0 changed no controller, so none is sent
    // for it.
    EXPECT_EQ(Recorder->Text(), "80 3C 00, 81 3D 00, B1 07 64");
    EXPECT_EQ(outputs.Items(0)->EventIndex, 0);
    EXPECT_EQ(outputs.Items(1)->EventIndex, 0);
}

} // namespace
