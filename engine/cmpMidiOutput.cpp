#include "engine/cmpMidiOutput.h"

#include <algorithm>
#include <memory>

using vendrel::MidiOutHandle;

namespace {

constexpr int Channels = 16;
constexpr int Keys = 128;

// The list, and what ends it: when the process shuts down, every device still
// open is closed (TPhysicalOutputPort::CloseAll).
class OpenDeviceList {
public:
    ~OpenDeviceList() { TPhysicalOutputPort::CloseAll(); }

    std::unique_ptr<std::vector<TPhysicalOutputPort*>> List;
    bool ShuttingDown = false;   // notifications no longer reach the ports
};

OpenDeviceList& Devices()
{
    static OpenDeviceList devices;
    return devices;
}

} // namespace

// --- TMidiOutputPort

TMidiOutputPort::TMidiOutputPort() = default;

TMidiOutputPort::~TMidiOutputPort()
{
    SetActive(false);
}

void TMidiOutputPort::SetPortId(int32_t Value)
{
    if (Value == FPortId)
        return;
    const bool wasActive = Active();
    SetActive(false);
    FPortId = Value;
    SetActive(wasActive);
}

void TMidiOutputPort::SetActive(bool Value)
{
    if (Value) {
        if (Active())
            return;
        if (const std::vector<TPhysicalOutputPort*>* list = OpenDevices()) {
            for (TPhysicalOutputPort* device : *list) {
                if (device && device->PortId() == FPortId) {
                    FDevice = device;
                    device->AttachClient(this);
                    return;
                }
            }
        }
        FDevice = new TPhysicalOutputPort(FPortId, this);   // attaches this port itself
        return;
    }
    if (!Active())
        return;
    AllNotesOff();
    ResetControllers();
    FDevice->DetachClient(this);   // may free the device
    FDevice = nullptr;
}

MidiOutHandle TMidiOutputPort::Handle() const
{
    return FDevice ? FDevice->Handle() : nullptr;
}

void TMidiOutputPort::OutputEvent(const TEventData& Event) noexcept
{
    const uint8_t status = Event.Status;
    if (!FDevice || status < 0x80 || status >= 0xF0)
        return;
    const uint8_t data1 = Event.Data1;
    const uint8_t data2 = Event.Data2;
    const uint32_t message = vendrel::PackMessage(status, data1, data2);
    // No MIDI message: a key or controller number outside the tables, or a second
    // data byte a device would read as a status.
    if (!vendrel::IsValidChannelMessage(message))
        return;
    vendrel::MidiOutShortMsg(FDevice->Handle(), message);

    const int ch = status & 0x0F;
    switch (status & 0xF0) {
    case KindNoteOn:
        if (data2 != 0) {
            ++FNoteCount[ch][data1];
            break;
        }
        [[fallthrough]];   // velocity 0 ends the note
    case KindNoteOff:
        if (FNoteCount[ch][data1] > 0)
            --FNoteCount[ch][data1];
        break;
    case KindControlChange:
        FDevice->FControllers[ch][data1] = data2;
        break;
    case KindProgramChange:
        FDevice->FPrograms[ch] = data1;
        break;
    default:
        break;
    }
}

void TMidiOutputPort::AllNotesOff()
{
    if (!Active()) {
        // Nothing can reach a device; counts only ever grow while active, but never
        // let a stale count keep the loop below from ending.
        std::fill(&FNoteCount[0][0], &FNoteCount[0][0] + Channels * Keys, 0);
        return;
    }
    for (int ch = 0; ch < Channels; ++ch) {
        for (int key = 0; key < Keys; ++key) {
            while (FNoteCount[ch][key] > 0) {
                TEventData off{};
                off.Status = uint8_t(KindNoteOff | ch);
                off.Data1 = uint8_t(key);
                off.Data2 = 0;
                OutputEvent(off);
            }
        }
    }
    for (int ch = 0; ch < Channels; ++ch) {
        if (FDevice->FControllers[ch][ControllerSustain] != DefaultControllers[ControllerSustain]) {
            TEventData release{};
            release.Status = uint8_t(KindControlChange | ch);
            release.Data1 = uint8_t(ControllerSustain);
            release.Data2 = uint8_t(DefaultControllers[ControllerSustain]);
            OutputEvent(release);
        }
    }
}

void TMidiOutputPort::ResetControllers()
{
    if (FDevice)
        FDevice->ResetControllers();
}

void TMidiOutputPort::SetPatch(TBankNo, TPatchNo Patch, TChannel Channel)
{
    if (!FDevice || Channel >= Channels || Patch >= 0x80)
        return;
    if (FDevice->FPrograms[Channel] != Patch) {
        vendrel::MidiOutShortMsg(FDevice->Handle(), vendrel::PackMessage(uint8_t(KindProgramChange | Channel), Patch));
        FDevice->FPrograms[Channel] = Patch;
    }
}

void TMidiOutputPort::DeviceCallback(uint32_t, uintptr_t, uintptr_t) {}

int32_t TMidiOutputPort::NoteCount(int Channel, int Key) const
{
    if (Channel < 0 || Channel >= Channels || Key < 0 || Key >= Keys)
        return 0;
    return FNoteCount[Channel][Key];
}

// --- TPhysicalOutputPort

TPhysicalOutputPort::TPhysicalOutputPort(int32_t PortId, TMidiOutputPort* FirstClient) : FPortId(PortId)
{
    OpenDeviceList& devices = Devices();
    if (!devices.List)
        devices.List = std::make_unique<std::vector<TPhysicalOutputPort*>>();
    FDeviceIndex = int32_t(devices.List->size());
    devices.List->push_back(this);

    AttachClient(FirstClient);
    for (int ch = 0; ch < Channels; ++ch) {
        std::copy(DefaultControllers.begin(), DefaultControllers.end(), FControllers[ch]);
        FPrograms[ch] = 0;
    }

    // Instance data as the notification needs it: the device's slot in the low 16
    // bits, the first client's slot in the high 16 bits.
    const auto instance = uintptr_t(uint32_t(FDeviceIndex & 0xFFFF) | uint32_t(FirstClient->FClientIndex & 0xFFFF) << 16);
    std::string reason;
    if (vendrel::MidiOutOpen(FHandle, FPortId, &Notify, instance, &reason) != vendrel::MidiOutResult::NoError) {
        Close();
        throw EMidiOutputPort("Unable to open port", std::move(reason));
    }
}

TPhysicalOutputPort::~TPhysicalOutputPort()
{
    Close();
}

void TPhysicalOutputPort::Close() noexcept
{
    vendrel::MidiOutReset(FHandle);
    vendrel::MidiOutClose(FHandle);
    FHandle = nullptr;

    OpenDeviceList& devices = Devices();
    if (devices.List) {
        std::vector<TPhysicalOutputPort*>& list = *devices.List;
        if (FDeviceIndex >= 0 && FDeviceIndex < int32_t(list.size()) && list[std::size_t(FDeviceIndex)] == this)
            list[std::size_t(FDeviceIndex)] = nullptr;
        if (std::all_of(list.begin(), list.end(), [](TPhysicalOutputPort* d) { return d == nullptr; }))
            devices.List.reset();
    }
    FClients.clear();
}

void TPhysicalOutputPort::AttachClient(TMidiOutputPort* Port)
{
    auto empty = std::find(FClients.begin(), FClients.end(), nullptr);
    if (empty != FClients.end()) {
        *empty = Port;
        Port->FClientIndex = int32_t(empty - FClients.begin());
    } else {
        FClients.push_back(Port);
        Port->FClientIndex = int32_t(FClients.size() - 1);
    }
}

void TPhysicalOutputPort::DetachClient(TMidiOutputPort* Port)
{
    const auto slot = std::size_t(Port->FClientIndex);
    for (std::size_t i = 0; i < FClients.size(); ++i) {
        if (i != slot && FClients[i] != nullptr) {
            if (slot < FClients.size())
                FClients[slot] = nullptr;
            return;
        }
    }
    // The last client: slot 0 must hold a live client while the device closes, since
    // the close notification is addressed to the client of slot 0.
    if (slot != 0 && !FClients.empty())
        FClients[0] = Port;
    delete this;
}

void TPhysicalOutputPort::ResetControllers()
{
    for (int ch = 0; ch < Channels; ++ch) {
        for (int c = 0; c < 128; ++c) {
            if (FControllers[ch][c] != DefaultControllers[std::size_t(c)]) {
                vendrel::MidiOutShortMsg(FHandle, vendrel::PackMessage(uint8_t(KindControlChange | ch), uint8_t(c),
                                                                       uint8_t(DefaultControllers[std::size_t(c)])));
                FControllers[ch][c] = DefaultControllers[std::size_t(c)];
            }
        }
    }
}

void TPhysicalOutputPort::Notify(MidiOutHandle, uint32_t Message, uintptr_t Instance, uintptr_t Param1, uintptr_t Param2)
{
    OpenDeviceList& devices = Devices();
    if (devices.ShuttingDown || !devices.List)
        return;
    const std::size_t deviceSlot = Instance & 0xFFFF;
    const std::size_t clientSlot = (Instance >> 16) & 0xFFFF;
    if (deviceSlot >= devices.List->size())
        return;
    TPhysicalOutputPort* device = (*devices.List)[deviceSlot];
    if (!device || clientSlot >= device->FClients.size() || !device->FClients[clientSlot])
        return;
    device->FClients[clientSlot]->DeviceCallback(Message, Param1, Param2);
}

void TPhysicalOutputPort::CloseAll() noexcept
{
    OpenDeviceList& devices = Devices();
    devices.ShuttingDown = true;
    while (devices.List) {
        auto it = std::find_if(devices.List->begin(), devices.List->end(),
                               [](TPhysicalOutputPort* d) { return d != nullptr; });
        TPhysicalOutputPort* device = *it;
        for (TMidiOutputPort* client : device->FClients) {
            if (client) {
                client->FDevice = nullptr;
                std::fill(&client->FNoteCount[0][0], &client->FNoteCount[0][0] + Channels * Keys, 0);
            }
        }
        delete device;   // empties its slot, frees the list with the last one
    }
    devices.ShuttingDown = false;
}

const std::vector<TPhysicalOutputPort*>* OpenDevices()
{
    return Devices().List.get();
}
