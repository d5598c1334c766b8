#pragma once
// MIDI output devices for tests, installed into the device list in place of the
// system's:
//
//   auto recorder = std::make_shared<RecordingDevice>();
//   ScopedMidiDevices devices({recorder, std::make_shared<FailingDevice>()});
//   ...activate ports on device 0, send...
//   EXPECT_EQ(recorder->Text(), "90 3C 64, 80 3C 00");
//
// RecordingDevice keeps, in order, every open, short message (with a monotonic
// timestamp in microseconds, and the ideal moment a timed message carried), reset
// and close of all its connections. It schedules nothing: timed messages are
// recorded the moment they arrive, like the others. It can be
// "unplugged" while open, as a USB synthesizer can: sends are then dropped and the
// next open fails. FailingDevice never opens.
//
// Threads: a player's timer thread may send while the test thread reads; one lock
// guards the record. Sending allocates nothing while the record stays within the
// capacity given at creation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MidiDevice.h"

namespace vendrel {

class RecordingDevice final : public IMidiOutDevice {
public:
    enum class Kind { Open, Message, Reset, Close };
    struct Entry {
        Kind What;
        uint32_t Message;   // Kind::Message only, else 0
        int64_t TimeUs;     // monotonic clock, microseconds
        int64_t MomentNs;   // a timed message's ideal moment (ns), else NoMoment
    };
    static constexpr int64_t NoMoment = vendrel::NoMoment;

    explicit RecordingDevice(std::string name = "Recording device", std::size_t capacity = 1 << 16);

    std::string ProductName() const override { return FName; }
    std::string SystemClientName() const override { return FClientName; }
    std::unique_ptr<IMidiOutput> Open() override;   // MidiDeviceError while unplugged
    // Makes it a port of a sequencer client of that name (none unless set).
    void SetSystemClientName(std::string name) { FClientName = std::move(name); }

    // --- what arrived (any thread)
    std::vector<Entry> Entries() const;
    std::vector<uint32_t> Messages() const;   // the short messages alone, in order
    // The messages as hex bytes, the ones the status uses: "90 3C 64, C2 05".
    std::string Text() const;
    int Count(Kind kind) const;               // how many entries of a kind
    int OpenConnections() const;
    // Forgets the entries (the capacity stays).
    void Clear();

    // The device goes away: open connections drop what they are sent, opening fails
    // until Replug.
    void Unplug();
    void Replug();

    // "90 3C 64" for one message.
    static std::string Describe(uint32_t message);

private:
    class Output;
    void Record(Kind kind, uint32_t message, int64_t momentNs = NoMoment);

    std::string FName;
    std::string FClientName;
    mutable std::mutex FLock;   // guards everything below
    std::vector<Entry> FEntries;
    int FOpen = 0;
    bool FUnplugged = false;
};

// A device whose opening always fails, with the reason given.
class FailingDevice final : public IMidiOutDevice {
public:
    explicit FailingDevice(std::string name = "Failing device", std::string reason = "the test says no")
        : FName(std::move(name)), FReason(std::move(reason))
    {
    }
    std::string ProductName() const override { return FName; }
    std::unique_ptr<IMidiOutput> Open() override { throw MidiDeviceError(FReason); }

private:
    std::string FName;
    std::string FReason;
};

} // namespace vendrel
