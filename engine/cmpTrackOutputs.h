#pragma once
// Track outputs: a song's tracks connected to output ports. While active,
// TTrackOutputs holds one TTrackOutput per track of its song, in track order, each
// with its own TMidiOutputPort opened on DefaultOutputPort and the index of the next
// event of its track the event iterator will look at.
//
//   TTrackOutputs outputs;
//   outputs.SetMidiData(&song);
//   outputs.DefaultOutputPort = 0;
//   outputs.SetActive(true);        // one active port per track; EMidiOutputPort when one fails
//   outputs.SendPatches();          // each track's first program to its channel
//   ...the iterator plays through Items(i)->OutputPort...
//   outputs.SetActive(false);       // each track's notes off, controllers reset, device closed
//
// When a port cannot be opened, EMidiOutputPort "Unable to open port" leaves
// SetActive(true) (or SetMidiData) with Active already true: the outputs made before
// remain, the failing track's output remains with an inactive port (sending through
// it does nothing), and the tracks after it have none. SetActive(false) clears them.
// Activating without a song makes no outputs.
//
// Threads: the window thread, except that the iterator reads the outputs and
// advances EventIndex on the player's timer thread while a song plays; the player
// stops its timer before the window deactivates the outputs.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cmpMidiOutput.h"

namespace vendrel {

class TMidiData;
class TMidiTrackStream;

class TTrackOutput {
public:
    TTrackOutput();
    ~TTrackOutput();   // frees OutputPort (which silences and leaves its device)
    TTrackOutput(const TTrackOutput&) = delete;
    TTrackOutput& operator=(const TTrackOutput&) = delete;

    TMidiTrackStream* Track = nullptr;            // the track; not owned
    std::unique_ptr<TMidiOutputPort> OutputPort;  // the track's port; owned
    int32_t EventIndex = 0;                       // next event of Track the iterator examines
};

class TTrackOutputs {
public:
    TTrackOutputs();
    ~TTrackOutputs();   // ClearOutputs
    TTrackOutputs(const TTrackOutputs&) = delete;
    TTrackOutputs& operator=(const TTrackOutputs&) = delete;

    // --- properties
    // Device number each track's port gets at activation; read only then.
    int32_t DefaultOutputPort = 0;
    TMidiData* MidiData() const { return FMidiData; }
    // Another song: remember Active, deactivate, store, reactivate (rebuilding the
    // outputs). The same song: nothing. Not owned; nullptr detaches.
    void SetMidiData(TMidiData* Song);
    bool Active() const { return FActive; }
    // True: CreateOutputs; false: ClearOutputs. The same value: nothing.
    void SetActive(bool Value);

    // --- the outputs
    int32_t Count() const { return int32_t(FOutputs.size()); }
    // The Index-th output, or nullptr when Index is outside 0..Count-1.
    TTrackOutput* Items(int32_t Index) const;

    // --- operations
    // AddOutput(track, DefaultOutputPort) for every track of the song, in order.
    void CreateOutputs();
    // A new output for Track with an active port on PortId (EMidiOutputPort when it
    // cannot be opened; the output stays, its port inactive).
    TTrackOutput* AddOutput(TMidiTrackStream* Track, int32_t PortId);
    // Frees the outputs first to last.
    void ClearOutputs();
    // On every output's port, in order.
    void AllNotesOff();
    void ResetControllers();
    // Every output's EventIndex := 0.
    void ResetIndexes();
    // Every output's port SetPatch(track's Bank, Patch, Channel), in order: only
    // programs that differ from the device's record are sent.
    void SendPatches();
    // The settled chase on every output's port (TMidiOutputPort), in order.
    void BeginChase(bool FromDefaults) noexcept;
    void EndChase() noexcept;
    // The stream clock of the first active port's device that has one (the built-in
    // synthesizer), else nullptr: what the player times the song on.
    std::shared_ptr<const vendrel::IStreamClock> StreamClock() const;

private:
    TMidiData* FMidiData = nullptr;
    bool FActive = false;
    std::vector<std::unique_ptr<TTrackOutput>> FOutputs;   // in track order
};

} // namespace vendrel
