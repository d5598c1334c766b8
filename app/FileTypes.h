#pragma once
// The per-user registration of this program as the handler of MIDI and karaoke
// files (.mid and .kar, MIME type audio/midi with its alias audio/x-midi), in the
// desktop's own form:
//
//   <data home>/applications/LorvaneMidiFile.desktop    the program's desktop entry,
//                                                       Exec="<program>" %f
//   <config home>/mimeapps.list                         [Default Applications]
//                                                       audio/midi=LorvaneMidiFile.desktop;
//
//   RegisterFileTypes(ProgramFilePath(), UserXdgFolders());   // throws EFileTypes
//   (ProgramFilePath: platform/UserFolders.h)
//
// Both files are written at every call, whatever they held; every other line of
// mimeapps.list is kept. Each file is replaced whole (write aside, then rename).
// Window thread; plain file work, no Qt.

#include "common/Exceptions.h"

#include <string>

namespace vendrel {

// The registration failed; the message says which file and why.
class EFileTypes : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* FileTypeName = "LorvaneMidiFile";
inline constexpr const char* DesktopEntryFileName = "LorvaneMidiFile.desktop";

struct XdgFolders {
    std::string DataHome;    // where "applications/" lies
    std::string ConfigHome;  // where "mimeapps.list" lies
};

// $XDG_DATA_HOME or ~/.local/share, and $XDG_CONFIG_HOME or ~/.config (a variable
// that is not an absolute path counts as unset).
XdgFolders UserXdgFolders();

// Path as one quoted argument of an Exec line, with the escapes the desktop entry
// format asks for: inside the quotes \" \` \$ \\, a literal % as %%, and then the
// string escapes of the file (\\ for a backslash, \n \t \r), so a path holding
// blanks, quotes, dollars or backslashes comes out unchanged at the launcher.
std::string ExecQuoted(const std::string& Path);

// The whole desktop entry for ProgramPath.
std::string DesktopEntryText(const std::string& ProgramPath);

// Existing (the text of a mimeapps.list, possibly empty) with the default
// application of audio/midi and audio/x-midi set to this program's entry in every
// [Default Applications] section (a new one at the end when there is none). Other
// lines, and other sections, stay as they were.
std::string MimeAppsWithDefaults(const std::string& Existing);

// Writes both files. A folder that is missing is created. Throws EFileTypes
// "Unable to register the file types: <reason>".
void RegisterFileTypes(const std::string& ProgramPath, const XdgFolders& Folders);

} // namespace vendrel
