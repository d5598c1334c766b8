#pragma once
// Output ports: where the engine's MIDI messages leave the system.
//
// TMidiOutputPort is what the rest of the engine holds, one per track. It names a
// MIDI output device by PortId, is switched on and off with Active, and counts the
// notes it has left sounding, so that AllNotesOff silences exactly those.
// TPhysicalOutputPort is the open device: it holds the device's connection and
// sends through it directly. Ports with the same PortId share one,
// found through the process-wide OpenDevices list, so a song of twenty tracks opens
// its device once. The device remembers the last program and controller values sent
// on each of its 16 channels: controllers go back to DefaultControllers sending only
// what differs, and a program change goes out only when it changes something.
//
//   TMidiOutputPort port;
//   port.SetPortId(0);
//   port.SetActive(true);          // EMidiOutputPort "Unable to open port"
//   port.OutputEvent(event);       // a track's TEventData
//   port.SetActive(false);         // its notes off, controllers reset, device closed with the last port
//
// The settled chase: a move through the song sends each channel's final state once
// instead of every message it passes (a song may pass thousands of controller
// messages on the way to its end). BeginChase opens it on the port's device, from
// the device's record or from the song-start defaults; ChaseEvent (and SetPatch)
// then only note what a message would set: program, bank, each controller's last
// value, the data of the registered parameters 0..2 (bend range, fine and coarse
// tuning), pitch bend, channel pressure; EndChase sends, per channel, what differs
// from the device's record, banks before programs before the other controllers.
// Ports on one device share its chase: the first EndChase sends it.
//
// Only channel messages (status 0x80..0xEF) are sent. A message with a data byte of
// 128 or more among those its status uses is no MIDI message (the first would index
// the note and controller tables out of range, either would read as a status on a
// MIDI cable): it is dropped whole (not sent, not counted). Likewise SetPatch
// ignores a channel above 15 or a program above 127.
//
// Threads: everything but OutputEvent runs on the window thread. OutputEvent also
// runs on the player's timer thread; calls on one port never overlap (the player
// keeps them apart), and the port takes no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "platform/MidiDevices.h"
#include "song/unitMidiGlobals.h"

namespace vendrel {

// "Unable to open port": the device could not be opened. Reason() says why, as the
// device layer put it (also written to the log); empty when it did not say.
class EMidiOutputPort : public Exception {
public:
    explicit EMidiOutputPort(std::string message, std::string reason = {})
        : Exception(std::move(message)), FReason(std::move(reason)) {}
    const std::string& Reason() const noexcept { return FReason; }

private:
    std::string FReason;
};

// Controller values of a device after opening and after ResetControllers: those of
// a General MIDI device after its reset (the built-in synthesizer's own), so that a
// start, a Cycle restart and an A-B loop back all settle the same state: volume (7)
// 100, balance (8) 64, pan (10) 64, expression (11) 127, the sound controllers
// (70..79) 64, every other 0 (reverb and chorus depth included).
// Data entry (6, 38), data increment and decrement (96, 97) and the channel mode
// messages (120..127) are commands, not settings: they are never reset or settled
// (data entry 0 would set the selected parameter, such as the bend range, to 0).
inline constexpr std::array<int32_t, 128> DefaultControllers = [] {
    std::array<int32_t, 128> values{};
    values[7] = 100;
    values[8] = 64;
    values[10] = 64;
    values[11] = 127;
    for (int sound = 70; sound <= 79; ++sound)
        values[std::size_t(sound)] = 64;
    return values;
}();
inline constexpr int32_t DefaultPitchBend = 8192;   // the centre, 14 bits
inline constexpr int32_t DefaultPressure = 0;

// Whether controller is a setting a device keeps (see DefaultControllers).
constexpr bool IsSettingController(int Controller)
{
    return Controller >= 0 && Controller < 120 && Controller != 6 && Controller != 38 && Controller != 96 &&
           Controller != 97;
}

class TPhysicalOutputPort;

class TMidiOutputPort {
public:
    TMidiOutputPort();                 // inactive, PortId 0
    virtual ~TMidiOutputPort();        // SetActive(false) first
    TMidiOutputPort(const TMidiOutputPort&) = delete;
    TMidiOutputPort& operator=(const TMidiOutputPort&) = delete;

    // --- properties
    int32_t PortId() const { return FPortId; }
    // An active port moves to the new device (leaves the old one, then joins or opens
    // the new one). The same value again: nothing.
    void SetPortId(int32_t Value);
    bool Active() const { return FDevice != nullptr; }
    // True: joins the open device with this PortId, or opens it; EMidiOutputPort when
    // it cannot be opened (the port stays inactive). False: AllNotesOff,
    // ResetControllers (unless the device resets itself when closed, as the built-in
    // synthesizer does once the released notes have faded), then leaves the device,
    // which closes with its last port.
    void SetActive(bool Value);
    // The open device's connection while active, else nullptr.
    vendrel::IMidiOutput* Output() const;
    // The open device's clock (IMidiOutDevice::StreamClock) while active, else nullptr.
    std::shared_ptr<const vendrel::IStreamClock> StreamClock() const;

    // --- sending
    // One event: nothing while inactive, for Status 0xF0 and above (meta, SysEx) or
    // below 0x80, or a data byte of 128 or more that the status uses. Otherwise the short message
    // goes to the device and the note count, controller or program is recorded.
    // MomentNs: the event's ideal moment (the player's clock, ns), which the device
    // may schedule the message by (IMidiOutput::TimedMessage); NoMoment sends it at
    // once. Timer path: no allocation, no lock.
    void OutputEvent(const TEventData& Event, int64_t MomentNs = vendrel::NoMoment) noexcept;
    // A note off for every note this port left sounding (twice for a key struck
    // twice), then, while active, the sustain (64) and sostenuto (66) pedals
    // released on every channel where they are not at their default, so that no
    // note stays held.
    void AllNotesOff();
    // Every setting controller of the device that differs from DefaultControllers,
    // and pitch bend and channel pressure, back to the default (nothing while
    // inactive).
    void ResetControllers();
    // Makes Patch the program on Channel of the device, sending a program change only
    // when the device's record differs (nothing while inactive); during a chase only
    // noted, for EndChase. No bank select is ever sent: Bank has no effect.
    void SetPatch(TBankNo Bank, TPatchNo Patch, TChannel Channel);

    // --- the settled chase (see above; nothing while inactive). No allocation, no
    // lock: also on the timer path.
    // Opens the device's chase from its record, or from DefaultControllers, centred
    // pitch bend and no pressure when FromDefaults (programs always start from the
    // record). An open chase: FromDefaults starts it afresh from the defaults.
    void BeginChase(bool FromDefaults) noexcept;
    // Notes a controller, program, pitch bend or channel pressure message (opening
    // the chase from the record when none is open); other messages are ignored.
    void ChaseEvent(const TEventData& Event) noexcept;
    // Sends the device's chase and closes it (nothing when none is open).
    void EndChase() noexcept;

    // --- the note table
    // The channels this port counts notes on (bit n: channel n; all 16 unless told),
    // which size its table: 128 counts per channel, made when the port becomes
    // active. Notes on other channels are sent but not counted, so AllNotesOff
    // cannot end them: a track's output names the channels its track plays notes on
    // (a song of 65,535 one-channel tracks then holds 65,535 small tables, not
    // 65,535 tables of all channels). Window thread; an active port takes the new
    // channels at its next activation.
    void SetNoteChannels(uint16_t Channels);
    uint16_t NoteChannels() const { return FNoteChannels; }

    // --- state, for the player and for tests
    TPhysicalOutputPort* Device() const { return FDevice; }
    int32_t ClientIndex() const { return FClientIndex; }
    // Notes sent on channel (0..15) and key (0..127) and not yet ended; 0 outside.
    int32_t NoteCount(int Channel, int Key) const;

private:
    friend class TPhysicalOutputPort;

    // The count of Key on Channel, or nullptr when the port counts none there.
    uint8_t* NoteCounter(int Channel, int Key) const noexcept
    {
        const int slot = FNoteSlot[Channel];
        return slot < 0 ? nullptr : &FNoteCounts[std::size_t(slot) * 128u + std::size_t(Key)];
    }
    void MakeNoteTable();       // for FNoteChannels, all counts 0
    void ClearNoteCounts() noexcept;

    int32_t FPortId = 0;
    TPhysicalOutputPort* FDevice = nullptr;   // shared, not owned
    int32_t FClientIndex = 0;                 // slot in FDevice's Clients
    uint16_t FNoteChannels = 0xFFFF;
    // The note table: per counted channel its slot of 128 counts (never below 0,
    // held at 255: a key struck that often without an end is no music), -1 for a
    // channel not counted. Made on the window thread at activation; the timer path
    // only counts in it.
    int8_t FNoteSlot[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::unique_ptr<uint8_t[]> FNoteCounts;
    bool FNoteTableStale = false;   // FNoteChannels changed while active: made anew at the next activation
};

// The open device. Created and freed by TMidiOutputPort only.
class TPhysicalOutputPort {
public:
    // Opens device PortId for FirstClient, which takes slot 0. Raises EMidiOutputPort
    // "Unable to open port" when it cannot be opened; no device is left behind.
    TPhysicalOutputPort(int32_t PortId, TMidiOutputPort* FirstClient);
    // Resets and closes the device and empties its slot of OpenDevices.
    ~TPhysicalOutputPort();
    TPhysicalOutputPort(const TPhysicalOutputPort&) = delete;
    TPhysicalOutputPort& operator=(const TPhysicalOutputPort&) = delete;

    // Puts Port in the first empty slot of Clients (or a new one) and tells it which.
    void AttachClient(TMidiOutputPort* Port);
    // Empties Port's slot; when Port was the last client, frees this device (which
    // closes it): nothing may use the device after that.
    void DetachClient(TMidiOutputPort* Port);
    // Sends the default of every setting controller, pitch bend and pressure whose
    // record differs, and records it.
    void ResetControllers();
    // The settled chase of the ports (see TMidiOutputPort).
    void BeginChase(bool FromDefaults) noexcept;
    void ChaseMessage(uint32_t Message) noexcept;
    void EndChase() noexcept;
    bool Chasing() const { return FChase.Open; }

    // What a chase has settled so far, per channel; Open while one runs.
    struct TChase {
        static constexpr int Parameters = 3;   // registered parameters 0..2
        static constexpr uint8_t NoProgram = 0xFF;   // a snapshot's channel without a program of its own
        bool Open = false;
        uint8_t Programs[16] = {};
        int32_t Controllers[16][128] = {};
        int32_t PitchBend[16] = {};
        int32_t Pressure[16] = {};
        // Data entry MSB and LSB noted for each registered parameter; -1 none.
        int16_t ParameterData[16][Parameters][2] = {};
        // Which kind of parameter the channel selected last: 0 none, 1 registered, 2 other.
        uint8_t Selected[16] = {};
    };
    // A chase settled once and replayed later (the A-B loop's start), so the replay
    // costs the same wherever in the song it was settled:
    // BeginSnapshot opens a chase from the defaults that notes only the programs it
    // is given (every other channel keeps NoProgram); TakeSnapshot closes it without
    // sending anything and copies it out. ReplaySnapshot opens a chase from the
    // defaults and the record's programs, lays Snapshot over it (a program only where
    // it has one) and sends it: what EndChase of the same chase would send now.
    // No allocation, no lock (ReplaySnapshot runs on the timer path).
    void BeginSnapshot() noexcept;
    void TakeSnapshot(TChase& Snapshot) noexcept;
    void ReplaySnapshot(const TChase& Snapshot) noexcept;

    // Closes every open device; the ports attached to them become inactive without
    // sending anything more. Runs by itself when the process shuts down.
    static void CloseAll() noexcept;

    // --- state
    vendrel::IMidiOutput* Output() const { return FOutput.Output(); }
    int32_t PortId() const { return FPortId; }
    int32_t DeviceIndex() const { return FDeviceIndex; }
    const std::vector<TMidiOutputPort*>& Clients() const { return FClients; }   // empty slots are nullptr
    uint8_t Programs(int Channel) const { return FPrograms[Channel & 0x0F]; }
    int32_t Controllers(int Channel, int Controller) const { return FControllers[Channel & 0x0F][Controller & 0x7F]; }
    int32_t PitchBend(int Channel) const { return FPitchBend[Channel & 0x0F]; }
    int32_t Pressure(int Channel) const { return FPressure[Channel & 0x0F]; }

private:
    friend class TMidiOutputPort;

    // Sends a short message and records what it sets.
    void Send(uint32_t Message) noexcept;
    void Record(uint32_t Message) noexcept;
    void SendChannelChase(int Channel) noexcept;

    void Close() noexcept;   // the destructor's work, also for a failed open

    // The connection: open from construction to Close, which the senders never
    // outlive (a port leaves the device before it is freed).
    vendrel::MidiOutputConnection FOutput;
    int32_t FPortId = 0;
    int32_t FDeviceIndex = 0;
    std::vector<TMidiOutputPort*> FClients;   // not owned
    std::size_t FLiveClients = 0;             // slots of FClients that hold a port
    std::size_t FFirstFree = 0;               // no empty slot of FClients lies before it
    // Every setting controller, pitch bend and pressure is known to be at its
    // default (nothing recorded since the last reset): a reset has nothing to send.
    // Under the same thread rules as the records it stands for.
    bool FAtDefaults = true;
    uint8_t FPrograms[16] = {};
    int32_t FControllers[16][128];
    int32_t FPitchBend[16];
    int32_t FPressure[16];
    TChase FChase;
};

// The process-wide list of open devices in slot order (closed ones leave nullptr),
// or nullptr while no list exists. Window thread.
const std::vector<TPhysicalOutputPort*>* OpenDevices();

} // namespace vendrel
