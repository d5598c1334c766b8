// The singers' best scores in the song library: only a better score replaces a
// singer's best, names are cleaned, the scores stay with the song's file through
// rescans (and a file removed and added again), and a library file written before
// the scores existed opens with its songs and gains them.

#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"

#include "support/MidiBuilder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vendrel;
using namespace testmidi;
namespace fs = std::filesystem;

namespace {

struct Folder {
    Folder()
    {
        char name[] = "/tmp/vendrel-scores-XXXXXX";
        Path = mkdtemp(name);
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    fs::path Path;
};

void Write(const fs::path& path, const std::string& title, int quarters = 8)
{
    Track conductor;
    conductor.Tempo(0, 500000).End();
    Track voice;
    voice.TextEvent(0, "@KMIDI KARAOKE FILE").TextEvent(0, "@T" + title);
    voice.Lyric(48, "la ").Lyric(48, "la ");
    voice.NoteOn(0, 0, 60, 90).NoteOff(uint32_t(96 * quarters), 0, 60).End();
    const Bytes bytes = Smf(1, 96, {conductor, voice});
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Sql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

} // namespace

TEST(LibraryScores, OnlyABetterScoreReplacesASingersBest)
{
    Folder tmp;
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    const std::string a = "/songs/a.kar", b = "/songs/b.kar";
    struct Case {
        const char* Singer;
        std::string Path;
        int Score;
        bool NewBest;       // what KeepScore answers
        int Best;           // that singer's best of the song after it
        int Times;
    };
    const Case cases[] = {
        {"Ann", a, 70, true, 70, 1},        // the first is a best
        {"Ann", a, 60, false, 70, 2},       // worse: kept as a time sung only
        {"Ann", a, 70, false, 70, 3},       // as good is no new best
        {"  Ann\t", a, 85, true, 85, 4},    // the same singer once cleaned
        {"Bob", a, 40, true, 40, 1},        // every singer has their own
        {"Ann", b, 20, true, 20, 1},        // and every song
        {"", a, 95, true, 95, 1},           // nobody named: a best of its own
        {"Ann", a, 140, true, 100, 5},      // never more than 100
    };
    int64_t now = 1'700'000'000'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Singer) + " " + c.Path + " " + std::to_string(c.Score));
        EXPECT_EQ(db.KeepScore(c.Singer, c.Path, c.Score, ++now), c.NewBest);
        const std::optional<TSingerScore> s = db.SingerScore(c.Singer, c.Path);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Best, c.Best);
        EXPECT_EQ(s->Times, c.Times);
    }
    // The moment kept is the best's, not the last time's.
    EXPECT_EQ(db.SingerScore("Ann", a)->BestAtMs, now);
    db.KeepScore("Ann", a, 10, now + 5000);
    EXPECT_EQ(db.SingerScore("Ann", a)->BestAtMs, now);

    // The song's scores best first, names as cleaned.
    const std::vector<TSingerScore> all = db.Scores(a);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].Singer, "Ann");
    EXPECT_EQ(all[0].Best, 100);
    EXPECT_EQ(all[1].Singer, "");
    EXPECT_EQ(all[2].Singer, "Bob");
    EXPECT_FALSE(db.SingerScore("Carl", a));
    EXPECT_TRUE(db.Scores("/songs/none.kar").empty());
    EXPECT_FALSE(db.KeepScore("Ann", "", 50, now)) << "no song, no score";
}

TEST(LibraryScores, ScoresStayWithTheSongFileThroughRescans)
{
    Folder tmp;
    const fs::path songs = tmp.Path / "songs";
    Write(songs / "alpha.kar", "Alpha");
    Write(songs / "beta.kar", "Beta");
    Write(songs / "gamma.kar", "Gamma");
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    db.AddFolder(songs.string());
    RunLibraryScan(db);
    const std::string alpha = (songs / "alpha.kar").string();
    const std::string gamma = (songs / "gamma.kar").string();
    db.KeepScore("Ann", alpha, 80, 1);
    db.KeepScore("Bob", alpha, 90, 2);
    db.KeepScore("Ann", gamma, 30, 3);

    const auto bestOf = [&](const std::string& path) -> std::optional<TSingerScore> {
        const std::optional<TLibrarySong> song = db.SongByPath(path);
        if (!song)
            return std::nullopt;
        const auto best = db.BestScores({song->Id});
        const auto found = best.find(song->Id);
        return found == best.end() ? std::nullopt : std::optional(found->second);
    };
    ASSERT_TRUE(bestOf(alpha));
    EXPECT_EQ(bestOf(alpha)->Singer, "Bob");
    EXPECT_EQ(bestOf(alpha)->Best, 90);
    EXPECT_FALSE(bestOf((songs / "beta.kar").string()));

    // The file written over: its row is read again.
    Write(songs / "alpha.kar", "Alpha Again", 12);
    fs::last_write_time(songs / "alpha.kar", fs::last_write_time(songs / "alpha.kar") + std::chrono::seconds(2));
    EXPECT_EQ(RunLibraryScan(db).Updated, 1);
    EXPECT_EQ(db.SongByPath(alpha)->Title, "Alpha Again");
    EXPECT_EQ(bestOf(alpha)->Best, 90);

    // The file removed, then copied back: a new row, the same scores.
    const int64_t idBefore = db.SongByPath(alpha)->Id;
    fs::rename(songs / "alpha.kar", tmp.Path / "alpha.kar");
    Write(songs / "delta.kar", "Delta");   // takes the next row id meanwhile
    EXPECT_EQ(RunLibraryScan(db).Removed, 1);
    EXPECT_FALSE(db.SongByPath(alpha));
    fs::rename(tmp.Path / "alpha.kar", songs / "alpha.kar");
    EXPECT_EQ(RunLibraryScan(db).Added, 1);
    ASSERT_TRUE(db.SongByPath(alpha));
    EXPECT_NE(db.SongByPath(alpha)->Id, idBefore);
    ASSERT_TRUE(bestOf(alpha));
    EXPECT_EQ(bestOf(alpha)->Best, 90);
    EXPECT_EQ(db.Scores(alpha).size(), 2u);
    EXPECT_EQ(db.IntegrityCheck(), "ok");

    // Sorted by the best score: the songs nobody has a score of come last either way.
    const auto titles = [&](bool ascending) {
        std::vector<std::string> out;
        for (const TLibrarySong& s : db.SongsByIds(db.SongIds("", TLibrarySort::Best, ascending)))
            out.push_back(s.Title);
        return out;
    };
    EXPECT_EQ(titles(false), (std::vector<std::string>{"Alpha Again", "Gamma", "Beta", "Delta"}));
    EXPECT_EQ(titles(true), (std::vector<std::string>{"Gamma", "Alpha Again", "Beta", "Delta"}));
}

TEST(LibraryScores, ALibraryFromBeforeTheScoresKeepsItsSongsAndGainsThem)
{
    Folder tmp;
    const std::string path = (tmp.Path / "library.sqlite").string();
    {
        // The layout the library had before the scores, as that version wrote it.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        std::unique_ptr<sqlite3, int (*)(sqlite3*)> old(raw, sqlite3_close);
        Sql(raw, "PRAGMA journal_mode=WAL");
        Sql(raw, R"sql(
CREATE TABLE folders(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, pattern TEXT NOT NULL DEFAULT 'auto');
CREATE TABLE songs(
    id INTEGER PRIMARY KEY, folder_id INTEGER NOT NULL REFERENCES folders(id), path TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, title TEXT NOT NULL, artist TEXT NOT NULL DEFAULT '',
    length_ms INTEGER NOT NULL DEFAULT 0, tempo_ms INTEGER NOT NULL DEFAULT 0, bpm INTEGER NOT NULL DEFAULT 0,
    lyric_encoding TEXT NOT NULL DEFAULT '', lyric_language TEXT NOT NULL DEFAULT '',
    has_lyric INTEGER NOT NULL DEFAULT 0, voices INTEGER NOT NULL DEFAULT 0, melody_channel INTEGER,
    error TEXT NOT NULL DEFAULT '');
CREATE INDEX songs_by_folder ON songs(folder_id);
CREATE INDEX songs_by_title ON songs(title COLLATE NOCASE);
CREATE INDEX songs_by_artist ON songs(artist COLLATE NOCASE);
CREATE INDEX songs_by_length ON songs(length_ms);
CREATE VIRTUAL TABLE songs_fts USING fts5(title, artist, file_name, lyric,
    tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');
CREATE VIRTUAL TABLE names_fts USING fts5(title, artist, file_name,
    tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3');
INSERT INTO folders(id, path) VALUES(1, '/karaoke');
INSERT INTO songs(id, folder_id, path, size, mtime_ns, title, artist, length_ms, has_lyric, voices, melody_channel)
    VALUES(7, 1, '/karaoke/waterloo.kar', 1234, 5, 'Waterloo', 'ABBA', 164000, 1, 1, 0),
          (9, 1, '/karaoke/fernando.kar', 2345, 6, 'Fernando', 'ABBA', 250000, 1, 1, NULL);
INSERT INTO songs_fts(rowid, title, artist, file_name, lyric) VALUES
    (7, 'Waterloo', 'ABBA', 'waterloo.kar', 'my my at waterloo'),
    (9, 'Fernando', 'ABBA', 'fernando.kar', 'can you hear the drums');
INSERT INTO names_fts(rowid, title, artist, file_name) VALUES
    (7, 'Waterloo', 'ABBA', 'waterloo.kar'), (9, 'Fernando', 'ABBA', 'fernando.kar');
PRAGMA user_version=1;
)sql");
    }
    std::vector<std::string> messages;
    {
        TLibraryDatabase db(path, [&](const std::string& m) { messages.push_back(m); }, TLibraryDatabase::TCheck::Pages);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(db.SongCount(), 2);
        ASSERT_EQ(db.Folders().size(), 1u);
        const std::optional<TLibrarySong> waterloo = db.SongByPath("/karaoke/waterloo.kar");
        ASSERT_TRUE(waterloo);
        EXPECT_EQ(waterloo->Id, 7);
        EXPECT_EQ(waterloo->LengthMs, 164000);
        EXPECT_EQ(waterloo->MelodyChannel, std::optional<int32_t>(0));
        ASSERT_EQ(db.Search("hear drums", 10).size(), 1u);
        EXPECT_EQ(db.Search("hear drums", 10)[0].Title, "Fernando");
        EXPECT_EQ(db.IntegrityCheck(), "ok");
        EXPECT_TRUE(db.KeepScore("Ann", "/karaoke/waterloo.kar", 77, 1));
    }
    // Opened again: the scores are there, nothing was made anew.
    TLibraryDatabase db(path, [&](const std::string& m) { messages.push_back(m); });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(db.SongCount(), 2);
    ASSERT_TRUE(db.SingerScore("Ann", "/karaoke/waterloo.kar"));
    EXPECT_EQ(db.SingerScore("Ann", "/karaoke/waterloo.kar")->Best, 77);
    EXPECT_EQ(db.BestScores({7, 9}).size(), 1u);
    EXPECT_FALSE(fs::exists(path + ".damaged"));
}
