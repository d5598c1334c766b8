#pragma once
// Devices 1..n: the writable ports of the ALSA sequencer's other clients (hardware
// synthesizers and keyboards, software synthesizers such as a running FluidSynth or
// TiMidity server), each named by its port name.
//
// Our own sequencer client, named after the program ("Vendrel"), and its one output
// port, also named "Vendrel", open when the ports are first listed and stay for the
// life of the process, so a connection made to them with aconnect or a patchbay
// survives Pause, Stop and Start. A connection subscribes the port to its device
// while it is open (a subscription that was there already is left as it is); every
// subscriber of the port hears what any connection sends. A device is known by its
// client's and port's names: opened after its address changed (plugged in again, its
// program restarted), it is found again by them. Events go out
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
