#include "platform/MidiDevices.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/AlsaSeqDevices.h"
#include "platform/SynthDevice.h"

namespace vendrel {

// What a handle points to: the open connection, the device it came from (kept
// alive while open, even if the list is replaced) and the notification callback.
class MidiOutConnection {
public:
    std::shared_ptr<IMidiOutDevice> Device;   // declared first: outlives Output
    std::unique_ptr<IMidiOutput> Output;
    MidiOutCallback Callback = nullptr;
    uintptr_t Instance = 0;
};

namespace {

std::mutex& ListLock()
{
    static std::mutex lock;
    return lock;
}

// The list in use; guarded by ListLock. Empty until first asked for, then the
// system's devices unless a ScopedMidiDevices put another in place.
std::shared_ptr<const MidiDeviceList>& InstalledList()
{
    static std::shared_ptr<const MidiDeviceList> list;
    return list;
}

std::shared_ptr<const MidiDeviceList> CurrentList()
{
    std::lock_guard<std::mutex> guard(ListLock());
    std::shared_ptr<const MidiDeviceList>& list = InstalledList();
    if (!list)
        list = std::make_shared<const MidiDeviceList>(SystemMidiDevices());
    return list;
}

std::shared_ptr<IMidiOutDevice> DeviceAt(int deviceId)
{
    if (deviceId == MidiMapper)
        deviceId = 0;
    std::shared_ptr<const MidiDeviceList> list = CurrentList();
    if (deviceId < 0 || deviceId >= int(list->size()))
        return nullptr;
    return (*list)[std::size_t(deviceId)];
}

struct LogState {
    std::mutex Lock;
    MidiDeviceLogHook Hook;
    std::set<std::string> Logged;
};

LogState& Log()
{
    static LogState state;
    return state;
}

// Writes line to the log unless it was written before.
void LogOnce(const std::string& line)
{
    LogState& log = Log();
    std::lock_guard<std::mutex> guard(log.Lock);
    if (!log.Logged.insert(line).second)
        return;
    if (log.Hook)
        log.Hook(line);
    else
        std::fprintf(stderr, "vendrel: %s\n", line.c_str());
}

} // namespace

int MidiOutGetNumDevs()
{
    return int(CurrentList()->size());
}

bool MidiOutGetDevCaps(int deviceId, std::string& productName)
{
    std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    if (!device)
        return false;
    productName = device->ProductName().substr(0, MaxProductNameLength);
    return true;
}

bool MidiOutGetDevNames(int deviceId, std::string& clientName, std::string& productName)
{
    std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    if (!device)
        return false;
    clientName = device->SystemClientName();
    productName = device->ProductName();
    return true;
}

int MidiOutFindDevice(const std::string& clientName, const std::string& productName)
{
    const std::shared_ptr<const MidiDeviceList> list = CurrentList();
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->SystemClientName() == clientName && (*list)[i]->ProductName() == productName)
            return int(i);
    return -1;
}

MidiOutResult MidiOutOpen(MidiOutHandle& handle, int deviceId, MidiOutCallback callback, uintptr_t instance,
                          std::string* reason)
{
    handle = nullptr;
    std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    std::string why;
    if (!device) {
        why = "there is no MIDI output device " + std::to_string(deviceId);
    } else {
        try {
            auto connection = std::make_unique<MidiOutConnection>();
            connection->Output = device->Open();
            connection->Device = std::move(device);
            connection->Callback = callback;
            connection->Instance = instance;
            handle = connection.release();
        } catch (const std::exception& e) {
            why = "cannot open MIDI output device " + std::to_string(deviceId) + " (" +
                  device->ProductName().substr(0, MaxProductNameLength) + "): " + e.what();
        }
    }
    if (!handle) {
        LogOnce(why);
        if (reason)
            *reason = why;
        return device ? MidiOutResult::OpenFailed : MidiOutResult::BadDeviceId;
    }
    if (callback)
        callback(handle, MomOpen, instance, 0, 0);
    return MidiOutResult::NoError;
}

bool MidiOutPrepare(int deviceId)
{
    const std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    return !device || device->PrepareOpen();
}

void MidiOutShortMsg(MidiOutHandle handle, uint32_t message) noexcept
{
    if (handle)
        handle->Output->ShortMessage(message);
}

void MidiOutShortMsgAt(MidiOutHandle handle, uint32_t message, int64_t momentNs) noexcept
{
    if (handle)
        handle->Output->TimedMessage(message, momentNs);
}

std::shared_ptr<const IStreamClock> MidiOutStreamClock(MidiOutHandle handle)
{
    return handle ? handle->Device->StreamClock() : nullptr;
}

void MidiOutReset(MidiOutHandle handle) noexcept
{
    if (handle)
        handle->Output->Reset();
}

bool MidiOutResetsWhenClosed(MidiOutHandle handle) noexcept
{
    return handle && handle->Output->ResetsWhenClosed();
}

void MidiOutClose(MidiOutHandle handle) noexcept
{
    if (!handle)
        return;
    std::unique_ptr<MidiOutConnection> connection(handle);
    connection->Output.reset();
    if (connection->Callback)
        connection->Callback(handle, MomClose, connection->Instance, 0, 0);
}

void SetBuiltInSynthSound(const SynthSound& sound)
{
    if (auto synth = std::dynamic_pointer_cast<SynthDevice>(DeviceAt(0)))
        synth->SetSound(sound);
}

MidiDeviceList SystemMidiDevices()
{
    MidiDeviceList devices;
    devices.push_back(std::make_shared<SynthDevice>());
    for (std::shared_ptr<IMidiOutDevice>& port : AlsaSeqOutputDevices())
        devices.push_back(std::move(port));
    return devices;
}

void PreloadMidiDevices()
{
    const std::shared_ptr<IMidiOutDevice> device = DeviceAt(0);
    if (auto* synth = dynamic_cast<SynthDevice*>(device.get()))
        synth->Preload();
}

ScopedMidiDevices::ScopedMidiDevices(MidiDeviceList devices)
{
    auto list = std::make_shared<const MidiDeviceList>(std::move(devices));
    std::lock_guard<std::mutex> guard(ListLock());
    FPrevious = std::exchange(InstalledList(), std::move(list));
}

ScopedMidiDevices::~ScopedMidiDevices()
{
    std::lock_guard<std::mutex> guard(ListLock());
    InstalledList() = std::move(FPrevious);
}

MidiDeviceLogHook SetMidiDeviceLogHook(MidiDeviceLogHook hook)
{
    LogState& log = Log();
    std::lock_guard<std::mutex> guard(log.Lock);
    log.Logged.clear();
    return std::exchange(log.Hook, std::move(hook));
}

} // namespace vendrel
