#pragma once
// The desktop's list of recently used files (freedesktop's recently-used.xbel in
// the user's data folder), which file choosers, docks and the desktop's "Recent"
// places read. Written through GLib's bookmark file, the same reader and writer
// GTK uses, so the entries of other programs stay as they are.
//
//   AddToDesktopRecent(DesktopRecentPath(), "/songs/a.kar", "audio/midi");
//
// Window thread: reads and replaces the whole file (GLib writes it aside and
// renames it over the old one).

#include <string>

namespace vendrel {

// $XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel.
std::string DesktopRecentPath();

// Records Path (an absolute file name) as used now by this program, with its MIME
// type. False when nothing was written: Path is not absolute, or the list exists but
// cannot be read or understood (it is then left alone, never replaced by ours), or
// it cannot be written.
bool AddToDesktopRecent(const std::string& ListPath, const std::string& Path, const std::string& MimeType);

} // namespace vendrel
