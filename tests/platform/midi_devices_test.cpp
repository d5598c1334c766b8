// The device list and the connections it opens, with fake devices.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/MidiDevices.h"
#include "support/RecordingDevice.h"

namespace vendrel {
namespace {

// Keeps the log lines of failed opens instead of printing them.
class LogRecorder {
public:
    // Lines is declared before FPrevious, so the vector already exists when FPrevious's
    // initializer installs the hook that appends to it. The hook captures this, so the recorder
    // has to stay at one address until the destructor puts the previous hook back.
    LogRecorder() : FPrevious(SetMidiDeviceLogHook([this](const std::string& l) { Lines.push_back(l); })) {}
    ~LogRecorder() { SetMidiDeviceLogHook(std::move(FPrevious)); }
    std::vector<std::string> Lines;

private:
    MidiDeviceLogHook FPrevious;
};

// Each test starts with two installed devices: Recorder is number 0 and Failing is number 1.
// Member order matters here, because Devices is built from the two pointers above it, and Log goes
// first at teardown.
class MidiDevicesTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingDevice> Recorder = std::make_shared<RecordingDevice>("Recorder");
    std::shared_ptr<FailingDevice> Failing = std::make_shared<FailingDevice>("Broken synth", "it is on fire");
    ScopedMidiDevices Devices{{Recorder, Failing}};
    LogRecorder Log;
};

TEST_F(MidiDevicesTest, ListsTheInstalledDevicesWithTheDefaultAsDeviceZero)
{
    EXPECT_EQ(MidiOutputCount(), 2);
    EXPECT_EQ(MidiOutputName(1), "Broken synth");
    EXPECT_EQ(MidiOutputName(DefaultMidiOutput), "Recorder");
    EXPECT_EQ(MidiOutputName(2), std::nullopt);
    EXPECT_EQ(MidiOutputName(-2), std::nullopt);
}

TEST_F(MidiDevicesTest, ProductNamesAreCutTo31BytesInTheListButFoundWhole)
{
    // 44 bytes in all, with the tail beyond byte 31, so the cut name is 31 x's and cannot equal
    // the whole one.
    const std::string whole = std::string(40, 'x') + "tail";
    auto port = std::make_shared<RecordingDevice>(whole);
    port->SetSystemClientName("Keyboard");
    // Takes the place of the fixture's list until the test ends, with port as number 1.
    ScopedMidiDevices longName({Recorder, port});
    EXPECT_EQ(MidiOutputName(1), std::string(31, 'x'));
    const std::optional<MidiOutputNames> names = MidiOutputNamesOf(1);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->ClientName, "Keyboard");
    EXPECT_EQ(names->ProductName, whole);
    EXPECT_EQ(MidiOutputNamesOf(2), std::nullopt);
    EXPECT_EQ(FindMidiOutput("Keyboard", whole), 1);
    EXPECT_EQ(FindMidiOutput("", "Recorder"), 0);
    // The cut name is for display only: a lookup by it finds nothing and gives -1, so a stored
    // choice must keep the whole product name.
    EXPECT_EQ(FindMidiOutput("Keyboard", std::string(31, 'x')), -1);
}

TEST_F(MidiDevicesTest, AConnectionSendsResetsAndClosesOnTheDevice)
{
    MidiOutputConnection out = OpenMidiOutput(0);
    ASSERT_TRUE(out);
    out->ShortMessage(PackMessage(0x90, 60, 100));
    out->ShortMessage(PackMessage(0xC2, 5));
    out->Reset();
    EXPECT_EQ(Recorder->OpenConnections(), 1);
    MidiOutputConnection moved = std::move(out);
    EXPECT_FALSE(out);
    EXPECT_EQ(Recorder->OpenConnections(), 1) << "a move closes nothing";
    moved.Close();
    EXPECT_FALSE(moved);
    moved.Close();   // closing again does nothing

    // 60 is hex 3C and 100 is hex 64. The program change is recorded with two bytes, since it has
    // a single data byte.
    EXPECT_EQ(Recorder->Text(), "90 3C 64, C2 05");
    using Kind = RecordingDevice::Kind;
    std::vector<Kind> kinds;
    int64_t last = 0;
    for (const RecordingDevice::Entry& e : Recorder->Entries()) {
        kinds.push_back(e.What);
        EXPECT_GE(e.TimeUs, last);
        last = e.TimeUs;
    }
    // One Open and one Close in the whole record: neither the move nor the second Close reached
    // the device.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Open, Kind::Message, Kind::Message, Kind::Reset, Kind::Close}));
    EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(MidiDevicesTest, TheDefaultOpensDeviceZeroAndAConnectionClosesWhenItGoes)
{
    {
        MidiOutputConnection out = OpenMidiOutput(DefaultMidiOutput);
        EXPECT_EQ(Recorder->OpenConnections(), 1);
        MidiOutputConnection other = OpenMidiOutput(0);
        other = std::move(out);   // closes other's own connection first
        EXPECT_EQ(Recorder->OpenConnections(), 1);
    }
    EXPECT_EQ(Recorder->OpenConnections(), 0);
    // One close came from the move assignment, the other from the end of the block; the moved-from
    // connection added none.
    EXPECT_EQ(Recorder->Count(RecordingDevice::Kind::Close), 2);
}

TEST_F(MidiDevicesTest, FailedOpensRaiseTheirReasonAndLogItOnce)
{
    std::string reason;
    try {
        OpenMidiOutput(1);
        ADD_FAILURE() << "the broken synth opened";
    } catch (const MidiDeviceError& e) {
        reason = e.Message();
    }
    EXPECT_NE(reason.find("it is on fire"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Broken synth"), std::string::npos) << reason;
    EXPECT_THROW(OpenMidiOutput(1), MidiDeviceError);   // the same reason again
    EXPECT_THROW(OpenMidiOutput(7), MidiDeviceError);   // no such device

    // Three opens failed but only two lines were logged: the repeated failure of device 1 still
    // throws, yet its unchanged reason is not written again.
    ASSERT_EQ(Log.Lines.size(), 2u);
    EXPECT_EQ(Log.Lines[0], reason);
    EXPECT_NE(Log.Lines[1].find("7"), std::string::npos);
}

TEST_F(MidiDevicesTest, AConnectionOutlivesTheListItCameFrom)
{
    auto other = std::make_shared<RecordingDevice>("Other");
    // Declared outside the block so that it is still open after the replaced list has gone.
    MidiOutputConnection out;
    {
        ScopedMidiDevices replaced({other});
        out = OpenMidiOutput(0);
    }
    EXPECT_EQ(MidiOutputName(0), "Recorder");   // the fixture's list is back
    // A plain pointer does not keep the device alive, so its text has to be read before the
    // connection is closed.
    RecordingDevice* device = other.get();
    other.reset();                 // only the connection keeps the device now
    out->ShortMessage(PackMessage(0x80, 60, 0));
    EXPECT_EQ(device->Text(), "80 3C 00");
    out.Close();
}

TEST_F(MidiDevicesTest, AnUnpluggedDeviceDropsSendsAndFailsTheNextOpen)
{
    MidiOutputConnection out = OpenMidiOutput(0);
    Recorder->Unplug();
    // With the device gone, sending, resetting and closing must neither throw nor log; the single
    // log line checked below belongs to the failed open.
    out->ShortMessage(PackMessage(0x90, 60, 100));
    out->Reset();
    out.Close();
    EXPECT_EQ(Recorder->Text(), "");

    EXPECT_THROW(OpenMidiOutput(0), MidiDeviceError);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("unplugged"), std::string::npos);
}

TEST(MidiMessageTest, ValidChannelMessagesUseOnlyTheirOwnDataBytes)
{
    struct Case {
        uint32_t Message;
        bool Valid;
    };
    // Data bytes run from 0 to 127. The value 200 passes after 0xC0, where it is the unused second
    // byte, but fails after 0xD0, where it is the first and only one. 0x3C is below 0x80 and so
    // cannot be a status byte.
    const Case cases[] = {
        {PackMessage(0x90, 60, 100), true},
        {PackMessage(0x90, 128, 100), false},   // first data byte out of range
        {PackMessage(0xB3, 7, 200), false},     // second data byte out of range
        {PackMessage(0xC0, 5, 200), true},      // program change has no second data byte
        {PackMessage(0xD0, 200, 0), false},
        {PackMessage(0xF0, 1, 2), false},       // system messages are never sent
        {PackMessage(0x3C, 64, 0), false},      // no status at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidChannelMessage(c.Message), c.Valid) << std::hex << c.Message;
}

} // namespace
} // namespace vendrel
