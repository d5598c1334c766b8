#pragma once
// One MIDI output device as the device list knows it, and an open connection to it.
// The built-in synthesizer, the ALSA sequencer's ports and the tests' fake devices
// all implement these two interfaces, RtMidi-fashion: one small surface, the
// back-ends behind it. The engine finds devices through the list of MidiDevices.h
// and sends on the connection it opened, without a layer in between.
//
//   std::unique_ptr<IMidiOutput> out = device.Open();   // throws MidiDeviceError
//   out->ShortMessage(0x00643C90);                      // note on, channel 0, key 60
//   out->TimedMessage(0x00643C90, idealNs);             // the same, due at idealNs
//   out->Reset();                                       // every note off
//   out.reset();                                        // closes the connection

#include <cstdint>
#include <memory>
#include <string>

#include "common/Exceptions.h"

namespace vendrel {

// Why a device cannot be opened (no SoundFont, no audio output, port gone, ...).
// The text is for the program's log, not for the user.
class MidiDeviceError : public Exception {
public:
    using Exception::Exception;
};

// An open connection. The destructor closes it (and lets the device settle back to
// its defaults where it has any). Calls on one connection never overlap; the
// sender's thread may differ from call to call.
class IMidiOutput {
public:
    virtual ~IMidiOutput() = default;

    // Sends one channel message: Status in the low byte, then the first and second
    // data byte (only the bytes the status calls for count). Timer path: no
    // allocation, never waits on another thread for long; a device that has gone
    // away drops the message.
    virtual void ShortMessage(uint32_t message) noexcept = 0;

    // Sends one channel message that belongs at momentNs (its ideal moment in the
    // song, ns, on the clock the player plays by: the device's StreamClock when it
    // has one and the player took it, else the monotonic clock; it lies in the past
    // when sent): a device that
    // can schedule plays it at momentNs + ScheduleLatencyNs, or at once when that has
    // passed; messages of equal moments keep their send order, and a ShortMessage
    // sent after them never overtakes them. A device that cannot schedule sends it at
    // once (this default). Same rules as ShortMessage otherwise.
    virtual void TimedMessage(uint32_t message, int64_t momentNs) noexcept
    {
        (void)momentNs;
        ShortMessage(message);
    }

    // Releases every sounding note and the sustain pedal on all 16 channels.
    virtual void Reset() noexcept = 0;

    // Whether the device puts its channels back to their reset state by itself once
    // the connection closes (and the notes it released have faded), so the sender
    // need not reset them, which would change the sound of those fading notes.
    virtual bool ResetsWhenClosed() const noexcept { return false; }
};

// The fixed delay between a message's ideal moment and the moment a scheduling
// device (the built-in synthesizer, an ALSA port through our queue) plays it, ns.
// The player sends an event at the first timer step after its moment: at the latest
// one step period (4 ms) after it when the step is on time. 12 ms, three periods,
// lets a step that wakes up to two periods late still land every message at its
// moment + this latency, so a busy machine moves no note; a karaoke singer does not
// hear a constant 12 ms (sound takes as long to cross four metres). The
// synthesizer adds its audio buffer on top (AudioClock), the same for every note.
inline constexpr int64_t ScheduleLatencyNs = 12000000;

// No ideal moment: a message to send at once (chases, silencing).
inline constexpr int64_t NoMoment = INT64_MIN;

// A device's own clock that songs may be timed on: the built-in synthesizer's audio
// stream, whose sound card sets the pace. StreamNs maps a moment of the monotonic
// clock onto it; it runs continuously (never steps back or jumps), starting equal to
// the monotonic clock. Lock-free, any thread, no allocation.
class IStreamClock {
public:
    virtual ~IStreamClock() = default;
    virtual int64_t StreamNs(int64_t monotonicNs) const noexcept = 0;
    // The fixed delay from a timed message's moment to its sound (ns): the device's
    // scheduling latency, its buffer and the output's, as far as it knows them. The
    // song views subtract it, so they show what is heard.
    virtual int64_t SoundLatencyNs() const noexcept = 0;
};

// An entry of the device list. Lives as long as any connection opened from it.
class IMidiOutDevice {
public:
    virtual ~IMidiOutDevice() = default;

    // What the user sees in the setup dialog; the device list cuts it to 31 bytes.
    virtual std::string ProductName() const = 0;
    // The sequencer client the device is a port of ("" when it is none): with the
    // product name, what finds the device again when its number changed.
    virtual std::string SystemClientName() const { return {}; }
    // The clock a song played on this device should be timed on (its TimedMessage
    // moments then lie on it), or nullptr: the monotonic clock (ALSA sequencer ports,
    // whose queue is their clock; devices that cannot schedule).
    virtual std::shared_ptr<const IStreamClock> StreamClock() const { return nullptr; }

    // Opens a connection; raises MidiDeviceError with the reason when the device
    // cannot work. Window thread.
    virtual std::unique_ptr<IMidiOutput> Open() = 0;
    // Whether Open would return at once. A device whose open waits (for a sound
    // server) starts that waiting on a thread of its own and says false until it is
    // over; Open then returns at once, or raises what went wrong. Window thread,
    // returns at once.
    virtual bool PrepareOpen() { return true; }
};

// --- reading a packed short message
constexpr uint8_t MessageStatus(uint32_t message) noexcept { return uint8_t(message); }
constexpr uint8_t MessageData1(uint32_t message) noexcept { return uint8_t(message >> 8); }
constexpr uint8_t MessageData2(uint32_t message) noexcept { return uint8_t(message >> 16); }
constexpr uint32_t PackMessage(uint8_t status, uint8_t data1, uint8_t data2 = 0) noexcept
{
    return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

// Whether message is a channel message (status 0x80..0xEF) whose data bytes, as
// far as the status uses them, are all below 128. Devices drop everything else.
constexpr bool IsValidChannelMessage(uint32_t message) noexcept
{
    const uint8_t status = MessageStatus(message);
    if (status < 0x80 || status >= 0xF0)
        return false;
    const uint8_t kind = status & 0xF0;
    const bool twoDataBytes = kind != 0xC0 && kind != 0xD0;
    return MessageData1(message) < 0x80 && (!twoDataBytes || MessageData2(message) < 0x80);
}

// Controller numbers the devices themselves send.
inline constexpr uint8_t ControllerBankSelect = 0;
inline constexpr uint8_t ControllerVolume = 7;
inline constexpr uint8_t ControllerPan = 10;
inline constexpr uint8_t ControllerExpression = 11;
inline constexpr uint8_t ControllerBankSelectLsb = 32;
inline constexpr uint8_t ControllerSustain = 64;
inline constexpr uint8_t ControllerResetAll = 121;
inline constexpr uint8_t ControllerAllNotesOff = 123;

} // namespace vendrel
