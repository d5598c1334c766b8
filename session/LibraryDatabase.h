#pragma once
// The song library's index: one SQLite file (by default
// $XDG_DATA_HOME/vendrel/library.sqlite, WAL mode) holding the library folders, a
// row per song file (what the scan read of it, or the error it gave), a
// full-text index (FTS5) over title, artist, file name and lyric text, and the
// singers' best scores.
//
//   TLibraryDatabase db(TLibraryDatabase::DefaultPath());
//   db.AddFolder("/home/me/karaoke");
//   ... TLibraryScan::Run(db, {}) ...                       (session/LibraryScan.h)
//   for (const TLibraryHit& hit : db.Search("bohem rhaps", 20)) ...
//
// Scores: each singer's best score of a song, kept by the song's path (so a rescan,
// or a file removed and added again, keeps them).
//
// Search: the words in any order, each a prefix ("bohem" finds "Bohemian"), case and
// accents ignored ("cafe" finds "Café"), over all four texts; hits best first.
//
// Consistency: a song's row and its text index change in one transaction, and the
// scan writes in transactions, so a kill at any moment leaves an index whose rows and
// text agree. A file that is no database (or a damaged one: header and schema
// checked at every opening, every page when a scan opens it) is moved aside to
// "<path>.damaged" and a new index made, with one message through the hook.
//
// Threads: one object per thread; several objects (the window's reader, the scan's
// writer) may use one file at once (WAL: readers never wait for the writer).
// Errors: ELibrary with SQLite's message.

#include "common/Exceptions.h"
#include "lyrics/SongTitle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vendrel {

class ELibrary : public Exception {
public:
    using Exception::Exception;
};

struct TLibraryFolder {
    int64_t Id = 0;
    std::string Path;   // absolute, without a trailing '/'
    TFileNamePattern Pattern = TFileNamePattern::Automatic;
};

// One song file as the scan read it.
struct TLibrarySong {
    int64_t Id = 0;
    int64_t FolderId = 0;
    std::string Path;
    int64_t Size = 0;           // bytes
    int64_t MtimeNs = 0;        // modification time, ns since the epoch
    std::string Title;          // UTF-8 (lyrics/SongTitle.h)
    std::string Artist;         // "" where unknown
    int32_t LengthMs = 0;
    int32_t TempoMs = 0;        // ms per quarter note at the start
    int32_t Bpm = 0;
    std::string LyricEncoding;  // "utf-8", "windows-1251", ...; "" without a lyric
    std::string LyricLanguage;  // the "@L" header
    bool HasLyric = false;
    int32_t Voices = 0;         // lyric voices: 0 no lyric, 1, 2 (a second voice sings at once)
    std::optional<int32_t> MelodyChannel;   // 0..15 where melody detection found one
    std::string Error;          // the load error's message; "" for a song that loaded
};

// What a scan hands the writer: the row and the lyric text for the text index.
struct TLibraryEntry {
    TLibrarySong Song;
    std::string LyricText;      // UTF-8, the lines joined by blanks
};

struct TLibraryHit {
    int64_t Id = 0;
    std::string Path;
    std::string Title;
    std::string Artist;
    int32_t LengthMs = 0;
    double Score = 0;           // higher is better (FTS5's bm25, negated)
};

// What a size and time stamp says of a file already indexed.
struct TLibraryStamp {
    int64_t Id = 0;
    int64_t Size = 0;
    int64_t MtimeNs = 0;
};

// A singer's best score of one song. Singer "" is the score of nobody named.
struct TSingerScore {
    std::string Singer;         // CleanSingerName's form
    std::string Path;           // the song file's
    int32_t Best = 0;           // 0..100
    int64_t BestAtMs = 0;       // when the best was sung, ms since the epoch
    int32_t Times = 0;          // how many times a score was kept
};

// Score: the search's rank (words given); Best: the song's best score, songs
// without one last.
enum class TLibrarySort : uint8_t { Title, Artist, Length, Folder, Score, Best };

class TLibraryDatabase {
public:
    // How closely an index is looked at when it opens: its header and schema (any
    // opening), or every page too (a scan's: ~25 ms for 10,000 songs).
    enum class TCheck : uint8_t { Header, Pages };

    // Opens (or makes) the index at Path; its folder is made. Message: where the one
    // message about a damaged index goes (standard error without one).
    explicit TLibraryDatabase(const std::string& Path, std::function<void(const std::string&)> Message = {},
                              TCheck Check = TCheck::Header);
    ~TLibraryDatabase();
    TLibraryDatabase(const TLibraryDatabase&) = delete;
    TLibraryDatabase& operator=(const TLibraryDatabase&) = delete;

    // $XDG_DATA_HOME/vendrel/library.sqlite (~/.local/share/... without the variable).
    static std::string DefaultPath();
    const std::string& Path() const { return FPath; }

    // ---- folders
    std::vector<TLibraryFolder> Folders();
    // False when the folder is already in the library (its pattern is then set).
    bool AddFolder(const std::string& Folder, TFileNamePattern Pattern = TFileNamePattern::Automatic);
    // Drops the folder and every song of it; false when it was not in the library.
    bool RemoveFolder(const std::string& Folder);

    // ---- the scan's writer
    std::unordered_map<std::string, TLibraryStamp> Stamps(int64_t FolderId);
    void Begin();
    void Commit();
    void Rollback();
    // Adds the song or replaces the row of its path (keeping its id); the text index too.
    void PutSong(const TLibraryEntry& Entry);
    void DeleteSong(int64_t Id);
    // Whether an artist (CompareKey form) is some song's artist.
    bool IsKnownArtist(const std::string& Key);
    // Later: the melody detection fills this in for a song already indexed.
    void SetMelodyChannel(int64_t Id, std::optional<int32_t> Channel);

    // ---- queries
    int64_t SongCount();
    int64_t FailedCount();
    // Best hits first, at most Limit. Words as typed; no words: no hits. Ranked when
    // fewer than 1,000 songs match; else the title, artist and file-name matches
    // ranked when fewer than 1,000; else the first such matches, unranked (score 0):
    // the first letters typed must not stall.
    std::vector<TLibraryHit> Search(const std::string& Words, int Limit);
    // The ids of all songs (Words empty) or of the hits, in the order asked for; the
    // window's list fetches the rows of these ids as it scrolls.
    std::vector<int64_t> SongIds(const std::string& Words, TLibrarySort Sort, bool Ascending);
    // The rows of Ids, in the order of Ids; ids no longer indexed are left out.
    std::vector<TLibrarySong> SongsByIds(const std::vector<int64_t>& Ids);
    std::optional<TLibrarySong> SongByPath(const std::string& Path);
    // The songs that failed to load.
    std::vector<TLibrarySong> FailedSongs();

    // ---- the singers' scores (window thread: a write waits out a scan's transaction, 250 ms at most)
    // Keeps Score (0..100) of Singer (cleaned; "" for nobody named) for the song at
    // Path, sung at NowMs (ms since the epoch): the best only changes to a better
    // one; every call counts a time sung. True when it is the singer's new best
    // (or first) of the song.
    bool KeepScore(const std::string& Singer, const std::string& Path, int32_t Score, int64_t NowMs);
    std::optional<TSingerScore> SingerScore(const std::string& Singer, const std::string& Path);
    // Every singer's best of the song at Path, best first.
    std::vector<TSingerScore> Scores(const std::string& Path);
    // The best score of each song of Ids that has one (the first singer to reach it).
    std::unordered_map<int64_t, TSingerScore> BestScores(const std::vector<int64_t>& Ids);

    // ---- consistency, for tests and the damaged-file check
    // "ok", or SQLite's first integrity or FTS mismatch message.
    std::string IntegrityCheck();

private:
    struct TStatement;
    void Open();
    void CreateSchema();
    void Exec(const char* Sql);
    TStatement& Prepared(int Slot, const char* Sql);

    std::string FPath;
    std::function<void(const std::string&)> FMessage;
    TCheck FCheck = TCheck::Header;
    sqlite3* FDb = nullptr;
    std::vector<std::unique_ptr<TStatement>> FStatements;
};

// The FTS5 query of typed words: each word (letters and digits, everything else a
// blank) a quoted prefix term, all of them required. "" when no word is left.
std::string LibraryFtsQuery(const std::string& Words);

} // namespace vendrel
