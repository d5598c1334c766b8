// The lyric window's scan of a song file (lyric source, first chord, lines) with its
// own event reader, and the decoding of every line it finds for display.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "common/Exceptions.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"
#include "lyrics/midiRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    static const bool Quiet = [] {
        midiRead::SetMessageBoxHook([](const std::string&) {});   // reading errors: no output
        return true;
    }();
    (void)Quiet;
    const std::string Song = fuzz::InputFile("song.kar", Data, Size);
    try {
        const vendrel::TLyricScan Scan = vendrel::ScanLyrics(Song);
        const vendrel::TLyricEncoding Encoding = vendrel::LyricEncodingOf(Scan.Lines);
        for (const std::string& Line : Scan.Lines) {
            const std::string Shown = vendrel::DecodeLyric(Line, Encoding);
            if (!vendrel::IsValidUtf8(Shown))
                __builtin_trap();   // the window is given UTF-8 only
            vendrel::SplitViewLines(Line);
        }
        if (Scan.FirstChord)
            vendrel::DecodeLyric(*Scan.FirstChord);
    } catch (const EAbort&) {
        // a reading error, shown through the hook
    }
    return 0;
}
