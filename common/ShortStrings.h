#pragma once
// Helpers for short strings: byte strings of at most 255 characters, as the
// settings, labels and lyric lines use them. Every helper first cuts longer input
// to 255 bytes. Bytes are taken as they are (Windows Western or DOS code page);
// nothing here depends on the locale.

#include <string>

namespace vendrel {

inline constexpr std::size_t ShortStringMax = 255;

// The first 255 bytes of S.
std::string ToShort(const std::string& S);

// S without its leading spaces (0x20 only).
std::string TrimLeadingSpaces(const std::string& S);

// Removes the trailing spaces (0x20 only) of S in place.
void TrimTrailingSpaces(std::string& S);

// Removes the leading spaces, then the trailing spaces, then every tab anywhere.
std::string TrimSpacesAndTabs(const std::string& S);

// Removes leading and trailing characters 0x09..0x0D and spaces, then every space
// inside; the result is cut to MaxLength bytes (a negative MaxLength gives "").
std::string StripBlanks(const std::string& S, int MaxLength);

// Upper-cases a..z; the German umlauts of the Windows Western (0xE4, 0xF6, 0xFC) and
// DOS (0x84, 0x94, 0x81) code pages to their capitals; the sharp s (0xDF, DOS 0xE1)
// to "SS". Other bytes are unchanged. The result may be longer than 255 bytes.
std::string UpperCaseGerman(const std::string& S);

// Whether a file (not a folder) of that name exists.
bool ShortFileExists(const std::string& Name);

// The decimal text of N.
std::string IntToShort(long long N);

// The integer value of S; when S as a whole is not a valid integer, the value of its
// leading part up to the first character that is not valid (0 when there is none).
// Valid: optional leading spaces, an optional sign, decimal digits, or '$' / "0x"
// followed by hex digits. Values beyond 32 bits stop the number where it overflows.
int ParseLeadingInt(const std::string& S);

} // namespace vendrel
