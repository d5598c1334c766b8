/*
 * Logs what happens on a device's connections so a test can check it afterwards. Open hands out an
 * Output, which forwards each call to Record, the one place that appends entries. The reading
 * methods copy or count under the same lock, so what they return is a snapshot that later sends do
 * not alter.
 */
#include "support/RecordingDevice.h"

#include <chrono>
#include <cstdio>

namespace vendrel {

namespace {

int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Holds a plain reference, so the device must outlive its connections: even the destructor writes
// to the record.
class RecordingDevice::Output final : public IMidiOutput {
public:
    explicit Output(RecordingDevice& device) : FDevice(device) {}
    ~Output() override { FDevice.Record(Kind::Close, 0); }
    void ShortMessage(uint32_t message) noexcept override { FDevice.Record(Kind::Message, message); }
    void TimedMessage(uint32_t message, int64_t momentNs) noexcept override
    {
        FDevice.Record(Kind::Message, message, momentNs);
    }
    void Reset() noexcept override { FDevice.Record(Kind::Reset, 0); }

private:
    RecordingDevice& FDevice;
};

RecordingDevice::RecordingDevice(std::string name, std::size_t capacity) : FName(std::move(name))
{
    // Every page of the record touched now, so that no send pays for a page fault
    // (the benchmarks measure the sender's timing through this device).
    FEntries.resize(capacity);
    // Clearing keeps the capacity, which lets Record append that many entries without
    // reallocating.
    FEntries.clear();
}

std::unique_ptr<IMidiOutput> RecordingDevice::Open()
{
    {
        // The inner scope releases the lock before Record takes it again; std::mutex is not
        // recursive, so holding it would deadlock.
        std::lock_guard<std::mutex> guard(FLock);
        if (FUnplugged)
            throw MidiDeviceError(FName + " is unplugged");
    }
    Record(Kind::Open, 0);
    return std::make_unique<Output>(*this);
}

void RecordingDevice::Record(Kind kind, uint32_t message, int64_t momentNs)
{
    // Read before locking, so waiting for the lock does not shift the timestamp. With several
    // senders, entries may therefore be slightly out of time order.
    const int64_t now = NowUs();
    std::lock_guard<std::mutex> guard(FLock);
    // Opens and closes are counted and logged even while unplugged, so FOpen stays balanced when a
    // connection is closed after Unplug.
    if (kind == Kind::Open)
        ++FOpen;
    else if (kind == Kind::Close)
        --FOpen;
    else if (FUnplugged)
        return;   // nobody is listening any more
    FEntries.push_back({kind, message, now, momentNs});
}

std::vector<RecordingDevice::Entry> RecordingDevice::Entries() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FEntries;
}

std::vector<uint32_t> RecordingDevice::Messages() const
{
    std::lock_guard<std::mutex> guard(FLock);
    std::vector<uint32_t> messages;
    for (const Entry& e : FEntries)
        if (e.What == Kind::Message)
            messages.push_back(e.Message);
    return messages;
}

std::string RecordingDevice::Text() const
{
    std::string text;
    // Messages takes the lock itself, so this method must not hold it.
    for (uint32_t message : Messages())
        text += (text.empty() ? "" : ", ") + Describe(message);
    return text;
}

int RecordingDevice::Count(Kind kind) const
{
    std::lock_guard<std::mutex> guard(FLock);
    int n = 0;
    for (const Entry& e : FEntries)
        n += e.What == kind;
    return n;
}

int RecordingDevice::OpenConnections() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FOpen;
}

void RecordingDevice::Clear()
{
    std::lock_guard<std::mutex> guard(FLock);
    // FOpen is left alone: connections opened before the clearing still count as open.
    FEntries.clear();
}

void RecordingDevice::Unplug()
{
    std::lock_guard<std::mutex> guard(FLock);
    FUnplugged = true;
}

void RecordingDevice::Replug()
{
    std::lock_guard<std::mutex> guard(FLock);
    FUnplugged = false;
}

std::string RecordingDevice::Describe(uint32_t message)
{
    const uint8_t status = MessageStatus(message);
    const uint8_t kind = status & 0xF0;
    // The channel bits are masked off first, so C2 matches C0 and prints two bytes. Every status
    // outside C0 to DF prints three.
    const bool oneDataByte = kind == 0xC0 || kind == 0xD0;
    // The longest text, such as "90 3C 64", needs 8 characters and the terminating zero.
    char text[16];
    if (oneDataByte)
        std::snprintf(text, sizeof text, "%02X %02X", status, MessageData1(message));
    else
        std::snprintf(text, sizeof text, "%02X %02X %02X", status, MessageData1(message), MessageData2(message));
    return text;
}

} // namespace vendrel
