#pragma once
// How the bytes of a song's lyric become text on the screen. Karaoke files carry
// their words as bytes without saying which code page: old Western songs are
// Windows-1252, Russian ones Windows-1251 or KOI8-R, Japanese ones Shift-JIS, newer
// ones UTF-8. The encoding is decided once for the whole lyric of a song (or for a
// whole .txt file), and the same decoding is then used for the view's lines, for
// every syllable marked in them and for the chord line, so a syllable decodes to
// exactly the characters it has inside its line.
//
//   TLyricEncoding enc = DetectLyricEncoding(allLyricBytes);   // BOM, UTF-8, detector, 1252
//   std::string shown = DecodeLyric(syllable, enc);             // UTF-8 for the screen
//   LyricEncodingName(enc);                                     // "shift_jis"
//
// Detection: a byte-order mark wins (UTF-8, UTF-16 LE or BE); else valid UTF-8
// (pure ASCII too); else uchardet's guess among the encodings below; else, when
// the detector is unsure or names one we do not offer, Windows-1252.
//
// Core code: no Qt, no locale; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel {

enum class TLyricEncoding : uint8_t {
    Windows1252,  // every byte one character; 0x81, 0x8D, 0x8F, 0x90, 0x9D keep their C1 code points
    Utf8,         // valid sequences as they are; a stray byte still reads as Windows-1252
    Utf16,        // by its byte-order mark; little-endian without one
    Windows1250,  // Central European
    Windows1251,  // Cyrillic
    Windows1253,  // Greek
    Windows1254,  // Turkish
    Windows1257,  // Baltic
    Koi8R,        // Russian
    Windows874,   // Thai (a superset of TIS-620)
    ShiftJis,     // Japanese (Windows code page 932)
    EucJp,        // Japanese
    Gb18030,      // Simplified Chinese (a superset of GBK and GB2312)
    Big5,         // Traditional Chinese
    EucKr,        // Korean (Windows code page 949)
    Windows1255,  // Hebrew
    Windows1256,  // Arabic
};

// Every encoding, in the order a menu offers them.
const std::vector<TLyricEncoding>& LyricEncodings();
// The lower-case name: "windows-1252", "utf-8", "utf-16", "windows-1251", "koi8-r",
// "windows-874", "shift_jis", "euc-jp", "gb18030", "big5", "euc-kr", "windows-1255", ...
const char* LyricEncodingName(TLyricEncoding Encoding);
// The name with the script it writes, for a menu: "windows-1251 (Cyrillic)",
// "shift_jis (Japanese)", "utf-8 (Unicode)".
std::string LyricEncodingLabel(TLyricEncoding Encoding);
// The encoding of a name as LyricEncodingName gives it (any case); none for others.
std::optional<TLyricEncoding> LyricEncodingFromName(std::string_view Name);

// Whether Bytes is well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF). Pure ASCII and the empty text are.
bool IsValidUtf8(std::string_view Bytes);

// The quick choice between the two Western readings: Utf8 when Bytes is valid
// UTF-8, else Windows1252 (window titles, file names).
TLyricEncoding LyricEncodingOf(std::string_view Bytes);
// The same over several texts taken together.
TLyricEncoding LyricEncodingOf(const std::vector<std::string>& Texts);

// The full decision for a song's lyric or a text file (see above). Bytes is all of
// its lyric text at once; a detector needs more than one syllable to be sure.
TLyricEncoding DetectLyricEncoding(std::string_view Bytes);

// Bytes as UTF-8 text in the given encoding. Never fails; the result is always
// valid UTF-8. Bytes that are no character of the encoding become U+FFFD, except
// in Utf8, where a stray byte (a sequence cut off by the 255-byte limit, say)
// reads as Windows-1252. A byte-order mark at the start of Utf16 text is dropped.
std::string DecodeLyric(std::string_view Bytes, TLyricEncoding Encoding);
// Bytes in their own encoding: LyricEncodingOf(Bytes).
std::string DecodeLyric(std::string_view Bytes);

// The length of a byte-order mark at the start of Bytes (3 for UTF-8, 2 for UTF-16),
// 0 without one; Encoding tells which.
std::size_t ByteOrderMark(std::string_view Bytes, TLyricEncoding* Encoding = nullptr);

} // namespace vendrel
