#pragma once
// The list of MIDI output devices, and opening one: the number of devices, their
// names, and an open connection to device N as an IMidiOutput object that the
// sender calls directly.
//
//   MidiOutputConnection out = OpenMidiOutput(0);   // throws MidiDeviceError
//   out->ShortMessage(0x00643C90);                   // note on, channel 0, key 60, velocity 100
//   out->Reset();
//   out.Close();                                     // or let it go out of scope
//
// Numbering: 0 is the built-in synthesizer, 1.. the ALSA sequencer's writable ports
// of other clients in the order they were found when the list was first asked for;
// the numbers stay the same for the life of the process (a port that goes away
// later fails to open). DefaultMidiOutput (-1, as older settings say it) means
// device 0.
//
// Tests put a list of their own in place with ScopedMidiDevices (fake devices, an
// offline synthesizer); the system's list is then never built.
//
// Threads: the list functions and opening and closing run on the window thread (the
// list is guarded, so --devices and tests may call them from any one thread). The
// connection's sends are the senders' calls, straight to the device: nothing in
// between takes a lock or allocates.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MidiDevice.h"
#include "platform/SynthPresets.h"

namespace vendrel {

// The device a player uses unless told otherwise: device 0.
inline constexpr int DefaultMidiOutput = -1;
inline constexpr std::size_t MaxProductNameLength = 31;

// An open device of the list: the connection, and the device it came from, kept
// alive while the connection is open (also after the list it came from was
// replaced). Destroying it, or Close, closes the connection. Move-only; an empty
// one (default made, closed or moved from) has no connection.
class MidiOutputConnection {
public:
    MidiOutputConnection() = default;
    MidiOutputConnection(std::shared_ptr<IMidiOutDevice> device, std::unique_ptr<IMidiOutput> output) noexcept
        : FDevice(std::move(device)), FOutput(std::move(output))
    {
    }
    ~MidiOutputConnection() { Close(); }
    MidiOutputConnection(MidiOutputConnection&&) noexcept = default;
    MidiOutputConnection& operator=(MidiOutputConnection&& other) noexcept
    {
        if (this != &other) {
            Close();
            FOutput = std::move(other.FOutput);
            FDevice = std::move(other.FDevice);
        }
        return *this;
    }

    // The connection; only while there is one.
    IMidiOutput* operator->() const noexcept { return FOutput.get(); }
    IMidiOutput& operator*() const noexcept { return *FOutput; }
    IMidiOutput* Output() const noexcept { return FOutput.get(); }
    explicit operator bool() const noexcept { return FOutput != nullptr; }
    // The device's IMidiOutDevice::StreamClock; nullptr without a connection or for
    // a device without one. Window thread.
    std::shared_ptr<const IStreamClock> StreamClock() const { return FOutput ? FDevice->StreamClock() : nullptr; }

    // Closes the connection, then lets the device go. Nothing without one.
    void Close() noexcept
    {
        FOutput.reset();
        FDevice.reset();
    }

private:
    std::shared_ptr<IMidiOutDevice> FDevice;   // declared first: outlives FOutput
    std::unique_ptr<IMidiOutput> FOutput;
};

// The number of devices in the list.
int MidiOutputCount();

// The product name of device deviceId as the setup dialog lists it, at most 31
// bytes; nothing for a number outside the list.
std::optional<std::string> MidiOutputName(int deviceId);

// The names device deviceId is known by beyond its number: its sequencer client's
// name ("" for the built-in synthesizer) and its whole product name.
struct MidiOutputNames {
    std::string ClientName;
    std::string ProductName;
};
std::optional<MidiOutputNames> MidiOutputNamesOf(int deviceId);

// The number of the first device of these names (MidiOutputNamesOf), or -1.
int FindMidiOutput(const std::string& clientName, const std::string& productName);

// Opens device deviceId. Raises MidiDeviceError when there is no such device or it
// cannot work; its text, the reason with the device's number and name, is written
// to the log (stderr) unless the same text was logged before.
MidiOutputConnection OpenMidiOutput(int deviceId);

// Whether device deviceId would open at once (IMidiOutDevice::PrepareOpen): when
// not, it gets ready in the background; ask again until true. True for a number
// outside the list (its open fails at once). Window thread; returns at once.
bool PrepareMidiOutput(int deviceId);

// Gives device 0, when it is the built-in synthesizer, the sound to play with from
// its next start (SynthDevice::SetSound); does nothing for another device 0.
// Window thread.
struct SynthSound;
void SetBuiltInSynthSound(const SynthSound& sound);

// --- the list itself
using MidiDeviceList = std::vector<std::shared_ptr<IMidiOutDevice>>;

// The system's devices as found now: the built-in synthesizer, then the ALSA ports.
MidiDeviceList SystemMidiDevices();

// Builds the device list when none is in use yet and lets device 0, when it is the
// built-in synthesizer, load its SoundFont in the background, so that the first
// Start sounds at once. The program calls it at start-up; window thread.
void PreloadMidiDevices();

// Device deviceId gets ready to play without being opened, so that the next open
// returns at once (the built-in synthesizer starts its audio stream in the
// background: SynthDevice::Warm); other devices, and numbers outside the list,
// nothing. Window thread; returns at once.
void WarmMidiDevice(int deviceId);

// Device deviceId, when it is the built-in synthesizer, has the samples of these
// presets ready from now on (SynthDevice::KeepPresets): those the song just opened
// can select. Other devices, nothing. Window thread; reads the SoundFont meanwhile.
void KeepMidiDevicePresets(int deviceId, std::vector<SynthPreset> presets);

// Puts devices in place of the current list while it lives, then restores the
// previous list. For tests and tools; open connections keep their own device alive.
class ScopedMidiDevices {
public:
    explicit ScopedMidiDevices(MidiDeviceList devices);
    ~ScopedMidiDevices();
    ScopedMidiDevices(const ScopedMidiDevices&) = delete;
    ScopedMidiDevices& operator=(const ScopedMidiDevices&) = delete;

private:
    std::shared_ptr<const MidiDeviceList> FPrevious;
};

// Where open failures are logged: one line per failure, without the newline. The
// default (an empty hook) writes "vendrel: <line>" to stderr. Setting a hook also
// forgets which texts were logged already. Returns the previous hook.
using MidiDeviceLogHook = std::function<void(const std::string& line)>;
MidiDeviceLogHook SetMidiDeviceLogHook(MidiDeviceLogHook hook);

} // namespace vendrel
