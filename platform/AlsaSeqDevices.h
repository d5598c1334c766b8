#pragma once
// Devices 1..n: the writable ports of the ALSA sequencer's other clients (hardware
// synthesizers and keyboards, software synthesizers such as a running FluidSynth or
// TiMidity server), each named by its port name.
//
// Our own sequencer client, named after the program ("Vendrel"), opens with the
// first connection and stays for the life of the process; each connection is a
// port of it, also named "Vendrel", subscribed to the destination. Events go out
// through a queue of our client, on its real-time clock: a timed message (one
// carrying its ideal moment) at that moment + ScheduleLatencyNs, an untimed one
// (chases, silencing) at once or, while the port's timed messages are still queued
// for later, after them (SeqSchedule); a reset first removes what the port has
// queued. Without a queue, everything goes out direct. The client never blocks: a
// full output pool drops the message, and a port that has gone away (a USB synth
// unplugged) silently drops everything sent after, and fails the next open.
//
// Without a sequencer (no /dev/snd/seq, as on build machines) the list is empty.
// ALSA's own error messages never reach stderr.

#include <memory>
#include <vector>

#include "platform/MidiDevice.h"

namespace vendrel {

// The ports found now, in the sequencer's order (by client, then port number).
std::vector<std::shared_ptr<IMidiOutDevice>> AlsaSeqOutputDevices();

} // namespace vendrel
