#pragma once
// A song built in code, written to a temporary file and loaded into a TMidiData,
// for the engine tests.

#include <string>

#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

namespace enginetest {

using namespace vendrel;

class LoadedSong {
public:
    explicit LoadedSong(const testmidi::Bytes& bytes, const std::string& name = "song.mid")
        : FFile(name, bytes)
    {
        Data.FileName = FFile.Name();
        Data.SetActive(true);
    }

    TMidiData Data;

private:
    testmidi::TempFile FFile;
};

} // namespace enginetest
