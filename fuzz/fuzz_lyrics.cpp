// The lyric scan of a song file with its own event reader: lines, syllables and the
// encoding, detected and forced. Every line must be UTF-8 and every syllable's place
// must lie inside its line.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "common/Exceptions.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"
#include "lyrics/midiRead.h"

namespace {

// UTF-16 code units of UTF-8 text (as a QString counts them).
int Utf16Length(const std::string& Text)
{
    int Units = 0;
    for (const unsigned char C : Text) {
        if ((C & 0xC0) != 0x80)
            Units += C >= 0xF0 ? 2 : 1;
    }
    return Units;
}

void Check(const vendrel::TLyricLayout& Layout)
{
    for (const std::string& Line : Layout.Lines)
        if (!vendrel::IsValidUtf8(Line))
            __builtin_trap();
    for (const vendrel::TLyricSyllable& S : Layout.Syllables) {
        if (!vendrel::IsValidUtf8(S.Text))
            __builtin_trap();
        if (S.Line < 0)
            continue;
        if (std::size_t(S.Line) >= Layout.Lines.size())
            __builtin_trap();
        const std::string& Line = Layout.Lines[std::size_t(S.Line)];
        if (S.ByteStart < 0 || S.ByteLength < 0 || std::size_t(S.ByteStart) + std::size_t(S.ByteLength) > Line.size() ||
            S.Start < 0 || S.Length < 0 || S.Start + S.Length > Utf16Length(Line))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size)
{
    const std::string Song = fuzz::InputFile("song.kar", Data, Size);
    try {
        Check(vendrel::ScanLyricLayout(Song));
        // The encoding the user may choose instead, picked by the input's last byte.
        const auto& Encodings = vendrel::LyricEncodings();
        if (Size > 0 && !Encodings.empty())
            Check(vendrel::ScanLyricLayout(Song, Encodings[Data[Size - 1] % Encodings.size()]));
    } catch (const vendrel::midiRead::EMidiRead&) {
        // a reading error, returned to the caller
    }
    return 0;
}
