#pragma once
// The MIDI output devices, in the shape of the system interface the output ports
// were written for: the number of devices, a device's product name, open with a
// notification callback, send a short message, reset, close.
//
//   MidiOutHandle h = nullptr;
//   if (MidiOutOpen(h, 0, &Notify, instance) == MidiOutResult::NoError) {
//       MidiOutShortMsg(h, 0x00643C90);   // note on, channel 0, key 60, velocity 100
//       MidiOutReset(h);
//       MidiOutClose(h);
//   }
//
// Numbering: 0 is the built-in synthesizer, 1.. the ALSA sequencer's writable ports
// of other clients in the order they were found when the list was first asked for;
// the numbers stay the same for the life of the process (a port that goes away
// later fails to open). MidiMapper (-1) means device 0.
//
// Tests put a list of their own in place with ScopedMidiDevices (fake devices, an
// offline synthesizer); the system's list is then never built.
//
// Threads: the list functions and MidiOutOpen/MidiOutClose run on the window thread
// (the list is guarded, so --devices and tests may call them from any one thread).
// MidiOutShortMsg and MidiOutReset are the senders' calls: no lock, no allocation
// in this layer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiDevice.h"

namespace vendrel {

// An open device; nullptr is no device.
class MidiOutConnection;
using MidiOutHandle = MidiOutConnection*;

inline constexpr int MidiMapper = -1;
inline constexpr std::size_t MaxProductNameLength = 31;

// Notifications passed to the open callback.
inline constexpr uint32_t MomOpen = 0x3C7;
inline constexpr uint32_t MomClose = 0x3C8;

// Receives MomOpen inside MidiOutOpen (after the device opened) and MomClose inside
// MidiOutClose (after it closed), on the thread that called them, with the instance
// value given to MidiOutOpen.
using MidiOutCallback = void (*)(MidiOutHandle handle, uint32_t message, uintptr_t instance,
                                 uintptr_t param1, uintptr_t param2);

enum class MidiOutResult {
    NoError,
    BadDeviceId,   // a number outside the list
    OpenFailed     // the device cannot work; the reason went to the log
};

// The number of devices in the list.
int MidiOutGetNumDevs();

// The product name of device deviceId, at most 31 bytes. False (and productName
// untouched) for a number outside the list.
bool MidiOutGetDevCaps(int deviceId, std::string& productName);

// The names device deviceId is known by beyond its number: its sequencer client's
// name ("" for the built-in synthesizer) and its whole product name. False (and the
// names untouched) for a number outside the list.
bool MidiOutGetDevNames(int deviceId, std::string& clientName, std::string& productName);

// The number of the first device of these names (MidiOutGetDevNames), or -1.
int MidiOutFindDevice(const std::string& clientName, const std::string& productName);

// Opens device deviceId. On success handle is the open device; otherwise handle is
// nullptr, the reason is written to the log (stderr) unless the same text was
// logged before, and copied to *reason when given. callback may be null.
MidiOutResult MidiOutOpen(MidiOutHandle& handle, int deviceId, MidiOutCallback callback,
                          uintptr_t instance, std::string* reason = nullptr);

// Whether device deviceId would open at once (IMidiOutDevice::PrepareOpen): when
// not, it gets ready in the background; ask again until true. True for a number
// outside the list (its open fails at once). Window thread; returns at once.
bool MidiOutPrepare(int deviceId);

// Sends a packed channel message (status, data 1 << 8, data 2 << 16). A null handle
// does nothing; so does a device that has gone away.
void MidiOutShortMsg(MidiOutHandle handle, uint32_t message) noexcept;
// The same for a message whose ideal moment is momentNs (IMidiOutput::TimedMessage).
void MidiOutShortMsgAt(MidiOutHandle handle, uint32_t message, int64_t momentNs) noexcept;

// The stream clock of the open device's IMidiOutDevice::StreamClock; nullptr for a
// null handle or a device without one. Window thread.
std::shared_ptr<const IStreamClock> MidiOutStreamClock(MidiOutHandle handle);

// Turns every note of every channel off and releases the sustain pedal.
void MidiOutReset(MidiOutHandle handle) noexcept;

// IMidiOutput::ResetsWhenClosed of the handle's device; false for a null handle.
bool MidiOutResetsWhenClosed(MidiOutHandle handle) noexcept;

// Closes the device and frees the handle. A null handle does nothing.
void MidiOutClose(MidiOutHandle handle) noexcept;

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

// Puts devices in place of the current list while it lives, then restores the
// previous list. For tests and tools; open handles keep their own device alive.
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
