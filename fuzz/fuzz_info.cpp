// The `vendrel --info` report of a song file: loading, the position's measures,
// the lyric scan and the JSON text, which must stay one line of valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "cli/SongReport.h"
#include "lyrics/LyricEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    // The extension chooses the route, plain or RIFF: named as its content begins.
    const bool Riff = Size >= 4 && std::memcmp(Data, "RIFF", 4) == 0;
    const std::string Song = fuzz::InputFile(Riff ? "song.rmi" : "song.mid", Data, Size);
    const vendrel::SongInfo Info = vendrel::ReadSongInfo(Song);
    const std::string Json = vendrel::SongInfoJson(Info);
    if (Json.empty() || Json.front() != '{' || Json.back() != '}' || Json.find('\n') != std::string::npos ||
        !vendrel::IsValidUtf8(Json))
        __builtin_trap();
    if (Info.Loaded && (Info.EndTick < 0 || Info.Bars < 1))
        __builtin_trap();
    return 0;
}
