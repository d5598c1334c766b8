// The settings file: parsing any text, reading every section of it, and writing the
// values back, which must read back the same and keep every line it did not write.

#include <cstddef>
#include <cstdint>
#include <string>

#include "session/IniFile.h"
#include "session/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    vendrel::IniFile Ini;
    Ini.SetText(std::string(reinterpret_cast<const char*>(Data), Size));
    const vendrel::PlayerSettings Player = vendrel::ReadPlayerSettings(Ini);
    const vendrel::LyricFormSettings Form = vendrel::ReadLyricFormSettings(Ini, 640);
    const vendrel::TLyricStageSettings Stage = vendrel::ReadLyricStageSettings(Ini);

    vendrel::WritePlayerSettings(Ini, Player);
    vendrel::WriteLyricFormSettings(Ini, Form);
    vendrel::WriteLyricStageSettings(Ini, Stage);
    vendrel::IniFile Again;
    Again.SetText(Ini.Text());
    // A value that holds a line break cannot be stored; it is written empty.
    auto Storable = [](const std::string& S) {
        return S.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    };
    vendrel::PlayerSettings Expected = Player;
    if (!Storable(Expected.MidiFileName))
        Expected.MidiFileName.clear();
    if (!Storable(Expected.LyricFont.Name))
        Expected.LyricFont.Name.clear();
    if (!(vendrel::ReadPlayerSettings(Again) == Expected) || !(vendrel::ReadLyricFormSettings(Again, 640) == Form) ||
        !(vendrel::ReadLyricStageSettings(Again) == Stage))
        __builtin_trap();
    // Text is stable: the file written and read again is the same file.
    if (Again.Text() != Ini.Text())
        __builtin_trap();
    return 0;
}
