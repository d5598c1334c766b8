#pragma once
// How the bytes of a song's lyric become text on the screen. Karaoke files carry
// their words as bytes without saying which code page: old songs are Windows-1252
// (umlauts as single bytes), newer ones UTF-8. A text is read as UTF-8 when its
// bytes are valid UTF-8, otherwise as Windows-1252; the decision is made once for
// the whole lyric of a song, and the same decoding is then used for the view's
// lines, for the syllables searched in them and for the chord line, so a syllable
// decodes to exactly the characters it has inside its line.
//
//   TLyricEncoding enc = LyricEncodingOf(lines);     // the song's lines
//   std::string shown = DecodeLyric(line, enc);      // UTF-8 for the screen
//
// Core code: no Qt, no locale; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel {

enum class TLyricEncoding : uint8_t {
    Windows1252,  // every byte one character; 0x81, 0x8D, 0x8F, 0x90, 0x9D keep their C1 code points
    Utf8,         // valid sequences as they are; a stray byte still reads as Windows-1252
};

// Whether Bytes is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Pure ASCII and the empty text are.
bool IsValidUtf8(std::string_view Bytes);

// Utf8 when Bytes is valid UTF-8, else Windows1252.
TLyricEncoding LyricEncodingOf(std::string_view Bytes);
// The same over several texts taken together (the lines of one song).
TLyricEncoding LyricEncodingOf(const std::vector<std::string>& Texts);

// Bytes as UTF-8 text in the given encoding. Never fails; the result is always
// valid UTF-8. A UTF-8 sequence cut off at the end of Bytes (a syllable cut to 255
// bytes) reads byte by byte as Windows-1252.
std::string DecodeLyric(std::string_view Bytes, TLyricEncoding Encoding);
// Bytes in their own encoding: LyricEncodingOf(Bytes).
std::string DecodeLyric(std::string_view Bytes);

} // namespace vendrel
