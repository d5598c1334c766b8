// The song container opening a RIFF file (form RMID, its "data" chunk holding the
// Standard MIDI File) by name, as the player window does.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    TMidiData Song;
    Song.FileName = fuzz::InputFile("song.rmi", Data, Size);
    try {
        Song.SetActive(true);
    } catch (const Exception&) {
        return 0;
    }
    return 0;
}
