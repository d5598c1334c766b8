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
//
// The program's command line is read in app/ (QCommandLineParser); this gets the
// values as written:
//
//   LibraryArguments a;  a.Command = LibraryArguments::TCommand::Search;  a.Words = {"hundred", "ball"};
//   const int exitCode = RunLibraryCommand(a, stdout, stderr);
//
// Runs on the calling thread (the scan uses threads of its own).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vendrel {

struct LibraryArguments {
    enum class TCommand { Add, Remove, Scan, Search };
    TCommand Command = TCommand::Scan;
    std::string Folder = {};                  // Add, Remove: DIR as written
    std::optional<std::string> Pattern = {};  // Add: --pattern as written
    std::vector<std::string> Words = {};      // Search
};

int RunLibraryCommand(const LibraryArguments& Args, std::FILE* Out, std::FILE* Err);

} // namespace vendrel
