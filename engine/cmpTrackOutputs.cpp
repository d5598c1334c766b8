/*
 * Builds one output per track of the attached song, each owning a port and a read index into that
 * track, and passes operations on the whole song to every port in track order. Activation creates
 * and opens the outputs, deactivation destroys them, so the list is filled only while active with
 * a song attached. Nothing here locks: the player's timer step walks the same outputs, so the
 * player must be stopped before they are deactivated or given another song.
 */
#include "engine/cmpTrackOutputs.h"

#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

// --- TTrackOutput

TTrackOutput::TTrackOutput() = default;

TTrackOutput::~TTrackOutput()
{
    OutputPort.reset();
}

// --- TTrackOutputs

TTrackOutputs::TTrackOutputs() = default;

TTrackOutputs::~TTrackOutputs()
{
    ClearOutputs();
}

void TTrackOutputs::SetMidiData(TMidiData* Song)
{
    // Compared by pointer: a song read anew into the same container keeps its present outputs
    // until SetActive goes false and then true.
    if (Song == FMidiData)
        return;
    const bool wasActive = FActive;
    // The outputs point into the old song's tracks, so they go before the song is replaced.
    SetActive(false);
    FMidiData = Song;
    SetActive(wasActive);
}

void TTrackOutputs::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    if (Value)
        CreateOutputs();
    else
        ClearOutputs();
}

TTrackOutput* TTrackOutputs::Items(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FOutputs[std::size_t(Index)].get();
}

void TTrackOutputs::CreateOutputs()
{
    // FActive stays true here, so a later SetMidiData still creates the outputs.
    if (!FMidiData)
        return;   // nothing to route
    for (int32_t i = 0; i < FMidiData->TrackCount(); ++i)
        AddOutput(FMidiData->GetTrack(i), DefaultOutputPort);
}

TTrackOutput* TTrackOutputs::AddOutput(TMidiTrackStream* Track, int32_t PortId)
{
    // A null track gets an output too, which keeps Items(3) the output of track 3.
    FOutputs.push_back(std::make_unique<TTrackOutput>());
    TTrackOutput* output = FOutputs.back().get();
    output->OutputPort = std::make_unique<TMidiOutputPort>();
    output->Track = Track;
    output->EventIndex = 0;
    output->OutputPort->SetPortId(PortId);
    // The port counts notes only on the channels its track plays them on.
    if (Track)
        output->OutputPort->SetNoteChannels(Track->NoteChannels);
    output->OutputPort->SetActive(true);
    return output;
}

void TTrackOutputs::ClearOutputs()
{
    // First to last, without moving the rest down after each (a song may have
    // 65,535 outputs).
    std::vector<std::unique_ptr<TTrackOutput>> outputs = std::move(FOutputs);
    FOutputs.clear();
    for (std::unique_ptr<TTrackOutput>& output : outputs)
        output.reset();   // its port sends its note-offs and resets, and may close the device
}

void TTrackOutputs::AllNotesOff()
{
    for (const std::unique_ptr<TTrackOutput>& output : FOutputs)
        output->OutputPort->AllNotesOff();
}

void TTrackOutputs::ResetControllers()
{
    for (const std::unique_ptr<TTrackOutput>& output : FOutputs)
        output->OutputPort->ResetControllers();
}

void TTrackOutputs::ResetIndexes()
{
    for (const std::unique_ptr<TTrackOutput>& output : FOutputs)
        output->EventIndex = 0;
}

void TTrackOutputs::SendPatches()
{
    // Bank, patch and channel come from the track, so an output without one sends nothing.
    for (const std::unique_ptr<TTrackOutput>& output : FOutputs) {
        if (const TMidiTrackStream* track = output->Track)
            output->OutputPort->SetPatch(track->Bank, track->Patch, track->Channel);
    }
}

void TTrackOutputs::BeginChase(bool FromDefaults) noexcept
{
    for (const std::unique_ptr<TTrackOutput>& output : FOutputs)
        output->OutputPort->BeginChase(FromDefaults);
}

void TTrackOutputs::EndChase() noexcept
{
    for (const std::unique_ptr<TTrackOutput>& output : FOutputs)
        output->OutputPort->EndChase();
}

std::shared_ptr<const vendrel::IStreamClock> TTrackOutputs::StreamClock() const
{
    // The first active port with a clock decides for the whole song; nullptr leaves the player on
    // its timer's clock.
    for (const auto& output : FOutputs)
        if (output->OutputPort && output->OutputPort->Active())
            if (auto clock = output->OutputPort->StreamClock())
                return clock;
    return nullptr;
}

} // namespace vendrel
