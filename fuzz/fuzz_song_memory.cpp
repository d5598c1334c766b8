// The song container reading a Standard MIDI File from memory, then the song
// position moving over what loaded (to the end, to a time, back to the start).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/cmpMidiIterator.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

// Keeps the reads of every record from being optimised away.
volatile int64_t Sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    TMemoryStream Stream(std::vector<uint8_t>(Data, Data + Size));
    TMidiData Song;
    try {
        Song.ReadHeader(Stream);
        Song.ReadTracks(Stream);
    } catch (const Exception&) {
        return 0;   // refused with a message: what a bad file must get
    }
    int64_t Sum = 0;
    for (int32_t T = 0; T < Song.TrackCount(); ++T) {
        const TMidiTrackStream* Track = Song.GetTrack(T);
        for (int32_t I = 0; I < Track->EventCount; ++I)
            Sum += Track->GetEvent(I)->Time;
        if (Track->EventCount > 0)
            Sum += Track->FindEvent(Track->GetEvent(Track->EventCount / 2)->Time, uint8_t(Sum & 1));
    }
    TMidiPosition Position;
    Position.SetMidiData(&Song);
    Position.GotoEnd();
    Position.SetTime(Position.Time() / 2);
    Position.SetBarBeatTick(0, 0, 0);
    Sink = Sum + Position.Time();
    return 0;
}
