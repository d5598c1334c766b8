/*
 * Runs one library command against the index at its default path and turns the outcome into an
 * exit status: 0 for success, 1 for a failure or a search without hits, 2 for wrong usage. Search,
 * scan and remove each return from their own branch, and whatever is left is handled as adding a
 * folder. Output is flushed before the status is chosen, so a failed flush gives 1 even when the
 * database work is done.
 */
#include "cli/LibraryCommand.h"

#include "cli/SongReport.h"
#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"

#include <charconv>
#include <exception>
#include <filesystem>

namespace vendrel {

namespace {

constexpr int SearchLimit = 100;

// Makes DIR absolute and resolves links and dots, so different spellings of a folder give one
// string. The weak form accepts a path that no longer exists, which lets a deleted folder still be
// named for removal.
std::string FolderArgument(const std::string& arg)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(arg, ec), ec);
    std::string s = p.string();
    // The size test keeps the root "/" from becoming empty.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Formats with to_chars because printf follows the locale and could write a decimal comma, which
// breaks the JSON; 1.5 gives "1.500".
std::string Score(double value)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return std::string(buffer, r.ptr);
}

int Usage(std::FILE* err, const std::string& what)
{
    std::fprintf(err, "vendrel: %s; see --help\n", what.c_str());
    return 2;
}

} // namespace

int RunLibraryCommand(const LibraryArguments& args, std::FILE* out, std::FILE* err)
{
    using TCommand = LibraryArguments::TCommand;
    try {
        if (args.Command == TCommand::Search) {
            if (args.Words.empty())
                return Usage(err, "--search needs WORDS");
            std::string words;
            for (std::size_t i = 0; i < args.Words.size(); ++i)
                words += (i > 0 ? " " : "") + args.Words[i];
            TLibraryDatabase db(TLibraryDatabase::DefaultPath());
            const std::vector<TLibraryHit> hits = db.Search(words, SearchLimit);
            for (const TLibraryHit& h : hits)
                std::fprintf(out, "{\"path\":%s,\"title\":%s,\"artist\":%s,\"length_ms\":%d,\"score\":%s}\n",
                             JsonQuote(h.Path).c_str(), JsonQuote(h.Title).c_str(), JsonQuote(h.Artist).c_str(),
                             h.LengthMs, Score(h.Score).c_str());
            // The conditional covers both tests: no hits gives 1 even if the flush worked.
            return std::fflush(out) == 0 && !hits.empty() ? 0 : 1;
        }
        if (args.Command == TCommand::Scan) {
            TLibraryDatabase db(TLibraryDatabase::DefaultPath(), {}, TLibraryDatabase::TCheck::Pages);
            std::fprintf(out, "%s\n", LibraryScanSummaryLine(RunLibraryScan(db)).c_str());
            return std::fflush(out) == 0 ? 0 : 1;
        }
        if (args.Command == TCommand::Remove) {
            if (args.Folder.empty())
                return Usage(err, "--library-remove needs one DIR");
            TLibraryDatabase db(TLibraryDatabase::DefaultPath());
            const std::string folder = FolderArgument(args.Folder);
            // The folder as typed is tried only when the resolved form matches nothing.
            if (!db.RemoveFolder(folder) && !db.RemoveFolder(args.Folder)) {
                std::fprintf(err, "vendrel: %s is no library folder\n", folder.c_str());
                return 1;
            }
            std::fprintf(out, "library: removed %s; %lld songs left\n", folder.c_str(), (long long)db.SongCount());
            return std::fflush(out) == 0 ? 0 : 1;
        }
        // --library-add DIR [--pattern P]
        TFileNamePattern pattern = TFileNamePattern::Automatic;
        // Pattern and folder are checked before the database is opened, so wrong usage leaves the
        // index untouched.
        if (args.Pattern) {
            const auto p = FileNamePatternFromName(*args.Pattern);
            if (!p)
                return Usage(err, "--pattern is auto, artist-title, title-artist or title");
            pattern = *p;
        }
        if (args.Folder.empty())
            return Usage(err, "--library-add needs a DIR");
        const std::string folder = FolderArgument(args.Folder);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) {
            std::fprintf(err, "vendrel: %s is no folder\n", folder.c_str());
            return 1;
        }
        TLibraryDatabase db(TLibraryDatabase::DefaultPath(), {}, TLibraryDatabase::TCheck::Pages);
        db.AddFolder(folder, pattern);
        TLibraryScanOptions options;
        // Limits the scan to the folder just added, named by the same string AddFolder received.
        options.OnlyFolders = {folder};
        std::fprintf(out, "%s\n", LibraryScanSummaryLine(RunLibraryScan(db, options)).c_str());
        return std::fflush(out) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(err, "vendrel: %s\n", e.what());
        return 1;
    }
}

} // namespace vendrel
