/*
 * Lets several song ports share one MIDI output device. A port that becomes active joins the open
 * device with its id or opens a new one, and the device closes when its last port leaves. Notes
 * are counted per port, so a port can release what it started itself. Controllers, programs, pitch
 * bend and pressure are recorded per device, because all its ports change the same hardware state.
 * A chase gathers settings without sending them; when it ends, the device gets what differs from
 * that record plus the parameter data gathered. Each send therefore has to update the record too,
 * or later comparisons go wrong.
 */
#include "engine/cmpMidiOutput.h"

#include <algorithm>
#include <memory>

namespace vendrel {

namespace {

constexpr int Channels = 16;
constexpr int Keys = 128;
// The low four bits of a kind are free for the channel: 0xE0 | 2 gives 0xE2, a pitch bend on the
// third channel.
constexpr uint8_t KindChannelPressure = 0xD0;
constexpr uint8_t KindPitchBend = 0xE0;
constexpr int ControllerSostenuto = 66;
// Registered parameter selection (LSB, MSB) and data entry (MSB, LSB).
constexpr int ControllerNrpnLsb = 98;
constexpr int ControllerNrpnMsb = 99;
constexpr int ControllerRpnLsb = 100;
constexpr int ControllerRpnMsb = 101;
constexpr int ControllerDataMsb = 6;
constexpr int ControllerDataLsb = 38;

uint32_t ControlMessage(int channel, int controller, int value)
{
    return vendrel::PackMessage(uint8_t(KindControlChange | channel), uint8_t(controller), uint8_t(value));
}

// The list, and what ends it: when the process shuts down, every device still
// open is closed (TPhysicalOutputPort::CloseAll).
class OpenDeviceList {
public:
    ~OpenDeviceList() { TPhysicalOutputPort::CloseAll(); }

    // Null while no device is open. A closed device leaves a null slot behind, so the indexes held
    // by the other devices stay valid.
    std::unique_ptr<std::vector<TPhysicalOutputPort*>> List;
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

// Leaves the old device before the id changes, then activates again if the port was active, since
// activation looks devices up by FPortId. If the new device can't be opened, the exception passes
// through and the port stays inactive with the new id.
void TMidiOutputPort::SetPortId(int32_t Value)
{
    if (Value == FPortId)
        return;
    const bool wasActive = Active();
    SetActive(false);
    FPortId = Value;
    SetActive(wasActive);
}

// Activation first looks for an open device with this port's id, so two ports with the same id
// share one record and one output. FDevice is set only once a device exists; a constructor that
// throws leaves the port inactive.
void TMidiOutputPort::SetActive(bool Value)
{
    if (Value) {
        if (Active())
            return;
        if (const std::vector<TPhysicalOutputPort*>* list = OpenDevices()) {
            for (TPhysicalOutputPort* device : *list) {
                if (device && device->PortId() == FPortId) {
                    // The table is made before the port attaches, so a failed allocation leaves no
                    // half-attached client. An existing table can be reused without clearing,
                    // because deactivation brings its counts back to zero.
                    if (!FNoteCounts || FNoteTableStale)
                        MakeNoteTable();
                    FDevice = device;
                    device->AttachClient(this);
                    return;
                }
            }
        }
        if (!FNoteCounts || FNoteTableStale)
            MakeNoteTable();
        FDevice = new TPhysicalOutputPort(FPortId, this);   // attaches this port itself
        return;
    }
    if (!Active())
        return;
    // Needs FDevice, so it has to run before the port detaches. It also brings the note counts to
    // zero for the next activation.
    AllNotesOff();
    // A device that resets itself when closed waits until the released notes have
    // faded: resetting here would re-pitch and re-level their tails.
    if (!FDevice->FOutput->ResetsWhenClosed())
        ResetControllers();
    FDevice->DetachClient(this);   // may free the device
    FDevice = nullptr;
}

vendrel::IMidiOutput* TMidiOutputPort::Output() const
{
    return FDevice ? FDevice->Output() : nullptr;
}

std::shared_ptr<const vendrel::IStreamClock> TMidiOutputPort::StreamClock() const
{
    return FDevice ? FDevice->FOutput.StreamClock() : nullptr;
}

// Sends a channel message at once or at a given moment, then updates the note counts or the
// device's record. System messages (0xF0 and up) and stray data bytes are dropped. An open chase
// isn't touched: the event goes straight to the device, and the end of the chase compares with the
// record as this event left it.
void TMidiOutputPort::OutputEvent(const TEventData& Event, int64_t MomentNs) noexcept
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
    if (MomentNs == vendrel::NoMoment)
        FDevice->FOutput->ShortMessage(message);
    else
        FDevice->FOutput->TimedMessage(message, MomentNs);

    const int ch = status & 0x0F;
    switch (status & 0xF0) {
    case KindNoteOn:
        if (data2 != 0) {
            // The count stops at 255: wrapping to 0 would make AllNotesOff believe the key is
            // silent. Channels without a counter are sent but not counted.
            if (uint8_t* count = NoteCounter(ch, data1); count && *count < UINT8_MAX)
                ++*count;
            break;
        }
        [[fallthrough]];   // velocity 0 ends the note
    case KindNoteOff:
        // A note-off without a counted note-on is still sent, but the count stays at 0 instead of
        // wrapping to 255.
        if (uint8_t* count = NoteCounter(ch, data1); count && *count > 0)
            --*count;
        break;
    default:
        FDevice->Record(message);
        break;
    }
}

// Sends one note-off for each counted note-on, so a key started three times gets three. Notes of
// other ports on the same device aren't counted here and get none.
void TMidiOutputPort::AllNotesOff()
{
    if (!Active()) {
        // Nothing can reach a device; counts only ever grow while active, but never
        // let a stale count keep the loop below from ending.
        ClearNoteCounts();
        return;
    }
    for (int ch = 0; ch < Channels; ++ch) {
        // A channel without a slot has no counter, and the loop below dereferences the counter
        // unchecked.
        if (FNoteSlot[ch] < 0)
            continue;
        for (int key = 0; key < Keys; ++key) {
            // OutputEvent does the counting down, so the loop ends only because each note-off
            // passes its checks and reaches the decrement.
            while (*NoteCounter(ch, key) > 0) {
                TEventData off{};
                off.Status = uint8_t(KindNoteOff | ch);
                off.Data1 = uint8_t(key);
                off.Data2 = 0;
                OutputEvent(off);
            }
        }
    }
    // Pedals are checked on all 16 channels, including those whose notes aren't counted, because a
    // held pedal would keep released notes sounding. Their state belongs to the device, so this
    // lifts pedals set by other ports too.
    for (int ch = 0; ch < Channels; ++ch) {
        for (int pedal : {int(ControllerSustain), ControllerSostenuto}) {
            if (FDevice->FControllers[ch][pedal] != DefaultControllers[std::size_t(pedal)])
                FDevice->Send(ControlMessage(ch, pedal, DefaultControllers[std::size_t(pedal)]));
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
    // While a chase is open the program is only noted; EndChase sends it after the bank, if it
    // still differs from the record.
    if (FDevice->FChase.Open) {
        FDevice->FChase.Programs[Channel] = Patch;
        return;
    }
    if (FDevice->FPrograms[Channel] != Patch) {
        FDevice->FOutput->ShortMessage(vendrel::PackMessage(uint8_t(KindProgramChange | Channel), Patch));
        FDevice->FPrograms[Channel] = Patch;
    }
}

void TMidiOutputPort::BeginChase(bool FromDefaults) noexcept
{
    if (FDevice)
        FDevice->BeginChase(FromDefaults);
}

void TMidiOutputPort::ChaseEvent(const TEventData& Event) noexcept
{
    if (FDevice)
        FDevice->ChaseMessage(vendrel::PackMessage(Event.Status, Event.Data1, Event.Data2));
}

void TMidiOutputPort::EndChase() noexcept
{
    if (FDevice)
        FDevice->EndChase();
}

int32_t TMidiOutputPort::NoteCount(int Channel, int Key) const
{
    if (Channel < 0 || Channel >= Channels || Key < 0 || Key >= Keys)
        return 0;
    const uint8_t* count = NoteCounter(Channel, Key);
    return count ? *count : 0;
}

// Takes a mask with one bit per channel whose notes are to be counted. While the port is active
// the old table has to stay, since its counts are what AllNotesOff needs to release sounding
// notes; the next activation builds the new one.
void TMidiOutputPort::SetNoteChannels(uint16_t Channels)
{
    if (Channels == FNoteChannels)
        return;
    FNoteChannels = Channels;
    if (Active()) {
        FNoteTableStale = true;   // the counts of this activation stay until it ends
        return;
    }
    FNoteCounts.reset();
    std::fill(std::begin(FNoteSlot), std::end(FNoteSlot), int8_t(-1));
}

// Gives each counted channel a block of 128 counters. A mask of 0x0005 puts channel 0 in slot 0
// and channel 2 in slot 1, sets the rest to -1 and allocates 256 bytes.
void TMidiOutputPort::MakeNoteTable()
{
    int slots = 0;
    for (int ch = 0; ch < Channels; ++ch)
        FNoteSlot[ch] = (FNoteChannels >> ch) & 1 ? int8_t(slots++) : int8_t(-1);
    // An empty mask still gets one block: a null FNoteCounts means that no table was made.
    FNoteCounts = std::make_unique<uint8_t[]>(std::size_t(std::max(slots, 1)) * Keys);   // zeroed
    FNoteTableStale = false;
}

void TMidiOutputPort::ClearNoteCounts() noexcept
{
    if (!FNoteCounts)
        return;
    // The size comes from FNoteSlot, not from FNoteChannels, which may already hold a newer mask
    // than the one this table was built for.
    int slots = 0;
    for (int ch = 0; ch < Channels; ++ch)
        slots += FNoteSlot[ch] >= 0;
    std::fill(FNoteCounts.get(), FNoteCounts.get() + std::size_t(slots) * Keys, uint8_t(0));
}

// --- TPhysicalOutputPort

TPhysicalOutputPort::TPhysicalOutputPort(int32_t PortId, TMidiOutputPort* FirstClient) : FPortId(PortId)
{
    OpenDeviceList& devices = Devices();
    if (!devices.List)
        devices.List = std::make_unique<std::vector<TPhysicalOutputPort*>>();
    // The index stays right for the device's whole life, because slots are emptied and never
    // erased.
    FDeviceIndex = int32_t(devices.List->size());
    devices.List->push_back(this);

    AttachClient(FirstClient);
    for (int ch = 0; ch < Channels; ++ch) {
        std::copy(DefaultControllers.begin(), DefaultControllers.end(), FControllers[ch]);
        FPrograms[ch] = 0;
        FPitchBend[ch] = DefaultPitchBend;
        FPressure[ch] = DefaultPressure;
    }

    try {
        FOutput = vendrel::OpenMidiOutput(FPortId);
    } catch (const vendrel::MidiDeviceError& e) {
        // The destructor doesn't run when a constructor throws, so the list entry made above has
        // to be undone here.
        Close();
        throw EMidiOutputPort("Unable to open port", e.Message());
    }
}

TPhysicalOutputPort::~TPhysicalOutputPort()
{
    Close();
}

// Silences and closes the output, then leaves the device list, which is freed once no device
// remains in it. The clients' FDevice pointers aren't cleared here; that is up to DetachClient's
// caller and CloseAll.
void TPhysicalOutputPort::Close() noexcept
{
    // There is no output yet when this runs because opening failed.
    if (FOutput)
        FOutput->Reset();
    FOutput.Close();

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
    // The search starts at the first slot that may be empty: a song of 65,535
    // tracks attaches its ports one after the other without looking back.
    auto empty = std::find(FClients.begin() + std::ptrdiff_t(std::min(FFirstFree, FClients.size())), FClients.end(),
                           nullptr);
    if (empty != FClients.end()) {
        *empty = Port;
        Port->FClientIndex = int32_t(empty - FClients.begin());
    } else {
        FClients.push_back(Port);
        Port->FClientIndex = int32_t(FClients.size() - 1);
    }
    // No slot below FFirstFree is empty. If slots 0 to 4 are taken and 2 is released, it drops to
    // 2; the next client fills slot 2 and it moves to 3.
    FFirstFree = std::size_t(Port->FClientIndex) + 1;
    ++FLiveClients;
}

// Empties the client's slot, or deletes the device if this is the last client. The caller must not
// use the device afterwards.
void TPhysicalOutputPort::DetachClient(TMidiOutputPort* Port)
{
    const auto slot = std::size_t(Port->FClientIndex);
    if (FLiveClients > 1) {
        if (slot < FClients.size() && FClients[slot] != nullptr) {
            FClients[slot] = nullptr;
            --FLiveClients;
            FFirstFree = std::min(FFirstFree, slot);
        }
        return;
    }
    // The last client: the device closes.
    delete this;
}

void TPhysicalOutputPort::ResetControllers()
{
    // Every port of a song resets its device when it leaves; after the first,
    // nothing is left to send.
    if (FAtDefaults)
        return;
    // Programs aren't reset. Only values that differ from their defaults are sent.
    for (int ch = 0; ch < Channels; ++ch) {
        for (int c = 0; c < 128; ++c) {
            if (IsSettingController(c) && FControllers[ch][c] != DefaultControllers[std::size_t(c)])
                Send(ControlMessage(ch, c, DefaultControllers[std::size_t(c)]));
        }
        if (FPitchBend[ch] != DefaultPitchBend)
            Send(vendrel::PackMessage(uint8_t(KindPitchBend | ch), DefaultPitchBend & 0x7F, DefaultPitchBend >> 7));
        if (FPressure[ch] != DefaultPressure)
            Send(vendrel::PackMessage(uint8_t(KindChannelPressure | ch), uint8_t(DefaultPressure)));
    }
    // Has to come after the loops, since every controller, bend or pressure message sent there
    // clears the flag through Record.
    FAtDefaults = true;
}

void TPhysicalOutputPort::Send(uint32_t Message) noexcept
{
    FOutput->ShortMessage(Message);
    Record(Message);
}

// Keeps the last value sent for each setting. Bend is joined from two 7-bit halves: data bytes
// 0x00 and 0x40 give 0x40 << 7 = 8192. A program change leaves FAtDefaults alone, because
// ResetControllers doesn't deal with programs.
void TPhysicalOutputPort::Record(uint32_t Message) noexcept
{
    const uint8_t status = vendrel::MessageStatus(Message);
    const int ch = status & 0x0F;
    const uint8_t data1 = vendrel::MessageData1(Message);
    const uint8_t data2 = vendrel::MessageData2(Message);
    switch (status & 0xF0) {
    case KindControlChange: FControllers[ch][data1] = data2; FAtDefaults = false; break;
    case KindProgramChange: FPrograms[ch] = data1; break;
    case KindPitchBend: FPitchBend[ch] = data1 | data2 << 7; FAtDefaults = false; break;
    case KindChannelPressure: FPressure[ch] = data1; FAtDefaults = false; break;
    default: break;
    }
}

// --- the settled chase

void TPhysicalOutputPort::BeginChase(bool FromDefaults) noexcept
{
    // A chase already open keeps what it has gathered, so ChaseMessage can call this for each
    // message. Starting from defaults discards it and begins again.
    if (FChase.Open && !FromDefaults)
        return;
    FChase.Open = true;
    for (int ch = 0; ch < Channels; ++ch) {
        FChase.Programs[ch] = FPrograms[ch];
        if (FromDefaults)
            std::copy(DefaultControllers.begin(), DefaultControllers.end(), FChase.Controllers[ch]);
        else
            std::copy(FControllers[ch], FControllers[ch] + 128, FChase.Controllers[ch]);
        FChase.PitchBend[ch] = FromDefaults ? DefaultPitchBend : FPitchBend[ch];
        FChase.Pressure[ch] = FromDefaults ? DefaultPressure : FPressure[ch];
        // -1 marks a data byte that never came, as 0 is a valid value. Selected is 0 for no
        // selection, 1 for a registered parameter and 2 for a non-registered one.
        for (auto& data : FChase.ParameterData[ch])
            data[0] = data[1] = -1;
        FChase.Selected[ch] = 0;
    }
}

void TPhysicalOutputPort::ChaseMessage(uint32_t Message) noexcept
{
    if (!vendrel::IsValidChannelMessage(Message))
        return;
    const uint8_t status = vendrel::MessageStatus(Message);
    const int ch = status & 0x0F;
    const int data1 = vendrel::MessageData1(Message);
    const int data2 = vendrel::MessageData2(Message);
    const uint8_t kind = status & 0xF0;
    // Notes and key pressure leave no setting behind, so they don't even open a chase.
    if (kind != KindControlChange && kind != KindProgramChange && kind != KindPitchBend &&
        kind != KindChannelPressure)
        return;
    BeginChase(false);
    TChase& c = FChase;
    switch (kind) {
    case KindProgramChange: c.Programs[ch] = uint8_t(data1); return;
    case KindPitchBend: c.PitchBend[ch] = data1 | data2 << 7; return;
    case KindChannelPressure: c.Pressure[ch] = data1; return;
    default: break;
    }
    int32_t* controllers = c.Controllers[ch];
    if (data1 == ControllerResetAll) {
        // What a device resets: modulation, expression, the pedals, bend, pressure.
        controllers[1] = 0;
        controllers[11] = 127;
        for (int pedal = 64; pedal <= 67; ++pedal)
            controllers[pedal] = 0;
        c.PitchBend[ch] = DefaultPitchBend;
        c.Pressure[ch] = DefaultPressure;
        return;
    }
    if (data1 == ControllerDataMsb || data1 == ControllerDataLsb) {
        // Only the registered parameters that are settings are kept: their data
        // goes to the parameter selected when the message passed.
        const int32_t parameter = controllers[ControllerRpnLsb];
        // Controllers 101 = 0, 100 = 0 and 6 = 12 store 12 as the first data byte of parameter 0.
        // After 101 = 127, or after a non-registered selection, the same data entry is dropped.
        if (c.Selected[ch] == 1 && controllers[ControllerRpnMsb] == 0 && parameter >= 0 && parameter < TChase::Parameters)
            c.ParameterData[ch][parameter][data1 == ControllerDataLsb ? 1 : 0] = int16_t(data2);
        return;
    }
    if (!IsSettingController(data1))
        return;
    controllers[data1] = data2;
    if (data1 == ControllerRpnMsb || data1 == ControllerRpnLsb)
        c.Selected[ch] = 1;
    else if (data1 == ControllerNrpnMsb || data1 == ControllerNrpnLsb)
        c.Selected[ch] = 2;
}

// Starts a chase that depends on nothing the device holds: settings begin at their defaults, and
// each channel is marked as having no program until one is chased.
void TPhysicalOutputPort::BeginSnapshot() noexcept
{
    BeginChase(true);
    std::fill(std::begin(FChase.Programs), std::end(FChase.Programs), TChase::NoProgram);
}

// Closes the chase without sending anything. The flag is cleared before the copy, so the snapshot
// is stored closed too.
void TPhysicalOutputPort::TakeSnapshot(TChase& snapshot) noexcept
{
    FChase.Open = false;
    snapshot = FChase;
}

void TPhysicalOutputPort::ReplaySnapshot(const TChase& snapshot) noexcept
{
    // A chase opened now starts with the record's programs: those stay where the
    // snapshot has none.
    FChase = snapshot;
    // The snapshot was stored closed, and EndChase does nothing unless the chase is open.
    FChase.Open = true;
    for (int ch = 0; ch < Channels; ++ch) {
        if (snapshot.Programs[ch] == TChase::NoProgram)
            FChase.Programs[ch] = FPrograms[ch];
    }
    EndChase();
}

void TPhysicalOutputPort::EndChase() noexcept
{
    if (!FChase.Open)
        return;
    FChase.Open = false;
    for (int ch = 0; ch < Channels; ++ch)
        SendChannelChase(ch);
}

// Brings one channel from its recorded state to the chased one. The record pointer sees live
// values, since each Send updates FControllers, so later comparisons take the messages sent above
// them into account.
void TPhysicalOutputPort::SendChannelChase(int ch) noexcept
{
    const TChase& c = FChase;
    const int32_t* target = c.Controllers[ch];
    const int32_t* record = FControllers[ch];
    // A bank takes effect with the program change after it.
    const bool bank = target[0] != record[0] || target[32] != record[32];
    // Both bank halves go out even if one changed, and the program follows even if its number is
    // the same, because the new bank would otherwise not be applied.
    if (bank) {
        Send(ControlMessage(ch, 0, target[0]));
        Send(ControlMessage(ch, 32, target[32]));
    }
    if (bank || c.Programs[ch] != FPrograms[ch])
        Send(vendrel::PackMessage(uint8_t(KindProgramChange | ch), c.Programs[ch]));
    // Controller 0 and 32 went out with the bank, 98 to 101 wait until the parameter data is sent,
    // and 120 and up are channel mode messages, not settings.
    for (int k = 1; k < 120; ++k) {
        const bool selection = k >= ControllerNrpnLsb && k <= ControllerRpnMsb;
        if (k != 32 && !selection && IsSettingController(k) && target[k] != record[k])
            Send(ControlMessage(ch, k, target[k]));
    }
    // Parameter data has no record to compare with, so whatever the chase gathered is sent. Each
    // parameter is selected first, as data entry applies to the current selection.
    for (int p = 0; p < TChase::Parameters; ++p) {
        const int16_t* data = c.ParameterData[ch][p];
        if (data[0] < 0 && data[1] < 0)
            continue;
        Send(ControlMessage(ch, ControllerRpnMsb, 0));
        Send(ControlMessage(ch, ControllerRpnLsb, p));
        if (data[0] >= 0)
            Send(ControlMessage(ch, ControllerDataMsb, data[0]));
        if (data[1] >= 0)
            Send(ControlMessage(ch, ControllerDataLsb, data[1]));
    }
    // The selection last (the record now holds what the data above selected); the
    // kind the song selected last goes last.
    const int registered[] = {ControllerRpnMsb, ControllerRpnLsb};
    const int other[] = {ControllerNrpnMsb, ControllerNrpnLsb};
    const bool otherLast = c.Selected[ch] == 2;
    for (const int* group : {otherLast ? registered : other, otherLast ? other : registered}) {
        for (int i = 0; i < 2; ++i) {
            // If the data above ended with parameter 1, the record holds 101 = 0 and 100 = 1; a
            // chased selection of 127 and 127 differs from both, so both are sent and later data
            // entry no longer reaches parameter 1.
            if (target[group[i]] != record[group[i]])
                Send(ControlMessage(ch, group[i], target[group[i]]));
        }
    }
    // Bend is split into 7-bit halves, low one first: 10000 becomes 16 and 78, since 78 * 128 + 16
    // = 10000.
    if (c.PitchBend[ch] != FPitchBend[ch])
        Send(vendrel::PackMessage(uint8_t(KindPitchBend | ch), uint8_t(c.PitchBend[ch] & 0x7F),
                                  uint8_t(c.PitchBend[ch] >> 7)));
    if (c.Pressure[ch] != FPressure[ch])
        Send(vendrel::PackMessage(uint8_t(KindChannelPressure | ch), uint8_t(c.Pressure[ch])));
}

// Closes every device whatever clients it has. Clients are cut loose first, so that a port
// destroyed later finds itself inactive and doesn't reach for a deleted device.
void TPhysicalOutputPort::CloseAll() noexcept
{
    OpenDeviceList& devices = Devices();
    while (devices.List) {
        auto it = std::find_if(devices.List->begin(), devices.List->end(),
                               [](TPhysicalOutputPort* d) { return d != nullptr; });
        // The search always finds a device: Close frees the list as soon as its last slot is
        // emptied, so an existing list holds at least one.
        TPhysicalOutputPort* device = *it;
        for (TMidiOutputPort* client : device->FClients) {
            if (client) {
                client->FDevice = nullptr;
                client->ClearNoteCounts();
            }
        }
        delete device;   // empties its slot, frees the list with the last one
    }
}

// Null when no device is open. Entries may be null too, so callers have to check each one.
const std::vector<TPhysicalOutputPort*>* OpenDevices()
{
    return Devices().List.get();
}

} // namespace vendrel
