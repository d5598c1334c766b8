#pragma once
// The per-user registration of this program as the handler of MIDI and karaoke
// files (.mid, .midi and .kar, MIME type audio/midi with its alias audio/x-midi), in
// the desktop's own form:
//
//   <data home>/applications/io.github.vendrel.Vendrel.desktop   the program's desktop
//                                         entry, the installed one's fields with
//                                         Exec="<program>" %F (shown in menus)
//   <data home>/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg   its icon
//   <config home>/mimeapps.list           [Default Applications]
//                                         audio/midi=io.github.vendrel.Vendrel.desktop;
//
//   RegisterFileTypes(ProgramFilePath(), UserXdgFolders());   // throws EFileTypes
//   UnregisterFileTypes(UserXdgFolders());                    // vendrel --unregister
//   (ProgramFilePath: platform/UserFolders.h)
//
// The entry and the icon are written at every call. The defaults are set at the
// first registration (no entry of ours yet); later ones set a type's default only
// while it still names our entry or nothing, so a handler the user chose since is
// kept. Every other line of mimeapps.list is kept. Each file is replaced whole
// (write aside, then rename). Window thread; plain file work, no Qt.

#include "common/Exceptions.h"

#include <string>

namespace vendrel {

// The registration failed; the message says which file and why.
class EFileTypes : public Exception {
public:
    using Exception::Exception;
};

// The program's name on the desktop: desktop entry, icon and metainfo are named so.
inline constexpr const char* DesktopAppId = "io.github.vendrel.Vendrel";
inline constexpr const char* DesktopEntryFileName = "io.github.vendrel.Vendrel.desktop";
// The entry earlier versions wrote; still ours when found, removed by UnregisterFileTypes.
inline constexpr const char* OldDesktopEntryFileName = "LorvaneMidiFile.desktop";

struct XdgFolders {
    std::string DataHome;    // where "applications/" and "icons/" lie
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
// [Default Applications] section (a new one at the end when there is none). With
// Overrule false a default that names another entry first is kept. Other lines, and
// other sections, stay as they were.
std::string MimeAppsWithDefaults(const std::string& Existing, bool Overrule = true);

// Existing without our entries: removed from every default list of [Default
// Applications], and a line left without any entry removed.
std::string MimeAppsWithoutUs(const std::string& Existing);

// Writes the entry, the icon and the defaults (see above). A folder that is missing
// is created. Throws EFileTypes "Unable to register the file types: <reason>".
void RegisterFileTypes(const std::string& ProgramPath, const XdgFolders& Folders);

// Removes what RegisterFileTypes wrote: the entry (and the old one), the icon, our
// defaults. Missing files are no error. Throws EFileTypes
// "Unable to unregister the file types: <reason>".
void UnregisterFileTypes(const XdgFolders& Folders);

} // namespace vendrel
