#pragma once
// A scan of the library's folders: walks every folder, reads each song file that is
// new or whose size or modification time changed (on worker threads over the
// machine's cores), writes the rows through one writer, and drops the rows of files
// that are gone. A song that fails to load keeps a row with its error.
//
//   std::atomic<bool> cancel{false};
//   TLibraryScanOptions o;  o.Progress = [](const TLibraryScanProgress& p) { ... };
//   o.Cancel = &cancel;
//   TLibraryScanSummary s = RunLibraryScan(db, o);
//   std::puts(LibraryScanSummaryLine(s).c_str());
//
// Threads: RunLibraryScan blocks its caller, which is the one writer (db is used on
// that thread only); the workers only read files and hand rows over a bounded queue.
// Progress is called on the caller's thread between transactions. Cancel stops the
// reading of further files; what was read is written, what was not keeps its old row.
// Transactions: at most ~250 ms or 500 songs each, so a kill loses at most that much
// work and leaves a consistent index.

#include "session/LibraryDatabase.h"
#include "session/LibrarySongReader.h"
#include "lyrics/MelodyChannel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vendrel {

struct TLibraryScanProgress {
    int64_t Done = 0;    // files read so far
    int64_t Total = 0;   // files to read in this scan (new or changed)
};

struct TLibraryScanOptions {
    int Threads = 0;   // worker threads; 0: one per core
    std::function<void(const TLibraryScanProgress&)> Progress;
    const std::atomic<bool>* Cancel = nullptr;
    TMelodyChannelFinder Melody = MelodyChannelOf;   // lyrics/MelodyChannel.h
    // Only the folders whose paths are listed (all when empty).
    std::vector<std::string> OnlyFolders;
};

struct TLibraryScanSummary {
    int64_t Folders = 0;     // in the library (the scan may have read fewer)
    int64_t Files = 0;       // song files found
    int64_t Unchanged = 0;   // skipped by size and time
    int64_t Added = 0;
    int64_t Updated = 0;
    int64_t Removed = 0;     // rows of files gone
    int64_t Failed = 0;      // read in this scan and failed to load
    int64_t Songs = 0;       // rows in the library afterwards
    int64_t FailedTotal = 0; // of which failing to load
    double Seconds = 0;
    bool Cancelled = false;
    std::vector<std::string> MissingFolders;   // folders that could not be read (rows kept)
};

TLibraryScanSummary RunLibraryScan(TLibraryDatabase& Db, const TLibraryScanOptions& Options = {});

// "library: 1200 songs (3 failing) in 2 folders; 10 added, 2 updated, 1 removed,
// 1187 unchanged, 1 failed; 0.84 s" (and ", cancelled" when it was).
std::string LibraryScanSummaryLine(const TLibraryScanSummary& Summary);

} // namespace vendrel
