// The device list and the open/send/reset/close functions over it, with fake devices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MidiDevices.h"
#include "support/RecordingDevice.h"

namespace vendrel {
namespace {

// Runs the handle-based MidiOut functions over fake devices, so no MIDI hardware or driver is
// involved. The fixture installs a RecordingDevice as device 0 and a FailingDevice as device 1;
// MidiOutOpen turns a device number into a handle, and sends, reset and close go through that
// handle to the recorder, whose entries are then compared. Two side channels are watched as well:
// the open and close notifications, which Record gathers in a global, and the log lines of failed
// opens, which LogRecorder gathers. The fakes are built anew for each test, while the global has
// to be emptied in SetUp.
struct Notification {
    uint32_t Message;
    uintptr_t Instance;
};

// Global because Record is a plain function and cannot reach the fixture.
std::vector<Notification> GNotifications;

void Record(MidiOutHandle, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t)
{
    GNotifications.push_back({message, instance});
}

// Keeps the log lines of failed opens instead of printing them.
class LogRecorder {
public:
    // The hook captures this, so the recorder must stay where it was built for as long as the hook
    // is installed.
    LogRecorder() : FPrevious(SetMidiDeviceLogHook([this](const std::string& l) { Lines.push_back(l); })) {}
    // Puts the earlier hook back before Lines is destroyed, so no log line can reach a dead
    // vector.
    ~LogRecorder() { SetMidiDeviceLogHook(std::move(FPrevious)); }
    // Declared ahead of FPrevious, whose initializer installs the hook, so the vector exists
    // before anything can be pushed into it.
    std::vector<std::string> Lines;

private:
    MidiDeviceLogHook FPrevious;
};

class MidiDevicesTest : public ::testing::Test {
protected:
    void SetUp() override { GNotifications.clear(); }

    std::shared_ptr<RecordingDevice> Recorder = std::make_shared<RecordingDevice>("Recorder");
    std::shared_ptr<FailingDevice> Failing = std::make_shared<FailingDevice>("Broken synth", "it is on fire");
    // The order gives the device numbers the tests use: 0 records, 1 fails to open. It must follow
    // both pointers, since members are initialized in declaration order.
    ScopedMidiDevices Devices{{Recorder, Failing}};
    LogRecorder Log;
};

TEST_F(MidiDevicesTest, ListsTheInstalledDevicesWithTheMapperAsDeviceZero)
{
    // The mapper is an alias for device 0 and is not counted.
    EXPECT_EQ(MidiOutGetNumDevs(), 2);
    std::string name;
    ASSERT_TRUE(MidiOutGetDevCaps(1, name));
    EXPECT_EQ(name, "Broken synth");
    ASSERT_TRUE(MidiOutGetDevCaps(MidiMapper, name));
    EXPECT_EQ(name, "Recorder");

    name = "untouched";
    // With two devices, 2 is the first number past the end. A refused query leaves the caller's
    // string as it was.
    EXPECT_FALSE(MidiOutGetDevCaps(2, name));
    EXPECT_FALSE(MidiOutGetDevCaps(-2, name));
    EXPECT_EQ(name, "untouched");
}

TEST_F(MidiDevicesTest, ProductNamesAreCutTo31Bytes)
{
    // Replaces the fixture's list until the end of the test. The name has 44 bytes, so the cut at
    // 31 falls among the x's.
    ScopedMidiDevices longName({std::make_shared<RecordingDevice>(std::string(40, 'x') + "tail")});
    std::string name;
    ASSERT_TRUE(MidiOutGetDevCaps(0, name));
    EXPECT_EQ(name, std::string(31, 'x'));
}

TEST_F(MidiDevicesTest, OpenSendResetCloseReachTheDeviceAndTheCallback)
{
    MidiOutHandle handle = nullptr;
    ASSERT_EQ(MidiOutOpen(handle, 0, &Record, 0x00020005), MidiOutResult::NoError);
    ASSERT_NE(handle, nullptr);
    MidiOutShortMsg(handle, PackMessage(0x90, 60, 100));
    MidiOutShortMsg(handle, PackMessage(0xC2, 5));
    MidiOutReset(handle);
    MidiOutClose(handle);

    // A program change carries one data byte, hence two bytes for C2 and three for the note.
    EXPECT_EQ(Recorder->Text(), "90 3C 64, C2 05");
    using Kind = RecordingDevice::Kind;
    std::vector<Kind> kinds;
    int64_t last = 0;
    for (const RecordingDevice::Entry& e : Recorder->Entries()) {
        kinds.push_back(e.What);
        EXPECT_GE(e.TimeUs, last);
        last = e.TimeUs;
    }
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Open, Kind::Message, Kind::Message, Kind::Reset, Kind::Close}));
    // Sends and the reset notify nobody; the instance value given at the open comes back
    // unchanged.
    ASSERT_EQ(GNotifications.size(), 2u);
    EXPECT_EQ(GNotifications[0].Message, MomOpen);
    EXPECT_EQ(GNotifications[1].Message, MomClose);
    EXPECT_EQ(GNotifications[1].Instance, 0x00020005u);
    EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(MidiDevicesTest, TheMapperOpensDeviceZero)
{
    MidiOutHandle handle = nullptr;
    ASSERT_EQ(MidiOutOpen(handle, MidiMapper, nullptr, 0), MidiOutResult::NoError);
    EXPECT_EQ(Recorder->OpenConnections(), 1);
    MidiOutClose(handle);
    EXPECT_EQ(Recorder->OpenConnections(), 0);
}

TEST_F(MidiDevicesTest, FailedOpensGiveNoHandleAndLogTheirReasonOnce)
{
    // Starts as a non-null dummy, so the null check below shows that a failed open overwrites the
    // handle.
    MidiOutHandle handle = reinterpret_cast<MidiOutHandle>(1);
    std::string reason;
    EXPECT_EQ(MidiOutOpen(handle, 1, &Record, 0, &reason), MidiOutResult::OpenFailed);
    EXPECT_EQ(handle, nullptr);
    EXPECT_NE(reason.find("it is on fire"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Broken synth"), std::string::npos) << reason;
    EXPECT_EQ(MidiOutOpen(handle, 1, &Record, 0), MidiOutResult::OpenFailed);   // the same reason again

    EXPECT_EQ(MidiOutOpen(handle, 7, &Record, 0), MidiOutResult::BadDeviceId);
    EXPECT_EQ(handle, nullptr);

    EXPECT_TRUE(GNotifications.empty());
    // Three opens failed but two lines were logged: the second failure of device 1 had the same
    // reason as the first.
    ASSERT_EQ(Log.Lines.size(), 2u);
    EXPECT_EQ(Log.Lines[0], reason);
    EXPECT_NE(Log.Lines[1].find("7"), std::string::npos);
}

TEST_F(MidiDevicesTest, ANullHandleIsHarmless)
{
    MidiOutShortMsg(nullptr, PackMessage(0x90, 60, 100));
    MidiOutReset(nullptr);
    MidiOutClose(nullptr);
    EXPECT_TRUE(Recorder->Entries().empty());
}

TEST_F(MidiDevicesTest, AnOpenHandleOutlivesTheListItCameFrom)
{
    auto other = std::make_shared<RecordingDevice>("Other");
    MidiOutHandle handle = nullptr;
    {
        ScopedMidiDevices replaced({other});
        ASSERT_EQ(MidiOutOpen(handle, 0, nullptr, 0), MidiOutResult::NoError);
    }
    std::string name;
    ASSERT_TRUE(MidiOutGetDevCaps(0, name));
    EXPECT_EQ(name, "Recorder");   // the fixture's list is back
    // If the handle did not share ownership, the send and close below would use a destroyed
    // device.
    other.reset();                 // only the handle keeps the device now
    MidiOutShortMsg(handle, PackMessage(0x80, 60, 0));
    MidiOutClose(handle);
}

TEST_F(MidiDevicesTest, AnUnpluggedDeviceDropsSendsAndFailsTheNextOpen)
{
    MidiOutHandle handle = nullptr;
    ASSERT_EQ(MidiOutOpen(handle, 0, nullptr, 0), MidiOutResult::NoError);
    Recorder->Unplug();
    MidiOutShortMsg(handle, PackMessage(0x90, 60, 100));
    MidiOutReset(handle);
    MidiOutClose(handle);
    // Neither the send nor the reset after unplugging may leave a message in the record.
    EXPECT_EQ(Recorder->Text(), "");

    MidiOutHandle again = nullptr;
    EXPECT_EQ(MidiOutOpen(again, 0, nullptr, 0), MidiOutResult::OpenFailed);
    EXPECT_EQ(again, nullptr);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("unplugged"), std::string::npos);
}

TEST(MidiMessageTest, ValidChannelMessagesUseOnlyTheirOwnDataBytes)
{
    struct Case {
        uint32_t Message;
        bool Valid;
    };
    // Data bytes end at 127, so 128 is the first one refused, and channel messages have status
    // 0x80 to 0xEF. 0xC0 and 0xD0 take one data byte: 200 is ignored as the second but refused as
    // the first.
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
