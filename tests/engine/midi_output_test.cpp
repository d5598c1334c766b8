// Output ports on the recording device: shared devices, note counts, controller
// and program records, and what opening, failing and closing send.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cmpMidiOutput.h"
#include "support/RecordingDevice.h"

using namespace vendrel;

namespace {

using vendrel::FailingDevice;
using vendrel::RecordingDevice;
using Kind = RecordingDevice::Kind;

// Value initialisation clears the fields not set here, so no test sends leftover data. Messages
// with a single data byte leave data2 at 0.
TEventData Message(uint8_t status, uint8_t data1, uint8_t data2 = 0)
{
    TEventData e{};
    e.Status = status;
    e.Data1 = data1;
    e.Data2 = data2;
    return e;
}

// Live entries of OpenDevices.
int LiveDevices()
{
    // The list is null while no device is open, and it may hold null entries, so neither its
    // presence nor its length gives the number of live devices.
    int n = 0;
    if (const auto* list = OpenDevices())
        for (const TPhysicalOutputPort* d : *list)
            n += d != nullptr;
    return n;
}

// Gives the message of the Exception thrown by fn, or an empty string if nothing is thrown, so a
// comparison with the expected text also fails when the error does not come. Exceptions of other
// types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

// The order of the members matters, since they are initialised as declared: the recorders exist
// before Devices takes them, and Log before the hook that appends to it. The destructor puts the
// previous hook back while Log is still alive.
class MidiOutputTest : public ::testing::Test {
protected:
    // Runs after the test's local ports are destroyed, so it also checks that a port left active
    // gave up its device in its destructor.
    void TearDown() override { EXPECT_EQ(OpenDevices(), nullptr) << "a test left a device open"; }

    std::shared_ptr<RecordingDevice> Recorder = std::make_shared<RecordingDevice>("Recorder");
    std::shared_ptr<RecordingDevice> Second = std::make_shared<RecordingDevice>("Second");
    // The position in this list is the port number used throughout: 0 is Recorder, 1 is Second and
    // 2 is the device that refuses to open.
    vendrel::ScopedMidiDevices Devices{{Recorder, Second, std::make_shared<FailingDevice>()}};
    std::vector<std::string> Log;
    vendrel::MidiDeviceLogHook PreviousLog =
        vendrel::SetMidiDeviceLogHook([this](const std::string& l) { Log.push_back(l); });
    ~MidiOutputTest() override { vendrel::SetMidiDeviceLogHook(std::move(PreviousLog)); }
};

TEST_F(MidiOutputTest, PortsOfOneDeviceShareOneOpenUntilTheLastLeaves)
{
    TMidiOutputPort first, second;
    first.SetActive(true);
    second.SetActive(true);
    EXPECT_EQ(Recorder->Count(Kind::Open), 1);
    EXPECT_EQ(first.Device(), second.Device());
    EXPECT_EQ(first.ClientIndex(), 0);
    EXPECT_EQ(second.ClientIndex(), 1);
    EXPECT_EQ(LiveDevices(), 1);
    EXPECT_NE(first.Output(), nullptr);
    EXPECT_EQ(first.Output(), second.Output());

    first.SetActive(false);
    EXPECT_EQ(Recorder->OpenConnections(), 1);
    EXPECT_EQ(first.Output(), nullptr);
    EXPECT_TRUE(second.Active());

    second.SetActive(false);
    EXPECT_EQ(Recorder->OpenConnections(), 0);
    // The count covers the whole test, so the first port to leave caused no reset; only the last
    // one did.
    EXPECT_EQ(Recorder->Count(Kind::Reset), 1) << "reset before the close";
    EXPECT_EQ(OpenDevices(), nullptr) << "the list goes with its last device";
}

// Port a frees slot 0 and c takes it, while b stays in slot 1 throughout. When b leaves last, slot
// 0 is already empty, so closing has to depend on all slots being free and not on a particular
// one.
TEST_F(MidiOutputTest, AFreedSlotIsTakenByTheNextPortAndTheLastPortInAnySlotCloses)
{
    TMidiOutputPort a, b, c;
    a.SetActive(true);
    b.SetActive(true);
    a.SetActive(false);
    c.SetActive(true);
    EXPECT_EQ(c.ClientIndex(), 0);
    c.SetActive(false);
    b.SetActive(false);   // the last port, in slot 1
    EXPECT_EQ(Recorder->OpenConnections(), 0);
    EXPECT_EQ(Recorder->Count(Kind::Open), 1);
}

TEST_F(MidiOutputTest, AFailedOpenLeavesThePortInactiveAndNoDeviceBehind)
{
    // Number 3 is one past the last installed device and -2 is below the valid range. Both must
    // fail with the same message as a device that exists but refuses.
    for (int32_t portId : {2, 3, -2}) {   // the failing device, and numbers with no device
        TMidiOutputPort port;
        port.SetPortId(portId);
        EXPECT_EQ(ErrorOf([&] { port.SetActive(true); }), "Unable to open port") << portId;
        EXPECT_FALSE(port.Active());
        EXPECT_EQ(LiveDevices(), 0);
        port.OutputEvent(Message(0x90, 60, 100));   // nothing to send through: nothing happens
    }
    // Three attempts give three log lines, so sending through the inactive port logs nothing. The
    // refusing device is tried first, which puts its reason in Log[0].
    EXPECT_EQ(Log.size(), 3u) << "each reason once";
    EXPECT_NE(Log[0].find("the test says no"), std::string::npos) << Log[0];
}

TEST_F(MidiOutputTest, TheDefaultMeansDeviceZero)
{
    TMidiOutputPort port;
    port.SetPortId(vendrel::DefaultMidiOutput);
    port.SetActive(true);
    EXPECT_EQ(Recorder->OpenConnections(), 1);
}

// Note-offs come out by channel and then key, not in the order struck: 9F 7F is sent before 90 00,
// but 80 00 is released first. A count stops at 0, so a lone note-off cannot cancel a later note,
// and a key struck twice stands at 2 and needs two releases.
TEST_F(MidiOutputTest, NoteCountsDecideWhatAllNotesOffSends)
{
    struct Case {
        const char* Name;
        std::vector<TEventData> Sent;
        const char* AllNotesOff;   // what AllNotesOff then sends
    };
    const std::vector<Case> cases = {
        {"a key struck twice gets two note-offs", {Message(0x90, 60, 100), Message(0x90, 60, 100)}, "80 3C 00, 80 3C 00"},
        {"velocity 0 ends the note", {Message(0x90, 60, 100), Message(0x90, 60, 0)}, ""},
        {"a note-off ends the note", {Message(0x95, 61, 80), Message(0x85, 61, 64)}, ""},
        {"a note-off alone counts nothing", {Message(0x80, 60, 0), Message(0x90, 62, 0)}, ""},
        {"channels and keys apart", {Message(0x9F, 127, 1), Message(0x90, 0, 1)}, "80 00 00, 8F 7F 00"},
        {"the sustain pedal is released after the notes",
         {Message(0xB0, 64, 127), Message(0x90, 60, 100)},
         "80 3C 00, B0 40 00"},
        {"a pedal already up is left alone", {Message(0xB2, 64, 0), Message(0xB2, 64, 0)}, ""},
    };
    for (const Case& c : cases) {
        TMidiOutputPort port;
        port.SetActive(true);
        for (const TEventData& e : c.Sent)
            port.OutputEvent(e);
        // Leaves out the messages of the case itself, so the text holds only what AllNotesOff
        // adds.
        Recorder->Clear();
        port.AllNotesOff();
        EXPECT_EQ(Recorder->Text(), c.AllNotesOff) << c.Name;
        // AllNotesOff must also bring the counts back to 0; otherwise the next call, or the
        // deactivation, would send the same note-offs again.
        for (int ch = 0; ch < 16; ++ch)
            for (int key = 0; key < 128; ++key)
                ASSERT_EQ(port.NoteCount(ch, key), 0) << c.Name;
        // This is the only port on the device, so the device closes here and is opened anew for
        // the next case.
        port.SetActive(false);
    }
}

TEST_F(MidiOutputTest, NoteCountsArePerPortWhileRecordsArePerDevice)
{
    TMidiOutputPort melody, bass;
    melody.SetActive(true);
    bass.SetActive(true);
    melody.OutputEvent(Message(0x90, 72, 90));
    bass.OutputEvent(Message(0x91, 36, 90));
    bass.OutputEvent(Message(0xC1, 33));
    Recorder->Clear();

    // The melody's key 72 sounds on the same device, but the bass did not count it and so leaves
    // it alone.
    bass.AllNotesOff();
    EXPECT_EQ(Recorder->Text(), "81 24 00") << "only the bass's own note";
    // The arguments are bank, program and channel. The bass sent program 33 on channel 1, and
    // since the record belongs to the device, the melody's port finds it there and sends nothing.
    melody.SetPatch(0, 33, 1);
    EXPECT_EQ(Recorder->Text(), "81 24 00") << "the device already has program 33 on channel 1";
    EXPECT_EQ(melody.NoteCount(0, 72), 1);
}

TEST_F(MidiOutputTest, APortCountsNotesOnlyOnTheChannelsItIsGiven)
{
    // Channels 3 and 5: their notes are counted and ended; a note on channel 4 is
    // sent but not counted. A change while active waits for the next activation.
    TMidiOutputPort port;
    // One bit per channel, counted from 0: bits 3 and 5 here.
    port.SetNoteChannels(1u << 3 | 1u << 5);
    port.SetActive(true);
    port.OutputEvent(Message(0x93, 60, 100));
    port.OutputEvent(Message(0x95, 61, 100));
    port.OutputEvent(Message(0x94, 62, 100));
    EXPECT_EQ(Recorder->Text(), "93 3C 64, 95 3D 64, 94 3E 64");
    EXPECT_EQ(port.NoteCount(3, 60), 1);
    EXPECT_EQ(port.NoteCount(5, 61), 1);
    EXPECT_EQ(port.NoteCount(4, 62), 0);
    // If the new mask took effect at once, the deactivation below might miss the notes counted on
    // channels 3 and 5 and leave them sounding. The note on channel 4 gets no note-off, because it
    // was never counted.
    port.SetNoteChannels(1u << 4);
    Recorder->Clear();
    port.SetActive(false);
    EXPECT_EQ(Recorder->Text(), "83 3C 00, 85 3D 00");

    // Now the mask with bit 4 applies, and the roles are reversed: channel 4 is counted, channel 3
    // merely sent.
    port.SetActive(true);
    port.OutputEvent(Message(0x94, 62, 100));
    port.OutputEvent(Message(0x93, 60, 100));
    EXPECT_EQ(port.NoteCount(4, 62), 1);
    EXPECT_EQ(port.NoteCount(3, 60), 0);
    Recorder->Clear();
    port.SetActive(false);
    EXPECT_EQ(Recorder->Text(), "84 3E 00");
}

TEST_F(MidiOutputTest, ManyPortsShareTheDeviceAndLeaveItInAnyOrder)
{
    // Slots are taken first-free, ports leave from the front, the back and the
    // middle, and the device closes (once) with the last of them.
    std::vector<std::unique_ptr<TMidiOutputPort>> ports;
    for (int i = 0; i < 1000; ++i) {
        ports.push_back(std::make_unique<TMidiOutputPort>());
        ports.back()->SetNoteChannels(1u << (i % 16));
        ports.back()->SetActive(true);
        // No port leaves during this loop, so the first free slot is the next one and the index
        // equals i.
        ASSERT_EQ(ports.back()->ClientIndex(), i);
    }
    ports[0]->SetActive(false);
    ports[999]->SetActive(false);
    ports[500]->SetActive(false);
    TMidiOutputPort late;
    late.SetActive(true);
    EXPECT_EQ(late.ClientIndex(), 0) << "the first free slot";
    late.SetActive(false);
    // The three ports already inactive are switched off a second time, which must change nothing:
    // the device still closes exactly once.
    for (auto& port : ports)
        port->SetActive(false);
    EXPECT_EQ(Recorder->Count(Kind::Open), 1);
    EXPECT_EQ(Recorder->Count(Kind::Close), 1);
    EXPECT_EQ(LiveDevices(), 0);
}

// A reset compares the device's records with the defaults. Volume 80 returns to 100 (64) and
// controller 91 (5B) goes from 40 to 0, while controller 10 already stands at its default of 64
// and needs no message. The reset updates the records, so a second one finds nothing to send.
TEST_F(MidiOutputTest, ResetControllersSendsChangedControllersOnce)
{
    TMidiOutputPort port;
    port.SetActive(true);
    port.OutputEvent(Message(0xB3, 7, 80));
    port.OutputEvent(Message(0xB3, 10, 64));   // already the default, yet recorded as sent
    port.OutputEvent(Message(0xB9, 91, 40));
    Recorder->Clear();
    port.ResetControllers();
    EXPECT_EQ(Recorder->Text(), "B3 07 64, B9 5B 00") << "a General MIDI reset: volume 100, no reverb send";
    Recorder->Clear();
    port.ResetControllers();
    EXPECT_EQ(Recorder->Text(), "");
}

TEST_F(MidiOutputTest, SetPatchSendsOnlyChanges)
{
    TMidiOutputPort port;
    // This must not leave a program on record: the same call after activation would then find
    // nothing changed and send nothing.
    port.SetPatch(0, 5, 2);   // inactive: nothing
    port.SetActive(true);
    port.SetPatch(0, 5, 2);
    port.SetPatch(7, 5, 2);   // the bank changes nothing
    // A freshly opened device is taken to have program 0 on its channels, so asking for it sends
    // nothing.
    port.SetPatch(0, 0, 3);   // channel 3 has program 0 already
    port.SetPatch(0, 5, 16);  // no such channel
    port.SetPatch(0, 200, 4); // no such program
    EXPECT_EQ(Recorder->Text(), "C2 05");
}

TEST_F(MidiOutputTest, OnlyChannelMessagesWithValidDataBytesAreSent)
{
    // Two layers are checked: the first text shows that only two of these messages reached the
    // device, and the calls at the end show that the dropped ones left no trace in the port's own
    // bookkeeping.
    TMidiOutputPort port;
    port.SetActive(true);
    TEventData meta{};
    meta.Status = 0xFF;
    meta.ExtData = nullptr;
    port.OutputEvent(meta);
    port.OutputEvent(Message(0xF0, 0x43, 0x10));
    // 3C lies below 80, where status bytes begin.
    port.OutputEvent(Message(0x3C, 0x40));       // no status byte
    // First data byte of 128 and more: outside every table, dropped whole.
    port.OutputEvent(Message(0x90, 200, 100));
    port.OutputEvent(Message(0x80, 255, 0));
    port.OutputEvent(Message(0xB0, 128, 5));
    port.OutputEvent(Message(0xC0, 130));
    // Second data byte of 128 and more where the status uses one: dropped, not counted.
    port.OutputEvent(Message(0x90, 60, 128));
    port.OutputEvent(Message(0xB0, 7, 200));
    port.OutputEvent(Message(0xE0, 0, 0x80));
    port.OutputEvent(Message(0xA0, 60, 255));
    // Program change and channel pressure use one data byte: the second is not looked at.
    port.OutputEvent(Message(0xC1, 5, 200));
    port.OutputEvent(Message(0xE0, 0, 64));      // pitch bend: sent, no bookkeeping
    EXPECT_EQ(Recorder->Text(), "C1 05, E0 00 40");
    EXPECT_EQ(port.NoteCount(0, 60), 0);
    Recorder->Clear();
    // Had the volume of 200 been recorded, this would send 100 to restore it; had a dropped note
    // been counted, AllNotesOff would send its note-off.
    port.ResetControllers();
    port.AllNotesOff();
    EXPECT_EQ(Recorder->Text(), "") << "the dropped controller changed no record";
}

// The order is notes first, then the sustain pedal, then the other changed controllers (modulation
// back to 0), and after these the device's reset and close. Anything sent after the close would
// have no open connection to go through.
TEST_F(MidiOutputTest, DeactivationSilencesResetsAndCloses)
{
    TMidiOutputPort port;
    port.SetActive(true);
    port.OutputEvent(Message(0x90, 60, 100));
    port.OutputEvent(Message(0xB0, 64, 127));
    port.OutputEvent(Message(0xB0, 1, 30));
    Recorder->Clear();
    port.SetActive(false);
    EXPECT_EQ(Recorder->Text(), "80 3C 00, B0 40 00, B0 01 00");
    const auto entries = Recorder->Entries();
    // Without this guard, size() - 2 would wrap round on a shorter list, since the size is
    // unsigned.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2].What, Kind::Reset);
    EXPECT_EQ(entries.back().What, Kind::Close);
}

TEST_F(MidiOutputTest, ChangingPortIdMovesAnActivePort)
{
    TMidiOutputPort port;
    port.SetPortId(0);   // the same value: nothing
    port.SetActive(true);
    port.OutputEvent(Message(0x90, 60, 100));
    // On an active port the change is a full deactivation on the old device followed by an
    // activation on the new one. The sounding note has to end before the move, because afterwards
    // its note-off would go to the wrong device.
    port.SetPortId(1);
    EXPECT_EQ(Recorder->OpenConnections(), 0);
    EXPECT_EQ(Recorder->Text(), "90 3C 64, 80 3C 00") << "its note was ended on the old device";
    EXPECT_EQ(Second->OpenConnections(), 1);
    EXPECT_EQ(port.PortId(), 1);

    TMidiOutputPort idle;
    idle.SetPortId(1);   // inactive: stays inactive
    EXPECT_FALSE(idle.Active());
}

TEST_F(MidiOutputTest, AnUnpluggedDeviceDropsSendsAndFailsTheNextOpen)
{
    TMidiOutputPort port;
    port.SetActive(true);
    Recorder->Unplug();
    port.OutputEvent(Message(0x90, 60, 100));
    // The note-off and the resets of a deactivation find no device to take them either, so this
    // has to finish quietly and leave the port ready for another attempt.
    port.SetActive(false);
    EXPECT_EQ(Recorder->Text(), "");
    // An unplugged device fails with the same error as one that refuses to open, and the port can
    // still be activated after the replug.
    EXPECT_EQ(ErrorOf([&] { port.SetActive(true); }), "Unable to open port");
    Recorder->Replug();
    port.SetActive(true);
    EXPECT_TRUE(port.Active());
}

// Ports learn of the closing without a SetActive call of their own: both report inactive, and the
// count of the note still sounding is 0. The ports are destroyed afterwards and must not close
// their devices again.
TEST_F(MidiOutputTest, CloseAllLeavesThePortsInactive)
{
    TMidiOutputPort a, b;
    a.SetActive(true);
    b.SetPortId(1);
    b.SetActive(true);
    a.OutputEvent(Message(0x90, 60, 100));
    TPhysicalOutputPort::CloseAll();
    EXPECT_FALSE(a.Active());
    EXPECT_FALSE(b.Active());
    EXPECT_EQ(a.NoteCount(0, 60), 0);
    EXPECT_EQ(Recorder->OpenConnections() + Second->OpenConnections(), 0);
}

} // namespace
