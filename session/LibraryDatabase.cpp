/*
 * Keeps an index of song files in one SQLite database and answers searches, sorted lists and score
 * lookups from it. A song lives in three tables under one id: its row in songs, its words in
 * songs_fts and its names in names_fts. The writing methods keep these in step, while scores hang
 * on the path alone. PutSong and DeleteSong open no transaction, so their caller wraps them in
 * Begin and Commit. Typed words pass through LibraryFtsQuery before they reach a MATCH. The
 * connection is opened without SQLite's own lock, so one object serves one thread at a time.
 */
#include "session/LibraryDatabase.h"

#include "platform/UserFolders.h"
#include "session/SongQueue.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vendrel {

namespace {

// The schema's version in PRAGMA user_version. Version 1 (songs and text) gains the
// singers' scores in place; an index of any other version is made anew.
constexpr int SchemaVersion = 2;

// The singers' best scores, keyed by the song's path: a rescan may give a song's
// row a new id (a file removed and copied back), its scores stay with the file.
constexpr const char* ScoresTable = R"sql(
CREATE TABLE scores(
    singer TEXT NOT NULL,
    path TEXT NOT NULL,
    best INTEGER NOT NULL,
    best_at_ms INTEGER NOT NULL,
    times INTEGER NOT NULL DEFAULT 1,
    PRIMARY KEY(singer, path)) WITHOUT ROWID;
CREATE INDEX scores_by_path ON scores(path, best DESC);
)sql";

// FTS5's bm25 weights of title, artist, file name and lyric: a word of the title
// counts most, one somewhere in the lyric least.
constexpr const char* Bm25 = "bm25(songs_fts, 8.0, 4.0, 2.0, 1.0)";
// names_fts has no lyric column, so there are three weights; they match the first three of Bm25.
constexpr const char* NamesBm25 = "bm25(names_fts, 8.0, 4.0, 2.0)";

// A search ranks its matches only when there are fewer than this many.
constexpr int64_t RankedMatchesMax = 1000;

// TStatement::Song reads these by position, 0 to 15: a column added or moved here must be moved
// there too. The prefix needs the songs table to be aliased as s.
constexpr const char* SongColumns =
    "s.id, s.folder_id, s.path, s.size, s.mtime_ns, s.title, s.artist, s.length_ms, s.tempo_ms, s.bpm, "
    "s.lyric_encoding, s.lyric_language, s.has_lyric, s.voices, s.melody_channel, s.error";

// Indexes into FStatements. A slot belongs to one SQL text, because Prepared compiles the text it
// is given on the first use and ignores it later. SlotCount sizes the vector and must stay last.
enum Slot {
    SlotPutSong,
    SlotUpdateSong,
    SlotFindPath,
    SlotFtsDelete,
    SlotFtsInsert,
    SlotNamesDelete,
    SlotNamesInsert,
    SlotCountNames,
    SlotSearchNames,
    SlotSongDelete,
    SlotKnownArtist,
    SlotStamps,
    SlotSearch,
    SlotSearchUnranked,
    SlotCountMatches,
    SlotSongById,
    SlotCount
};

std::string FileNameOf(const std::string& path)
{
    // "/music/a/song.kar" gives "song.kar"; a path without a slash is returned whole.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDamage(int code)
{
    // Extended result codes carry the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xFF is 11, SQLITE_CORRUPT.
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Raised while opening when the file is no usable index; never leaves this file.
struct TDamaged {
    std::string Message;
};

} // namespace

// A prepared statement, reset after each use.
struct TLibraryDatabase::TStatement {
    // Borrowed, for the error texts; the database object closes it, after its statements are gone.
    sqlite3* Db = nullptr;
    sqlite3_stmt* Stmt = nullptr;

    TStatement(sqlite3* db, const char* sql) : Db(db)
    {
        // Compiles the first statement of the text and no more. On failure SQLite leaves Stmt
        // null, so throwing from the constructor, which skips the destructor, leaks nothing.
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &Stmt, nullptr) != SQLITE_OK)
            throw ELibrary(std::string("library: ") + sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(Stmt); }
    // A copy would finalize the same statement twice.
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    TStatement& Reset()
    {
        // The result is ignored: it repeats the error of the last step, which Step has thrown
        // already. A reset alone keeps the old bindings, hence the second call.
        sqlite3_reset(Stmt);
        sqlite3_clear_bindings(Stmt);
        return *this;
    }
    // Parameters count from 1, the columns read below from 0.
    TStatement& Bind(int i, int64_t v) { return Check(sqlite3_bind_int64(Stmt, i, v)); }
    TStatement& Bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be bound. An
        // empty string is bound as '' and not as NULL, which the NOT NULL columns rely on.
        return Check(sqlite3_bind_text(Stmt, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
    }
    TStatement& Bind(int i, std::optional<int32_t> v)
    {
        // An empty optional becomes NULL; melody_channel is the column that allows it.
        return Check(v ? sqlite3_bind_int64(Stmt, i, *v) : sqlite3_bind_null(Stmt, i));
    }
    // Turns a failed bind into ELibrary and returns the statement, so that binds can be chained.
    TStatement& Check(int rc)
    {
        if (rc != SQLITE_OK)
            throw ELibrary(std::string("library: ") + sqlite3_errmsg(Db));
        return *this;
    }
    // True while there is a row.
    bool Step()
    {
        const int rc = sqlite3_step(Stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // A lock still held by another connection when the busy timeout ends arrives here as well.
        throw ELibrary(std::string("library: ") + sqlite3_errmsg(Db));
    }
    // For statements whose rows do not matter. The bindings stay until the next Reset; if Step
    // throws, a cached statement is reset by the next Prepared.
    void Run()
    {
        while (Step()) {
        }
        sqlite3_reset(Stmt);
    }
    int64_t Int(int col) const { return sqlite3_column_int64(Stmt, col); }
    double Real(int col) const { return sqlite3_column_double(Stmt, col); }
    bool IsNull(int col) const { return sqlite3_column_type(Stmt, col) == SQLITE_NULL; }
    std::string Text(int col) const
    {
        // The text is fetched before its length, since fetching may convert the value. The pointer
        // dies with the next step or reset, so the bytes are copied; NULL reads as an empty
        // string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(Stmt, col))) : std::string();
    }
    TLibrarySong Song() const
    {
        TLibrarySong s;
        s.Id = Int(0);
        s.FolderId = Int(1);
        s.Path = Text(2);
        s.Size = Int(3);
        s.MtimeNs = Int(4);
        s.Title = Text(5);
        s.Artist = Text(6);
        s.LengthMs = int32_t(Int(7));
        s.TempoMs = int32_t(Int(8));
        s.Bpm = int32_t(Int(9));
        s.LyricEncoding = Text(10);
        s.LyricLanguage = Text(11);
        s.HasLyric = Int(12) != 0;
        s.Voices = int32_t(Int(13));
        // Read as a number, NULL would become 0 and look like channel 0; the optional stays empty
        // instead.
        if (!IsNull(14))
            s.MelodyChannel = int32_t(Int(14));
        s.Error = Text(15);
        return s;
    }
};

// Opens the index, or replaces it when Open reports damage. Other failures, such as a folder that
// cannot be written, leave as ELibrary and the file stays where it is.
TLibraryDatabase::TLibraryDatabase(const std::string& path, std::function<void(const std::string&)> message,
                                   TCheck check)
    : FPath(path), FMessage(std::move(message)), FCheck(check)
{
    // Errors of the file system calls are not looked at: a folder that could not be made shows up
    // when Open fails.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    try {
        Open();
    } catch (const TDamaged& damaged) {
        // Keep what can be read of the folders, set the file aside, start anew.
        std::vector<std::pair<std::string, std::string>> folders;
        if (FDb) {
            // Plain SQLite calls instead of TStatement: in a damaged file a failing prepare or
            // step then just ends the list, where TStatement would throw. The folders are what is
            // carried over to the new file.
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(FDb, "SELECT path, pattern FROM folders", -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    folders.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                         reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            sqlite3_finalize(st);
        }
        // Statements go before the connection: sqlite3_close_v2 keeps a connection with open
        // statements alive, and with it the file about to be moved.
        FStatements.clear();
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        // An earlier ".damaged" file is replaced, so one is kept at most.
        std::filesystem::rename(path, path + ".damaged", ec);
        // SQLite finds these two by the database's name; an old log left here would be taken for
        // the new file's.
        std::filesystem::remove(path + "-wal", ec);
        std::filesystem::remove(path + "-shm", ec);
        const std::string text = "The song library " + path + " was damaged (" + damaged.Message +
                                 "); it was moved to " + path + ".damaged and is rebuilt.";
        if (FMessage)
            FMessage(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
        // TDamaged is unknown to callers, so damage met a second time, for instance because the
        // rename failed, becomes ELibrary.
        try {
            Open();
        } catch (const TDamaged& again) {
            throw ELibrary("library: " + again.Message);
        }
        // A pattern name that is not recognised falls back to Automatic, so the folder itself is
        // not lost.
        for (const auto& [folderPath, pattern] : folders)
            AddFolder(folderPath, FileNamePatternFromName(pattern).value_or(TFileNamePattern::Automatic));
    }
}

TLibraryDatabase::~TLibraryDatabase()
{
    // Finalized by hand, because members are destroyed only after this body, when the connection
    // is closed already.
    FStatements.clear();
    sqlite3_close_v2(FDb);
}

std::string TLibraryDatabase::DefaultPath()
{
    return XdgBaseDir("XDG_DATA_HOME", ".local/share") + "/vendrel/library.sqlite";
}

void TLibraryDatabase::Open()
{
    // SQLite's memory statistics take one lock for the whole process at every
    // allocation: readers on several threads (the request server's searches) would
    // wait for each other. Only possible before SQLite's first use; later it stays.
    static const bool NoMemoryStatistics = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();
    (void)NoMemoryStatistics;
    // NOMUTEX leaves out the connection's lock: readers on several threads each need a
    // TLibraryDatabase of their own.
    if (sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite hands out a connection even when opening fails, to carry the error; it is null
        // only when there was no memory for it.
        const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        if (FDb && IsDamage(sqlite3_errcode(FDb)))
            throw TDamaged{message};
        throw ELibrary("library: " + FPath + ": " + message);
    }
    // Waits up to 10 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(FDb, 10000);
    sqlite3_extended_result_codes(FDb, 1);
    FStatements.clear();
    // Empty pointers; Prepared compiles each statement at its first use on this connection.
    FStatements.resize(SlotCount);
    try {
        // With a write-ahead log, other connections go on reading while one writes. This is also
        // the first real access to the file, so one that is no database fails here, even without
        // the page check.
        Exec("PRAGMA journal_mode=WAL");
        // In WAL mode this may lose the last commits at a power cut, but does not damage the file.
        Exec("PRAGMA synchronous=NORMAL");
        // SQLite's default is off and the setting belongs to the connection, so it is made at
        // every open. It has no effect inside a transaction and must come before one.
        Exec("PRAGMA foreign_keys=ON");
        // The text index grows in many places at once while a scan writes.
        Exec("PRAGMA cache_size=-65536");
        CreateSchema();
        // The argument 1 stops at the first problem found; a sound file gives the single row "ok".
        // TDamaged is no ELibrary and passes the handler below untouched.
        if (FCheck == TCheck::Pages) {
            TStatement check(FDb, "PRAGMA quick_check(1)");
            if (check.Step() && check.Text(0) != "ok")
                throw TDamaged{check.Text(0)};
        }
    } catch (const ELibrary& e) {
        // The exception was made from a text alone, so the connection is asked for the code that
        // tells damage from other failures.
        if (IsDamage(sqlite3_errcode(FDb)))
            throw TDamaged{sqlite3_errmsg(FDb)};
        throw;
    }
}

// Runs all statements of the text in turn and stops at the first that fails; rows are dropped. The
// error text is SQLite's memory, so it is copied before it is freed.
void TLibraryDatabase::Exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(FDb);
        sqlite3_free(error);
        throw ELibrary("library: " + message);
    }
}

// Brings the file to SchemaVersion: 2 is left alone, 1 gains the scores table, 0 (a new file) gets
// all tables, and any other number is emptied first, scores included.
void TLibraryDatabase::CreateSchema()
{
    int version = 0;
    {
        // The block ends the statement before the transaction begins; one still open could keep a
        // table from being dropped.
        TStatement v(FDb, "PRAGMA user_version");
        if (v.Step())
            version = int(v.Int(0));
    }
    if (version == SchemaVersion)
        return;
    // Layout and version number change in one transaction: after a crash the file has the old
    // layout with its old number, never a mixture.
    Exec("BEGIN IMMEDIATE");
    try {
        if (version == 1) {
            // The songs stay; only the scores are new.
            Exec(ScoresTable);
            Exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
            Exec("COMMIT");
            return;
        }
        // songs is dropped before folders: with foreign keys on, dropping a table deletes its rows
        // first, and songs still pointing at them would make that fail.
        if (version != 0) {
            // An index of another layout: what it holds is read again by the next scan.
            Exec("DROP TABLE IF EXISTS names_fts; DROP TABLE IF EXISTS songs_fts; DROP TABLE IF EXISTS songs; "
                 "DROP TABLE IF EXISTS folders; DROP TABLE IF EXISTS scores;");
        }
        // No constraint ties the two text tables to songs; the shared id is kept by PutSong,
        // DeleteSong and RemoveFolder. The prefix option indexes beginnings of one to three
        // characters, which the first typed letters search for. The NOCASE indexes serve the sort
        // orders of SongIds and the look-up in IsKnownArtist.
        Exec(R"sql(
CREATE TABLE folders(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    pattern TEXT NOT NULL DEFAULT 'auto');
CREATE TABLE songs(
    id INTEGER PRIMARY KEY,
    folder_id INTEGER NOT NULL REFERENCES folders(id),
    path TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    title TEXT NOT NULL,
    artist TEXT NOT NULL DEFAULT '',
    length_ms INTEGER NOT NULL DEFAULT 0,
    tempo_ms INTEGER NOT NULL DEFAULT 0,
    bpm INTEGER NOT NULL DEFAULT 0,
    lyric_encoding TEXT NOT NULL DEFAULT '',
    lyric_language TEXT NOT NULL DEFAULT '',
    has_lyric INTEGER NOT NULL DEFAULT 0,
    voices INTEGER NOT NULL DEFAULT 0,
    melody_channel INTEGER,
    error TEXT NOT NULL DEFAULT '');
CREATE INDEX songs_by_folder ON songs(folder_id);
CREATE INDEX songs_by_title ON songs(title COLLATE NOCASE);
CREATE INDEX songs_by_artist ON songs(artist COLLATE NOCASE);
CREATE INDEX songs_by_length ON songs(length_ms);
CREATE VIRTUAL TABLE songs_fts USING fts5(
    title, artist, file_name, lyric,
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '1 2 3');
CREATE VIRTUAL TABLE names_fts USING fts5(
    title, artist, file_name,
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '1 2 3');
)sql");
        Exec(ScoresTable);
        Exec(("PRAGMA user_version=" + std::to_string(SchemaVersion)).c_str());
        Exec("COMMIT");
    } catch (...) {
        // Run without Exec, so that a failing rollback cannot replace the exception being passed
        // on.
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Returns the slot's statement, compiled once, reset and without bindings. It is shared: asking
// for the same slot again while its rows are still being read starts it over. The sql pointer
// needs to live for the call only.
TLibraryDatabase::TStatement& TLibraryDatabase::Prepared(int slot, const char* sql)
{
    std::unique_ptr<TStatement>& st = FStatements[std::size_t(slot)];
    if (!st)
        st = std::make_unique<TStatement>(FDb, sql);
    return st->Reset();
}

// ---- folders -------------------------------------------------------------------

std::vector<TLibraryFolder> TLibraryDatabase::Folders()
{
    std::vector<TLibraryFolder> out;
    TStatement st(FDb, "SELECT id, path, pattern FROM folders ORDER BY path");
    while (st.Step())
        out.push_back({st.Int(0), st.Text(1),
                       FileNamePatternFromName(st.Text(2)).value_or(TFileNamePattern::Automatic)});
    return out;
}

// True when the folder is new. A known folder keeps its id and songs and takes the new pattern.
bool TLibraryDatabase::AddFolder(const std::string& folder, TFileNamePattern pattern)
{
    std::string path = folder;
    // "/music//" becomes "/music", while "/" stays. RemoveFolder trims the same way, so both
    // spellings name one row.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    bool existed = false;
    {
        // Asked beforehand, since the upsert does not tell whether it inserted or updated.
        TStatement st(FDb, "SELECT 1 FROM folders WHERE path = ?1");
        st.Bind(1, path);
        existed = st.Step();
    }
    TStatement st(FDb, "INSERT INTO folders(path, pattern) VALUES(?1, ?2) "
                       "ON CONFLICT(path) DO UPDATE SET pattern = excluded.pattern");
    st.Bind(1, path).Bind(2, std::string(FileNamePatternName(pattern))).Run();
    return !existed;
}

// False when the folder is not in the index. It runs a transaction of its own, so it must not be
// called between Begin and Commit. The scores of the folder's songs stay and apply again if the
// same paths are indexed later.
bool TLibraryDatabase::RemoveFolder(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    int64_t id = 0;
    {
        TStatement st(FDb, "SELECT id FROM folders WHERE path = ?1");
        st.Bind(1, path);
        if (!st.Step())
            return false;
        id = st.Int(0);
    }
    Begin();
    try {
        // Both text tables first: the subquery finds their rows through songs, which must still be
        // there. The folder goes last, as songs refer to it.
        TStatement fts(FDb, "DELETE FROM songs_fts WHERE rowid IN (SELECT id FROM songs WHERE folder_id = ?1)");
        fts.Bind(1, id).Run();
        TStatement names(FDb, "DELETE FROM names_fts WHERE rowid IN (SELECT id FROM songs WHERE folder_id = ?1)");
        names.Bind(1, id).Run();
        TStatement songs(FDb, "DELETE FROM songs WHERE folder_id = ?1");
        songs.Bind(1, id).Run();
        TStatement f(FDb, "DELETE FROM folders WHERE id = ?1");
        f.Bind(1, id).Run();
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
    return true;
}

// ---- the writer ----------------------------------------------------------------

std::unordered_map<std::string, TLibraryStamp> TLibraryDatabase::Stamps(int64_t folderId)
{
    std::unordered_map<std::string, TLibraryStamp> out;
    TStatement& st = Prepared(SlotStamps, "SELECT path, id, size, mtime_ns FROM songs WHERE folder_id = ?1");
    st.Bind(1, folderId);
    while (st.Step())
        out.emplace(st.Text(0), TLibraryStamp{st.Int(1), st.Int(2), st.Int(3)});
    st.Reset();
    return out;
}

// IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
// halfway through the work. SQLite does not nest transactions: a second Begin before Commit or
// Rollback throws.
void TLibraryDatabase::Begin() { Exec("BEGIN IMMEDIATE"); }
void TLibraryDatabase::Commit() { Exec("COMMIT"); }
// Errors are ignored, as this is called while another exception is on its way.
void TLibraryDatabase::Rollback() { sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr); }

// Adds a song or brings its row up to date, found by path. A known path keeps its id, so ids held
// elsewhere go on naming the same song.
void TLibraryDatabase::PutSong(const TLibraryEntry& entry)
{
    const TLibrarySong& s = entry.Song;
    // Found first, then updated or inserted: an upsert with RETURNING costs the text
    // index's writes three times as much (the statement stays open across them).
    int64_t id = 0;
    {
        TStatement& find = Prepared(SlotFindPath, "SELECT id FROM songs WHERE path = ?1");
        find.Bind(1, s.Path);
        if (find.Step())
            id = find.Int(0);
        // A found row leaves the query open; the reset ends it before the writes begin.
        find.Reset();
    }
    // Both texts number their first 15 parameters alike, so one chain of binds serves either; ?16
    // exists in the update alone.
    TStatement& put = id != 0 ? Prepared(SlotUpdateSong, R"sql(
UPDATE songs SET folder_id = ?1, path = ?2, size = ?3, mtime_ns = ?4, title = ?5, artist = ?6, length_ms = ?7,
    tempo_ms = ?8, bpm = ?9, lyric_encoding = ?10, lyric_language = ?11, has_lyric = ?12, voices = ?13,
    melody_channel = ?14, error = ?15
WHERE id = ?16)sql")
                              : Prepared(SlotPutSong, R"sql(
INSERT INTO songs(folder_id, path, size, mtime_ns, title, artist, length_ms, tempo_ms, bpm,
                  lyric_encoding, lyric_language, has_lyric, voices, melody_channel, error)
VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15))sql");
    put.Bind(1, s.FolderId).Bind(2, s.Path).Bind(3, s.Size).Bind(4, s.MtimeNs).Bind(5, s.Title).Bind(6, s.Artist)
        .Bind(7, int64_t(s.LengthMs)).Bind(8, int64_t(s.TempoMs)).Bind(9, int64_t(s.Bpm))
        .Bind(10, s.LyricEncoding).Bind(11, s.LyricLanguage).Bind(12, int64_t(s.HasLyric))
        .Bind(13, int64_t(s.Voices)).Bind(14, s.MelodyChannel).Bind(15, s.Error);
    if (id != 0)
        put.Bind(16, id);
    put.Run();
    // Read before the text tables are written, as their inserts can change the last row id.
    if (id == 0)
        id = sqlite3_last_insert_rowid(FDb);
    // The index rows are replaced by deleting and inserting; for a new song the deletes find
    // nothing.
    Prepared(SlotFtsDelete, "DELETE FROM songs_fts WHERE rowid = ?1").Bind(1, id).Run();
    Prepared(SlotNamesDelete, "DELETE FROM names_fts WHERE rowid = ?1").Bind(1, id).Run();
    // The name without its folders is indexed, so a search does not match words of the folder
    // names.
    const std::string fileName = FileNameOf(s.Path);
    Prepared(SlotFtsInsert, "INSERT INTO songs_fts(rowid, title, artist, file_name, lyric) VALUES(?1, ?2, ?3, ?4, ?5)")
        .Bind(1, id).Bind(2, s.Title).Bind(3, s.Artist).Bind(4, fileName).Bind(5, entry.LyricText)
        .Run();
    Prepared(SlotNamesInsert, "INSERT INTO names_fts(rowid, title, artist, file_name) VALUES(?1, ?2, ?3, ?4)")
        .Bind(1, id).Bind(2, s.Title).Bind(3, s.Artist).Bind(4, fileName)
        .Run();
}

// Removes the song from all three tables; an unknown id changes nothing. Its scores stay, being
// keyed by path.
void TLibraryDatabase::DeleteSong(int64_t id)
{
    Prepared(SlotFtsDelete, "DELETE FROM songs_fts WHERE rowid = ?1").Bind(1, id).Run();
    Prepared(SlotNamesDelete, "DELETE FROM names_fts WHERE rowid = ?1").Bind(1, id).Run();
    Prepared(SlotSongDelete, "DELETE FROM songs WHERE id = ?1").Bind(1, id).Run();
}

bool TLibraryDatabase::IsKnownArtist(const std::string& key)
{
    // Songs without an artist store '', so an empty key would match them.
    if (key.empty())
        return false;
    // The whole name must match. NOCASE folds ASCII letters alone: "ANN" finds "Ann", but "É" does
    // not find "é".
    TStatement& st = Prepared(SlotKnownArtist, "SELECT 1 FROM songs WHERE artist = ?1 COLLATE NOCASE LIMIT 1");
    st.Bind(1, key);
    const bool known = st.Step();
    // With LIMIT 1 the statement stops on its row and would hold its read transaction open until
    // reset.
    st.Reset();
    return known;
}

// An empty channel is stored as NULL. The next PutSong of the same path overwrites the value with
// the entry's own.
void TLibraryDatabase::SetMelodyChannel(int64_t id, std::optional<int32_t> channel)
{
    TStatement st(FDb, "UPDATE songs SET melody_channel = ?2 WHERE id = ?1");
    st.Bind(1, id).Bind(2, channel).Run();
}

// ---- queries -------------------------------------------------------------------

int64_t TLibraryDatabase::SongCount()
{
    TStatement st(FDb, "SELECT count(*) FROM songs");
    return st.Step() ? st.Int(0) : 0;
}

int64_t TLibraryDatabase::FailedCount()
{
    // A song with an error text is still a row, so SongCount includes it.
    TStatement st(FDb, "SELECT count(*) FROM songs WHERE error <> ''");
    return st.Step() ? st.Int(0) : 0;
}

std::vector<TLibraryHit> TLibraryDatabase::Search(const std::string& words, int limit)
{
    std::vector<TLibraryHit> hits;
    // Empty when the words hold no letter or digit, such as "?!"; FTS5 rejects an empty MATCH, so
    // there are no hits.
    const std::string query = LibraryFtsQuery(words);
    if (query.empty() || limit <= 0)
        return hits;
    // Ranking costs a little for every match: the first letters typed match nearly
    // every song, and ranking them all would stall each keystroke. So: all matches
    // ranked when they are few; else only the title, artist and file-name matches
    // ranked when those are few; else the first of those matches as they come.
    // The names have a text index of their own: intersecting broad words there does
    // not wade through every lyric that holds them too.
    const auto fewMatches = [&](int slot, const char* sql) {
        // The inner LIMIT ends the count at RankedMatchesMax, however many songs match: 999
        // matches are few, 1000 or more count as 1000 and are not.
        TStatement& count = Prepared(slot, sql);
        count.Bind(1, query).Bind(2, RankedMatchesMax);
        const bool few = count.Step() && count.Int(0) < RankedMatchesMax;
        count.Reset();
        return few;
    };
    // Takes the six columns that each of the three searches selects in the same order.
    const auto collect = [&](TStatement& st) {
        while (st.Step())
            hits.push_back({st.Int(0), st.Text(1), st.Text(2), st.Text(3), int32_t(st.Int(4)), st.Real(5)});
        st.Reset();
    };
    // bm25 gives smaller numbers to better matches. Sorting ascending puts the best first, and the
    // minus sign makes a hit's score grow with its quality.
    static const std::string ranked = std::string("SELECT s.id, s.path, s.title, s.artist, s.length_ms, -") + Bm25 +
                                      " FROM songs_fts JOIN songs s ON s.id = songs_fts.rowid"
                                      " WHERE songs_fts MATCH ?1 ORDER BY " + Bm25 + " LIMIT ?2";
    static const std::string rankedNames = std::string("SELECT s.id, s.path, s.title, s.artist, s.length_ms, -") +
                                           NamesBm25 + " FROM names_fts JOIN songs s ON s.id = names_fts.rowid"
                                           " WHERE names_fts MATCH ?1 ORDER BY " + NamesBm25 + " LIMIT ?2";
    // With 400 matches in songs_fts those 400 are ranked. With 1000 or more there and 400 in
    // names_fts, the 400 name matches are ranked. With 1000 or more in both, the last branch takes
    // the first ones unranked, each with score 0.
    if (fewMatches(SlotCountMatches,
                   "SELECT count(*) FROM (SELECT rowid FROM songs_fts WHERE songs_fts MATCH ?1 LIMIT ?2)")) {
        collect(Prepared(SlotSearch, ranked.c_str()).Bind(1, query).Bind(2, int64_t(limit)));
    } else if (fewMatches(SlotCountNames,
                          "SELECT count(*) FROM (SELECT rowid FROM names_fts WHERE names_fts MATCH ?1 LIMIT ?2)")) {
        collect(Prepared(SlotSearchNames, rankedNames.c_str()).Bind(1, query).Bind(2, int64_t(limit)));
    } else {
        collect(Prepared(SlotSearchUnranked,
                         "SELECT s.id, s.path, s.title, s.artist, s.length_ms, 0.0"
                         " FROM names_fts JOIN songs s ON s.id = names_fts.rowid WHERE names_fts MATCH ?1 LIMIT ?2")
                    .Bind(1, query)
                    .Bind(2, int64_t(limit)));
    }
    return hits;
}

std::vector<int64_t> TLibraryDatabase::SongIds(const std::string& words, TLibrarySort sort, bool ascending)
{
    const std::string query = LibraryFtsQuery(words);
    // Without words there is no MATCH and so no bm25 to sort by.
    if (query.empty() && sort == TLibrarySort::Score)
        sort = TLibrarySort::Title;
    // Turns the main key alone; the keys after it stay ascending and give equal titles or lengths
    // a fixed order.
    const char* dir = ascending ? " ASC" : " DESC";
    std::string order;
    switch (sort) {
    case TLibrarySort::Title: order = std::string("s.title COLLATE NOCASE") + dir + ", s.id"; break;
    case TLibrarySort::Artist: order = std::string("s.artist COLLATE NOCASE") + dir + ", s.title COLLATE NOCASE, s.id"; break;
    case TLibrarySort::Length: order = std::string("s.length_ms") + dir + ", s.id"; break;
    case TLibrarySort::Folder: order = std::string("s.path") + dir; break;
    // Ascending lists the best match first, because better matches have the smaller bm25.
    case TLibrarySort::Score: order = std::string(Bm25) + (ascending ? " ASC" : " DESC"); break;
    // The IS NULL key is 0 for songs with a score and 1 for the rest, and takes no direction.
    // Bests of 90, none and 70 sort as 90, 70, none descending and 70, 90, none ascending.
    case TLibrarySort::Best:
        // Songs nobody has a score of last, either way.
        order = std::string("(SELECT max(best) FROM scores WHERE path = s.path) IS NULL, "
                            "(SELECT max(best) FROM scores WHERE path = s.path)") + dir + ", s.title COLLATE NOCASE, s.id";
        break;
    }
    std::vector<int64_t> ids;
    // bm25 works only in a query that matches on songs_fts, so this order cannot use the full list
    // below.
    if (sort == TLibrarySort::Score) {
        TStatement st(FDb, ("SELECT s.id FROM songs_fts JOIN songs s ON s.id = songs_fts.rowid WHERE songs_fts MATCH ?1 "
                            "ORDER BY " + order).c_str());
        st.Bind(1, query);
        while (st.Step())
            ids.push_back(st.Int(0));
        return ids;
    }
    // All ids in order from the column's index, then the matches picked out of them:
    // cheaper than sorting the matches when most songs match.
    {
        TStatement st(FDb, ("SELECT s.id FROM songs s ORDER BY " + order).c_str());
        while (st.Step())
            ids.push_back(st.Int(0));
    }
    if (query.empty())
        return ids;
    // One bit per song id, set for the matches; the ordered list can then be filtered in one pass
    // without sorting.
    std::vector<bool> match;
    {
        TStatement st(FDb, "SELECT rowid FROM songs_fts WHERE songs_fts MATCH ?1");
        st.Bind(1, query);
        while (st.Step()) {
            const int64_t id = st.Int(0);
            if (id < 0)
                continue;
            // Grows by half the old size on top of what is needed, so rising ids do not resize it
            // each time: id 10 on an empty vector makes 11 bits, id 11 then makes 12 + 5 = 17.
            if (std::size_t(id) >= match.size())
                match.resize(std::size_t(id) + 1 + match.size() / 2);
            match[std::size_t(id)] = true;
        }
    }
    // An id beyond the end was never set and so did not match. The remaining ids keep their order.
    std::erase_if(ids, [&](int64_t id) { return id < 0 || std::size_t(id) >= match.size() || !match[std::size_t(id)]; });
    return ids;
}

// Songs come in the order of ids, a repeated id twice. Ids no longer in the index are skipped, so
// the result can be shorter: pair songs with ids by Id, not by position.
std::vector<TLibrarySong> TLibraryDatabase::SongsByIds(const std::vector<int64_t>& ids)
{
    std::vector<TLibrarySong> out;
    out.reserve(ids.size());
    static const std::string sql = std::string("SELECT ") + SongColumns + " FROM songs s WHERE s.id = ?1";
    TStatement& st = Prepared(SlotSongById, sql.c_str());
    for (int64_t id : ids) {
        st.Reset().Bind(1, id);
        if (st.Step())
            out.push_back(st.Song());
    }
    st.Reset();
    return out;
}

std::optional<TLibrarySong> TLibraryDatabase::SongByPath(const std::string& path)
{
    TStatement st(FDb, (std::string("SELECT ") + SongColumns + " FROM songs s WHERE s.path = ?1").c_str());
    st.Bind(1, path);
    if (st.Step())
        return st.Song();
    return std::nullopt;
}

std::vector<TLibrarySong> TLibraryDatabase::FailedSongs()
{
    std::vector<TLibrarySong> out;
    TStatement st(FDb, (std::string("SELECT ") + SongColumns + " FROM songs s WHERE s.error <> '' ORDER BY s.path").c_str());
    while (st.Step())
        out.push_back(st.Song());
    return out;
}

// ---- the singers' scores ------------------------------------------------------

namespace {

// ScoreRow reads these in this order; BestScores writes out the same five columns with its own
// prefix.
constexpr const char* ScoreColumns = "singer, path, best, best_at_ms, times";

// first is the column where the score begins: 0 for a plain ScoreColumns query, 1 in BestScores,
// where the song's id comes before it.
TSingerScore ScoreRow(sqlite3_stmt* st, int first)
{
    TSingerScore s;
    const auto text = [&](int col) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(st, col))) : std::string();
    };
    s.Singer = text(first);
    s.Path = text(first + 1);
    s.Best = int32_t(sqlite3_column_int64(st, first + 2));
    s.BestAtMs = sqlite3_column_int64(st, first + 3);
    s.Times = int32_t(sqlite3_column_int64(st, first + 4));
    return s;
}

} // namespace

// Records one performance and returns true when it is the singer's first of this song or beats
// their best. It opens its own transaction, so it must not be called between Begin and Commit.
bool TLibraryDatabase::KeepScore(const std::string& singer, const std::string& path, int32_t score, int64_t nowMs)
{
    if (path.empty())
        return false;
    // SingerScore cleans the name in the same way; otherwise it would miss rows stored here.
    const std::string name = CleanSingerName(singer);
    score = std::clamp<int32_t>(score, 0, 100);
    Begin();
    try {
        // Read before the write, as the upsert overwrites the old best; the transaction lets no
        // other writer in between.
        std::optional<int64_t> best;
        {
            TStatement st(FDb, "SELECT best FROM scores WHERE singer = ?1 AND path = ?2");
            st.Bind(1, name).Bind(2, path);
            if (st.Step())
                best = st.Int(0);
        }
        // With a best of 80, a score of 85 is better and another 80 is not.
        const bool better = !best || score > *best;
        // Every right-hand side sees the row as it was, so the CASE compares with the old best
        // whatever the order of the assignments. From best 80 at 1000, sung twice: a 75 at 2000
        // leaves 80 at 1000 and counts 3, an 85 at 2000 gives 85 at 2000.
        TStatement put(FDb, R"sql(
INSERT INTO scores(singer, path, best, best_at_ms, times) VALUES(?1, ?2, ?3, ?4, 1)
ON CONFLICT(singer, path) DO UPDATE SET
    times = times + 1,
    best_at_ms = CASE WHEN excluded.best > best THEN excluded.best_at_ms ELSE best_at_ms END,
    best = max(best, excluded.best))sql");
        put.Bind(1, name).Bind(2, path).Bind(3, int64_t(score)).Bind(4, nowMs).Run();
        Commit();
        return better;
    } catch (...) {
        Rollback();
        throw;
    }
}

std::optional<TSingerScore> TLibraryDatabase::SingerScore(const std::string& singer, const std::string& path)
{
    TStatement st(FDb, (std::string("SELECT ") + ScoreColumns + " FROM scores WHERE singer = ?1 AND path = ?2").c_str());
    st.Bind(1, CleanSingerName(singer)).Bind(2, path);
    if (st.Step())
        return ScoreRow(st.Stmt, 0);
    return std::nullopt;
}

std::vector<TSingerScore> TLibraryDatabase::Scores(const std::string& path)
{
    std::vector<TSingerScore> out;
    // Equal scores are listed with the one reached first on top, then by name.
    TStatement st(FDb, (std::string("SELECT ") + ScoreColumns +
                        " FROM scores WHERE path = ?1 ORDER BY best DESC, best_at_ms, singer").c_str());
    st.Bind(1, path);
    while (st.Step())
        out.push_back(ScoreRow(st.Stmt, 0));
    return out;
}

// Songs that are unknown or have no score are missing from the map.
std::unordered_map<int64_t, TSingerScore> TLibraryDatabase::BestScores(const std::vector<int64_t>& ids)
{
    std::unordered_map<int64_t, TSingerScore> out;
    // The song's best: the highest score, the first singer to reach it.
    TStatement st(FDb, "SELECT s.id, c.singer, c.path, c.best, c.best_at_ms, c.times FROM songs s "
                       "JOIN scores c ON c.path = s.path WHERE s.id = ?1 "
                       "ORDER BY c.best DESC, c.best_at_ms, c.singer LIMIT 1");
    for (int64_t id : ids) {
        // The statement is compiled once and started again for each id; without the reset it would
        // still stand on the last song's row.
        st.Reset().Bind(1, id);
        if (st.Step())
            out.emplace(id, ScoreRow(st.Stmt, 1));
    }
    return out;
}

// Returns "ok" or a text about the first problem found: the file's pages, then each text index on
// its own, then the agreement between the tables.
std::string TLibraryDatabase::IntegrityCheck()
{
    {
        TStatement st(FDb, "PRAGMA integrity_check");
        if (st.Step() && st.Text(0) != "ok")
            return st.Text(0);
    }
    try {
        // FTS5 takes commands as inserts into a column named like the table. No row is added; an
        // index that does not fit its content fails the statement, and Exec throws.
        Exec("INSERT INTO songs_fts(songs_fts, rank) VALUES('integrity-check', 1)");
        Exec("INSERT INTO names_fts(names_fts, rank) VALUES('integrity-check', 1)");
    } catch (const ELibrary& e) {
        return e.what();
    }
    TStatement st(FDb, "SELECT (SELECT count(*) FROM songs), (SELECT count(*) FROM songs_fts), "
                       "(SELECT count(*) FROM names_fts), "
                       "(SELECT count(*) FROM songs WHERE id NOT IN (SELECT rowid FROM songs_fts)), "
                       "(SELECT count(*) FROM songs WHERE id NOT IN (SELECT rowid FROM names_fts)), "
                       "(SELECT count(*) FROM songs WHERE folder_id NOT IN (SELECT id FROM folders))");
    if (!st.Step())
        return "no counts";
    // Equal counts alone are not enough: with 10 songs and 10 texts, one of them of a deleted
    // song, the counts agree while the number of songs without a text is 1.
    if (st.Int(0) != st.Int(1) || st.Int(0) != st.Int(2) || st.Int(3) != 0 || st.Int(4) != 0)
        return "songs and text index disagree: " + std::to_string(st.Int(0)) + " rows, " +
               std::to_string(st.Int(1)) + " texts, " + std::to_string(st.Int(2)) + " names, " +
               std::to_string(st.Int(3) + st.Int(4)) + " missing";
    // Foreign keys stop this only on connections that switched them on.
    if (st.Int(5) != 0)
        return std::to_string(st.Int(5)) + " songs of no folder";
    return "ok";
}

// Turns typed words into an FTS5 query in which every word must occur as the beginning of a word:
// don't st becomes "don"* "t"* "st"*. The quotes keep words such as OR and NOT from being read as
// operators, and a typed quote mark only separates words.
std::string LibraryFtsQuery(const std::string& words)
{
    std::string query;
    std::string word;
    // Closes the current word; does nothing between two separators, so no empty term enters the
    // query.
    const auto flush = [&] {
        if (word.empty())
            return;
        if (!query.empty())
            query += ' ';
        query += '"' + word + "\"*";
        word.clear();
    };
    for (char ch : words) {
        // Where char is signed, bytes from 0x80 up are negative and the comparison below would
        // miss them.
        const unsigned char c = static_cast<unsigned char>(ch);
        // Bytes of UTF-8 letters stay in the word; the tokenizer splits them as it splits the index.
        if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            word += ch;
        else
            flush();
    }
    // The last word has no separator after it.
    flush();
    return query;
}

} // namespace vendrel
