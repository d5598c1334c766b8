#pragma once
// The song library from the command line (the index of session/LibraryDatabase.h at
// its default place, $XDG_DATA_HOME/vendrel/library.sqlite):
//
//   vendrel --library-add DIR [--pattern auto|artist-title|title-artist|title]
//   vendrel --library-remove DIR
//   vendrel --library-scan
//   vendrel --search WORDS...
//
// --library-add adds the folder (and sets its file-name pattern) and scans it;
// --library-scan rescans every folder; both print the scan's one summary line.
// --library-remove drops the folder and its songs. --search prints one JSON line
// per hit, best first: {"path","title","artist","length_ms","score"}.
//
// Exit codes: 0 done (--search: something found); 1 nothing found, no such folder,
// or the index failed (one line "vendrel: <reason>" on Err); 2 bad arguments.

#include <cstdio>
#include <string>
#include <vector>

namespace vendrel {

// Whether Arg is one of the options above that starts a library command.
bool IsLibraryCommand(const std::string& Arg);

// Args: everything after the program name, the command first.
int RunLibraryCommand(const std::vector<std::string>& Args, std::FILE* Out, std::FILE* Err);

} // namespace vendrel
