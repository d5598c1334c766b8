/*
 * Keeps one process-wide list of MIDI output devices and turns device numbers into names, open
 * connections and synthesizer settings. A lookup takes a shared snapshot of the list under
 * ListLock and then works on the device with the lock released, so putting another list in place
 * does not free a device still in use. DeviceAt answers null for a number outside the list, and
 * its callers turn that into an empty result, a true, a no-op or a logged exception. The failure
 * log has a lock of its own.
 */
#include "platform/MidiDevices.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/AlsaSeqDevices.h"
#include "platform/SynthDevice.h"

namespace vendrel {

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

// The first caller builds the list with the lock held, so callers arriving meanwhile wait and
// share the same numbering. An installed list that is empty is still a non-null pointer and is not
// rebuilt.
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
    if (deviceId == DefaultMidiOutput)
        deviceId = 0;
    std::shared_ptr<const MidiDeviceList> list = CurrentList();
    // With three devices, -1 has become 0 above and 0..2 pass, while -2 and 3 give null. With an
    // empty list even 0 does.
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
    // The hook runs with log.Lock held, and that mutex is not recursive: a hook must not call
    // SetMidiDeviceLogHook or cause another failure to be logged.
    if (log.Hook)
        log.Hook(line);
    else
        std::fprintf(stderr, "vendrel: %s\n", line.c_str());
}

} // namespace

int MidiOutputCount()
{
    return int(CurrentList()->size());
}

std::optional<std::string> MidiOutputName(int deviceId)
{
    std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    if (!device)
        return std::nullopt;
    return device->ProductName().substr(0, MaxProductNameLength);
}

std::optional<MidiOutputNames> MidiOutputNamesOf(int deviceId)
{
    std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    if (!device)
        return std::nullopt;
    return MidiOutputNames{device->SystemClientName(), device->ProductName()};
}

int FindMidiOutput(const std::string& clientName, const std::string& productName)
{
    const std::shared_ptr<const MidiDeviceList> list = CurrentList();
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i]->SystemClientName() == clientName && (*list)[i]->ProductName() == productName)
            return int(i);
    return -1;
}

MidiOutputConnection OpenMidiOutput(int deviceId)
{
    std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    std::string why;
    if (!device) {
        why = "there is no MIDI output device " + std::to_string(deviceId);
    } else {
        try {
            // device is moved from only after Open has returned, so the handler below can still
            // ask it for its name.
            std::unique_ptr<IMidiOutput> output = device->Open();
            return MidiOutputConnection(std::move(device), std::move(output));
        } catch (const std::exception& e) {
            why = "cannot open MIDI output device " + std::to_string(deviceId) + " (" +
                  device->ProductName().substr(0, MaxProductNameLength) + "): " + e.what();
        }
    }
    LogOnce(why);
    throw MidiDeviceError(why);
}

bool PrepareMidiOutput(int deviceId)
{
    const std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    return !device || device->PrepareOpen();
}

void SetBuiltInSynthSound(const SynthSound& sound)
{
    // The cast of a null pointer is null, so an empty list and a different device 0 both end here.
    if (auto synth = std::dynamic_pointer_cast<SynthDevice>(DeviceAt(0)))
        synth->SetSound(sound);
}

MidiDeviceList SystemMidiDevices()
{
    MidiDeviceList devices;
    // The synthesizer goes in first because the functions above reach it as device 0.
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

void WarmMidiDevice(int deviceId)
{
    const std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    if (auto* synth = dynamic_cast<SynthDevice*>(device.get()))
        synth->Warm();
}

void KeepMidiDevicePresets(int deviceId, std::vector<SynthPreset> presets)
{
    const std::shared_ptr<IMidiOutDevice> device = DeviceAt(deviceId);
    if (auto* synth = dynamic_cast<SynthDevice*>(device.get()))
        synth->KeepPresets(std::move(presets));
}

ScopedMidiDevices::ScopedMidiDevices(MidiDeviceList devices)
{
    auto list = std::make_shared<const MidiDeviceList>(std::move(devices));
    std::lock_guard<std::mutex> guard(ListLock());
    // FPrevious stays null when no list had been built yet; restoring that null makes the next
    // lookup build the system's list.
    FPrevious = std::exchange(InstalledList(), std::move(list));
}

// Nested scopes must end in reverse order of creation, or an outer list comes back after its owner
// is gone.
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
