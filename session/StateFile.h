#pragma once
// Reading the program's state files (song memory, queue, recent files) so that
// reading never costs the user what the file held: line ends of any system and a
// byte order mark are no errors, and a file that cannot be read as text is put
// aside under a new name before anything is written in its place.
//
//   StateFileText Read = ReadStateFile(Path, "song memory");
//   for (const std::string& Line : Read.Lines) ...      // what could be read
//   if (!Read.Notice.empty()) Show(Read.Notice);        // once: the file was set aside
//
// A file is set aside (renamed to "<Path>.bad-YYYYMMDD-HHMMSS", local time) when
// it is there but cannot be read, is longer than MaxBytes or holds a zero byte;
// also when its caller finds no line of it that reads (SetStateFileAside). Missing,
// or a folder or pipe of that name (which a save then fails on), is simply empty. No Qt; one thread at a time.

#include <cstddef>
#include <string>
#include <vector>

namespace vendrel {

struct StateFileText {
    std::vector<std::string> Lines;   // without their line ends (LF, CR LF or CR)
    bool HadText = false;             // a line with anything but blanks in it
    std::string Notice;               // "" or the one line saying where the file went
};

inline constexpr std::size_t MaxStateFileBytes = 4u << 20;

// Path's lines, a UTF-8 byte order mark taken off the first. What names the file for
// the notice ("song memory", "song queue").
StateFileText ReadStateFile(const std::string& Path, const std::string& What,
                            std::size_t MaxBytes = MaxStateFileBytes);

// Renames Path aside (above) and returns the notice: "The song memory file <Path>
// could not be read; it is kept as <new name>." or, when even that fails, why it is
// left where it is.
std::string SetStateFileAside(const std::string& Path, const std::string& What, const std::string& Why);

// Splits Text into lines at LF, CR LF and CR, a UTF-8 byte order mark taken off first.
std::vector<std::string> TextLines(const std::string& Text);

// Text without a UTF-8 byte order mark at its start.
std::string WithoutByteOrderMark(const std::string& Text);

} // namespace vendrel
