#pragma once
// The per-user registration of this program as the handler of MIDI and karaoke
// files (.mid, .midi and .kar: audio/midi; RIFF MIDI .rmi: audio/x-rmid), in the
// desktop's own form, for what no installed copy already provides:
//
//   <data home>/applications/io.github.vendrel.Vendrel.desktop   the desktop entry,
//                                the installed one's fields with Exec=<program> %F
//   <data home>/icons/hicolor/scalable/apps/io.github.vendrel.Vendrel.svg   its icon
//   <data home>/mime/packages/io.github.vendrel.Vendrel.xml      the RIFF MIDI type
//   <config home>/mimeapps.list  [Default Applications] audio/midi=<entry>;
//   <state folder>/registered    the files above that this registration wrote
//
//   RegisterFileTypes(ProgramFilePath(), UserXdgFolders());   // throws EFileTypes
//   UnregisterFileTypes(UserXdgFolders());                    // vendrel --unregister
//   (ProgramFilePath: platform/UserFolders.h)
//
// An entry, icon or MIME package of the same name that an installation put in the
// data home or in a system data folder is left alone and not doubled (one of ours
// that it now shadows goes); ours are rewritten when they differ. The defaults are
// set at the first registration (no list yet); later ones set a type's default only
// while it still names our entry or nothing, so a handler the user chose since is
// kept. Every other line of mimeapps.list is kept. Each file is replaced whole
// (write aside, then rename). After a change the desktop's caches are rebuilt
// (update-mime-database, update-desktop-database, where installed). Unregistering
// removes only the files in the list, and our defaults. Window thread; plain file
// work, no Qt.

#include "common/Exceptions.h"

#include <string>
#include <vector>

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

// The file name of the MIME package (data/io.github.vendrel.Vendrel.xml).
inline constexpr const char* MimePackageFileName = "io.github.vendrel.Vendrel.xml";

struct XdgFolders {
    std::string DataHome;    // where "applications/", "icons/" and "mime/" lie
    std::string ConfigHome;  // where "mimeapps.list" lies
    // The system's data folders, searched for installed entries, icons and MIME
    // packages; none in tests that want to see only their own files.
    std::vector<std::string> DataDirs;
    std::string StateFolder;  // where the list of files written is kept
};

// $XDG_DATA_HOME or ~/.local/share, $XDG_CONFIG_HOME or ~/.config, the folders of
// $XDG_DATA_DIRS or /usr/local/share and /usr/share, and the player's state folder
// ($XDG_STATE_HOME or ~/.local/state, then "vendrel"). A variable that is not an
// absolute path counts as unset.
XdgFolders UserXdgFolders();

// Path as one argument of an Exec line, as both the desktop entry format and the
// simpler readers of it (xdg-utils, which splits at blanks and knows no quotes)
// take it: bare when it holds none of the format's reserved characters, else
// quoted with \" \` \$ \\ inside the quotes; a literal % always as %%; and then
// the string escapes of the file (\\ for a backslash, \n \t \r), so a path holding
// blanks, quotes, dollars or backslashes comes out unchanged at the launcher.
std::string ExecArgument(const std::string& Path);

// The whole desktop entry for ProgramPath.
std::string DesktopEntryText(const std::string& ProgramPath);

// Existing (the text of a mimeapps.list, possibly empty) with the default
// application of audio/midi and audio/x-rmid set to this program's entry in every
// [Default Applications] section (a new one at the end when there is none). With
// Overrule false a default that names another entry first is kept. Other lines, and
// other sections, stay as they were.
std::string MimeAppsWithDefaults(const std::string& Existing, bool Overrule = true);

// Existing without our entries: removed from every default list of [Default
// Applications], and a line left without any entry removed.
std::string MimeAppsWithoutUs(const std::string& Existing);

// Writes what no installation provides, and the defaults (see above). A folder that
// is missing is created. Throws EFileTypes "Unable to register the file types: <reason>".
void RegisterFileTypes(const std::string& ProgramPath, const XdgFolders& Folders);

// Removes what RegisterFileTypes wrote (the files of its list; without a list, an
// entry an earlier version wrote, known by its quoted Exec, and its icon) and our
// defaults. Missing files are no error. Throws EFileTypes
// "Unable to unregister the file types: <reason>".
void UnregisterFileTypes(const XdgFolders& Folders);

} // namespace vendrel
