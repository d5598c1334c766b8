// The song library: a small library of songs built in code, scanned, rescanned, changed,
// searched; damaged index files and a scan killed at any moment.

#include "session/LibraryDatabase.h"
#include "session/LibraryScan.h"

#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vendrel;

using namespace testmidi;
namespace fs = std::filesystem;
using vendrel::TLibraryDatabase;
using vendrel::TLibraryScanOptions;

namespace {

// Exercises the song library end to end on real files: MIDI songs are built as bytes, written into
// a temporary folder and indexed by RunLibraryScan into a TLibraryDatabase, whose lookups,
// searches and counts are then compared with what was written. Files are changed, removed or
// touched between scans to see which songs are read again. Other tests overwrite parts of the
// index, or kill a scanning child process, and open the index afterwards. A test declares its
// temporary folder before its databases, so the databases close before the folder is deleted.
struct Folder {
    Folder()
    {
        // mkdtemp replaces the X's in its argument, so this has to be a writable array and not a
        // pointer to a literal. Path takes a copy, as the array ends with the constructor.
        char name[] = "/tmp/vendrel-library-XXXXXX";
        Path = mkdtemp(name);
    }
    ~Folder()
    {
        // The overload with an error code reports a failed removal without throwing, which would
        // end the program if it came out of a destructor.
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    fs::path Path;
};

// Creates the missing parent folders and replaces what the file held before, so the same call
// makes a new song or writes over an old one. The stream closes on return, so a scan started
// afterwards sees the whole file.
void Write(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A karaoke song: optional "@T" headers, an optional first-track name, lyric words.
Bytes Song(const std::vector<std::string>& titles, const std::string& trackName,
           const std::vector<std::string>& words, int quarters = 8)
{
    Track conductor;
    // Without a name the track gets no name event at all, which leaves the file name as the source
    // of the title when there are no "@T" headers either.
    if (!trackName.empty())
        conductor.Meta(0, 0x03, trackName);
    // 500000 microseconds for a quarter note is 120 beats a minute, so a quarter lasts 500 ms in
    // these songs.
    conductor.Tempo(0, 500000).End();
    Track voice;
    voice.TextEvent(0, "@KMIDI KARAOKE FILE");
    // The order matters: the scan takes the first "@T" line as the title and the second as the
    // artist.
    for (const std::string& t : titles)
        voice.TextEvent(0, "@T" + t);
    // Times are relative to the event before. With 96 ticks to the quarter, 48 puts the words an
    // eighth note apart.
    for (const std::string& w : words)
        voice.Lyric(48, w + " ");
    // The note starts with the last word and sets the song's length. Five words and 8 quarters
    // give 5 * 48 + 96 * 8 = 1008 ticks, or 10.5 quarters, which is 5250 ms.
    voice.NoteOn(0, 0, 60, 90).NoteOff(uint32_t(96 * quarters), 0, 60).End();
    return Smf(1, 96, {conductor, voice});
}

// The generated library: songs with titles in headers, in track names and only in
// file names; one broken file, one title twice, one song in a sub-folder, a text
// file that is no song.
struct Library {
    explicit Library(const fs::path& root) : Root(root)
    {
        Write(root / "queen-br.kar", Song({"Bohemian Rhapsody", "Queen"}, "", {"Is", "this", "the", "real", "life"}));
        // The literal is split after \x89 because a hex escape takes in all hex digits that
        // follow, and the "d" of "dith" is one.
        Write(root / "cafe.kar", Song({"Caf\xc3\xa9 au lait", "\xc3\x89" "dith Piaf"}, "", {"Sous", "le", "ciel"}));
        Write(root / "city.mid", Song({}, "If You're Going to the City", {"lock", "your", "door"}));
        Write(root / "ABBA - Waterloo.kar", Song({}, "", {"My", "my", "at", "Waterloo"}));
        Write(root / "07_Dancing_Queen.mid", Song({}, "", {"You", "can", "dance"}));
        Write(root / "dup1.kar", Song({"Same Title", "First Band"}, "", {"one"}));
        Write(root / "dup2.kar", Song({"Same Title", "Second Band"}, "", {"two"}));
        // Text that does not begin with the MIDI file id, under a .mid name: the scan lists it as
        // a song with an error, so it still belongs in Count.
        Write(root / "broken.mid", Text("MThx this is no song"));
        Write(root / "notes.txt", Text("not a song"));
        Write(root / "sub" / "deep" / "Nested Tune.kar", Song({"Nested Tune"}, "", {"deep", "down"}));
        // Two words and 4 + i quarters make 5 + i quarters, so the lengths run from 2500 ms to
        // 15000 ms with no two alike. The numbers stop at 25, so a prefix search for "word3" can
        // match only song 3.
        for (int i = 0; i < 26; ++i) {
            const std::string n = std::to_string(i);
            Write(root / ("gen" + n + ".kar"),
                  Song({"Generated Song " + n, "Band " + n}, "", {"word" + n, "common"}, 4 + i));
        }
        // Ten files are written before the loop; notes.txt is taken off and the 26 generated ones
        // are added, which gives 35. The broken file is among them.
        Count = 10 - 1 + 26;   // every .kar/.mid file
    }
    fs::path Root;
    int64_t Count = 0;
};

// A set drops the order and merges equal titles. Tests that care about rank, or about the two
// songs called "Same Title", look at the hits themselves.
std::set<std::string> TitlesOf(const std::vector<vendrel::TLibraryHit>& hits)
{
    std::set<std::string> out;
    for (const auto& h : hits)
        out.insert(h.Title);
    return out;
}

// Counts the songs read: the melody hook runs once per song that loads.
struct ReadCounter {
    // Atomic because the scan may call the hook from several worker threads.
    std::atomic<int> Reads{0};
    TLibraryScanOptions Options()
    {
        TLibraryScanOptions o;
        // The hook captures this, so the counter has to outlive the scan that uses the options.
        // Answering nullopt leaves the songs without a melody channel.
        o.Melody = [this](const TMidiData&, const vendrel::TLyricLayout&) -> std::optional<int32_t> {
            ++Reads;
            return std::nullopt;
        };
        return o;
    }
};

} // namespace

TEST(Library, ScanRescanChangeAndRemove)
{
    Folder tmp;
    Library lib(tmp.Path / "songs");
    // Nothing has made the "index" folder yet, so opening the database has to create it.
    TLibraryDatabase db((tmp.Path / "index" / "library.sqlite").string());
    // The slash at the end is dropped before the path is stored, so the same folder without it is
    // refused as a duplicate in the next check.
    ASSERT_TRUE(db.AddFolder(lib.Root.string() + "/"));
    EXPECT_FALSE(db.AddFolder(lib.Root.string()));
    ASSERT_EQ(db.Folders().size(), 1u);
    EXPECT_EQ(db.Folders()[0].Path, lib.Root.string());

    ReadCounter counter;
    vendrel::TLibraryScanSummary s = RunLibraryScan(db, counter.Options());
    EXPECT_EQ(s.Files, lib.Count);
    // The broken file counts as added and also as failed: it gets a row, which keeps later scans
    // from trying it again while it is unchanged.
    EXPECT_EQ(s.Added, lib.Count);
    EXPECT_EQ(s.Failed, 1);
    EXPECT_EQ(s.Songs, lib.Count);
    EXPECT_EQ(counter.Reads, lib.Count - 1);   // the broken one never loads
    EXPECT_EQ(db.IntegrityCheck(), "ok");

    // Titles by each source; the broken song listed with its message.
    const auto title = [&](const std::string& name) { return db.SongByPath((lib.Root / name).string()); };
    ASSERT_TRUE(title("queen-br.kar"));
    EXPECT_EQ(title("queen-br.kar")->Title, "Bohemian Rhapsody");
    EXPECT_EQ(title("queen-br.kar")->Artist, "Queen");
    EXPECT_TRUE(title("queen-br.kar")->HasLyric);
    EXPECT_EQ(title("queen-br.kar")->Voices, 1);
    EXPECT_EQ(title("queen-br.kar")->LengthMs, 5250);   // 5 syllables of an eighth, 8 quarters
    EXPECT_EQ(title("queen-br.kar")->Bpm, 120);
    EXPECT_FALSE(title("queen-br.kar")->MelodyChannel.has_value());
    EXPECT_EQ(title("city.mid")->Title, "If You're Going to the City");
    EXPECT_EQ(title("ABBA - Waterloo.kar")->Title, "Waterloo");
    EXPECT_EQ(title("ABBA - Waterloo.kar")->Artist, "ABBA");
    // A title taken from the file name loses the leading number, and its underscores become
    // spaces.
    EXPECT_EQ(title("07_Dancing_Queen.mid")->Title, "Dancing Queen");
    EXPECT_EQ(title("sub/deep/Nested Tune.kar")->Title, "Nested Tune");
    ASSERT_EQ(db.FailedSongs().size(), 1u);
    EXPECT_EQ(db.FailedSongs()[0].Path, (lib.Root / "broken.mid").string());
    EXPECT_EQ(db.FailedSongs()[0].Error, "Invalid MIDI file ID");
    EXPECT_EQ(db.FailedSongs()[0].Title, "broken");
    EXPECT_EQ(db.Search("same title", 10).size(), 2u);

    // Nothing changed: no song is read again.
    counter.Reads = 0;
    s = RunLibraryScan(db, counter.Options());
    EXPECT_EQ(counter.Reads, 0);
    EXPECT_EQ(s.Unchanged, lib.Count);
    EXPECT_EQ(s.Added + s.Updated + s.Removed, 0);
    // rfind with position 0 matches only at the start, so the rest of the line is left open. It
    // says "1 failing" but "0 failed": the broken song is still listed, but this scan did not try
    // to read it.
    EXPECT_EQ(vendrel::LibraryScanSummaryLine(s).rfind("library: 35 songs (1 failing) in 1 folder; 0 added, 0 updated, "
                                                       "0 removed, 35 unchanged, 0 failed; ", 0),
              0u)
        << vendrel::LibraryScanSummaryLine(s);

    // One song changed, one removed, one added: exactly those are read.
    const int64_t idBefore = title("dup1.kar")->Id;
    Write(lib.Root / "dup1.kar", Song({"Renamed Song", "First Band"}, "", {"changed", "words"}, 12));
    // Moves the time on by two seconds, so the change shows even where the file system's clock is
    // too coarse to tell the two writes apart.
    fs::last_write_time(lib.Root / "dup1.kar", fs::last_write_time(lib.Root / "dup1.kar") + std::chrono::seconds(2));
    fs::remove(lib.Root / "gen3.kar");
    Write(lib.Root / "sub" / "New One.mid", Song({}, "", {"fresh"}));
    counter.Reads = 0;
    s = RunLibraryScan(db, counter.Options());
    // The two reads are dup1.kar and New One.mid; the removed file needs none.
    EXPECT_EQ(counter.Reads, 2);
    EXPECT_EQ(s.Updated, 1);
    EXPECT_EQ(s.Removed, 1);
    EXPECT_EQ(s.Added, 1);
    EXPECT_EQ(title("dup1.kar")->Title, "Renamed Song");
    // A changed file updates its row in place, so ids held elsewhere still point to the same song.
    EXPECT_EQ(title("dup1.kar")->Id, idBefore);
    EXPECT_EQ(TitlesOf(db.Search("renamed", 10)), std::set<std::string>{"Renamed Song"});
    // dup2.kar still has the old title. Finding both songs here would mean the old words of
    // dup1.kar had stayed in the search index.
    EXPECT_TRUE(db.Search("same title", 10).size() == 1u);
    EXPECT_TRUE(db.Search("changed", 10).size() == 1u);
    EXPECT_TRUE(db.Search("word3", 10).empty());
    EXPECT_FALSE(title("gen3.kar"));
    EXPECT_EQ(db.IntegrityCheck(), "ok");

    // A folder removed takes its songs along.
    EXPECT_TRUE(db.RemoveFolder(lib.Root.string()));
    EXPECT_FALSE(db.RemoveFolder(lib.Root.string()));
    EXPECT_EQ(db.SongCount(), 0);
    EXPECT_TRUE(db.Search("queen", 10).empty());
    EXPECT_EQ(db.IntegrityCheck(), "ok");
}

TEST(Library, SearchAsYouType)
{
    Folder tmp;
    Library lib(tmp.Path / "songs");
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    db.AddFolder(lib.Root.string());
    RunLibraryScan(db);

    struct Case {
        const char* Words;
        std::set<std::string> Titles;
    };
    // Typed words are matched as prefixes, and all of them have to be found, though they may lie
    // in different fields. In the case made of query signs, OR is left as an ordinary word, and no
    // song here has a word that begins with it.
    const Case cases[] = {
        {"bohemian rhapsody", {"Bohemian Rhapsody"}},
        {"rhapsody bohemian", {"Bohemian Rhapsody"}},          // any order
        {"BOHEM", {"Bohemian Rhapsody"}},                       // prefix, any case
        {"queen", {"Bohemian Rhapsody", "Dancing Queen"}},      // artist and title
        {"real life", {"Bohemian Rhapsody"}},                   // lyric words
        {"cafe", {"Caf\xc3\xa9 au lait"}},                      // accents ignored
        {"edith", {"Caf\xc3\xa9 au lait"}},
        {"\xc3\x89" "DITH piaf", {"Caf\xc3\xa9 au lait"}},
        {"waterloo abba", {"Waterloo"}},
        {"city lock", {"If You're Going to the City"}},
        {"going to the", {"If You're Going to the City"}},
        {"dancing", {"Dancing Queen"}},
        {"nested", {"Nested Tune"}},
        {"queen-br", {"Bohemian Rhapsody"}},                    // file name words
        {"rhapsody nothing", {}},                               // every word must match
        {"\"*) OR (", {}},                                      // no FTS syntax gets through
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Words);
        EXPECT_EQ(TitlesOf(db.Search(c.Words, 50)), c.Titles);
    }

    // A title match ranks above a lyric match; ids for the window in each order.
    Write(lib.Root / "lyric-only.kar", Song({"Something Else"}, "", {"bohemian", "words"}));
    RunLibraryScan(db);
    const auto hits = db.Search("bohemian", 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Title, "Bohemian Rhapsody");
    // A higher score is a better match, and hits come best first.
    EXPECT_GT(hits[0].Score, hits[1].Score);
    EXPECT_EQ(hits[0].Path, (lib.Root / "queen-br.kar").string());

    // Empty words mean the whole library here, the broken song included, whereas Search finds
    // nothing for blank input.
    const std::vector<int64_t> byTitle = db.SongIds("", vendrel::TLibrarySort::Title, true);
    EXPECT_EQ(int64_t(byTitle.size()), db.SongCount());
    // The loops below rely on SongsByIds giving the rows in the order of the ids passed in.
    const auto rows = db.SongsByIds(byTitle);
    // Neighbours are compared by CompareKey and not by their raw bytes. Equal neighbours are
    // allowed, since two songs share a title.
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE(vendrel::CompareKey(rows[i - 1].Title), vendrel::CompareKey(rows[i].Title));
    const auto byLength = db.SongsByIds(db.SongIds("generated", vendrel::TLibrarySort::Length, false));
    ASSERT_EQ(byLength.size(), 26u);
    for (std::size_t i = 1; i < byLength.size(); ++i)
        EXPECT_GE(byLength[i - 1].LengthMs, byLength[i].LengthMs);
    EXPECT_EQ(db.SongIds("bohemian", vendrel::TLibrarySort::Score, false).size(), 2u);
}

TEST(Library, FolderPatternAndKnownArtists)
{
    Folder tmp;
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    // Queen is known from a header; "Title - Artist" names are then read the other way.
    Write(tmp.Path / "a" / "x.kar", Song({"Somebody to Love", "Queen"}, "", {"can"}));
    Write(tmp.Path / "b" / "Radio Ga Ga - Queen.mid", Song({}, "", {"radio"}));
    Write(tmp.Path / "c" / "Fernando - ABBA.mid", Song({}, "", {"there"}));
    db.AddFolder((tmp.Path / "a").string());
    // This scan has to finish before folder b is added: it is what makes Queen a known artist when
    // the names in b are read.
    RunLibraryScan(db);
    db.AddFolder((tmp.Path / "b").string());
    // No header names ABBA, so nothing shows that this name has its title first. The pattern given
    // for the folder says so; otherwise the part before the dash is read as the artist, as in
    // "ABBA - Waterloo".
    db.AddFolder((tmp.Path / "c").string(), vendrel::TFileNamePattern::TitleArtist);
    RunLibraryScan(db);
    const auto b = db.SongByPath((tmp.Path / "b" / "Radio Ga Ga - Queen.mid").string());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Title, "Radio Ga Ga");
    EXPECT_EQ(b->Artist, "Queen");
    const auto c = db.SongByPath((tmp.Path / "c" / "Fernando - ABBA.mid").string());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Title, "Fernando");
    EXPECT_EQ(c->Artist, "ABBA");
    ASSERT_EQ(db.Folders().size(), 3u);
    EXPECT_EQ(db.Folders()[2].Pattern, vendrel::TFileNamePattern::TitleArtist);
}

TEST(Library, AFolderThatIsGoneKeepsItsSongs)
{
    Folder tmp;
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    Write(tmp.Path / "usb" / "a.kar", Song({"On The Stick"}, "", {"la"}));
    db.AddFolder((tmp.Path / "usb").string());
    RunLibraryScan(db);
    // Stands for a drive taken out: the root itself is missing. The scan must not treat that as
    // all its files being deleted, or the songs would have to be read again once the drive is
    // back.
    fs::rename(tmp.Path / "usb", tmp.Path / "unplugged");
    const auto s = RunLibraryScan(db);
    EXPECT_EQ(s.Removed, 0);
    EXPECT_EQ(s.Songs, 1);
    ASSERT_EQ(s.MissingFolders.size(), 1u);
    EXPECT_NE(vendrel::LibraryScanSummaryLine(s).find("not readable: " + (tmp.Path / "usb").string()),
              std::string::npos);
}

TEST(Library, ADamagedIndexIsSetAsideAndRebuiltWithOneMessage)
{
    Folder tmp;
    const std::string path = (tmp.Path / "library.sqlite").string();
    // A page of x's has no SQLite header, so the file cannot be opened as a database.
    Write(path, Text(std::string(4096, 'x')));
    std::vector<std::string> messages;
    {
        // The constructor itself moves the bad file aside and starts an empty index, so the object
        // can be used at once and the callback is the only sign of what happened.
        TLibraryDatabase db(path, [&](const std::string& m) { messages.push_back(m); });
        EXPECT_EQ(db.SongCount(), 0);
        EXPECT_EQ(db.IntegrityCheck(), "ok");
        Write(tmp.Path / "s" / "a.kar", Song({"Back Again"}, "", {"la"}));
        db.AddFolder((tmp.Path / "s").string());
        RunLibraryScan(db);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(path + ".damaged"), std::string::npos);
    EXPECT_TRUE(fs::exists(path + ".damaged"));

    // Opened again: no message; the songs are there.
    {
        TLibraryDatabase again(path, [&](const std::string& m) { messages.push_back(m); });
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(TitlesOf(again.Search("back", 5)), std::set<std::string>{"Back Again"});
    }

    // A real index whose header was overwritten: set aside again, a fresh one works.
    {
        // Opened for reading and writing without truncation, so that just the first 8 bytes
        // change. They are part of the text SQLite expects at the start of its files.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.write("garbage!", 8);
    }
    TLibraryDatabase rebuilt(path, [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(rebuilt.SongCount(), 0);
    // The folder list was lost with the old index, so the folder has to be added again before a
    // scan can find the song.
    rebuilt.AddFolder((tmp.Path / "s").string());
    EXPECT_EQ(RunLibraryScan(rebuilt).Songs, 1);
}

TEST(Library, PagesDamagedInsideAreFoundWhenAScanOpensTheIndex)
{
    Folder tmp;
    Library lib(tmp.Path / "songs");
    const std::string path = (tmp.Path / "library.sqlite").string();
    {
        TLibraryDatabase db(path);
        db.AddFolder(lib.Root.string());
        RunLibraryScan(db);
    }
    // Closed (its log folded in); now some pages in the middle are overwritten.
    const auto size = fs::file_size(path);
    // With more than 8 pages, the three overwritten below lie inside the file, clear of its start
    // and without making it longer.
    ASSERT_GT(size, 8 * 4096u);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The integer divisions round down to the start of a page: a file of 40960 bytes has 10
        // pages, so writing starts at 5 * 4096 = 20480.
        f.seekp(std::streamoff(size / 4096 / 2 * 4096));
        const std::string junk(3 * 4096, '\x55');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    std::vector<std::string> messages;
    // The header is intact, so the file still looks like a database. TCheck::Pages asks for the
    // pages to be checked on opening, which brings the damage to light here and not in some later
    // query.
    TLibraryDatabase db(path, [&](const std::string& m) { messages.push_back(m); }, TLibraryDatabase::TCheck::Pages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("damaged"), std::string::npos);
    EXPECT_EQ(db.IntegrityCheck(), "ok");
    // The folders are kept where they could still be read; the songs come back with a scan.
    if (db.Folders().empty())
        db.AddFolder(lib.Root.string());
    EXPECT_EQ(RunLibraryScan(db).Songs, lib.Count);
    EXPECT_EQ(db.Search("bohemian", 5).size(), 1u);
}

TEST(Library, AKilledScanLeavesAConsistentIndex)
{
    Folder tmp;
    // Enough songs that a scan on two workers takes a while.
    for (int i = 0; i < 400; ++i) {
        std::vector<std::string> words;
        for (int w = 0; w < 60; ++w)
            words.push_back("w" + std::to_string(i * 7 + w));
        Write(tmp.Path / "songs" / ("Band " + std::to_string(i % 13) + " - Tune " + std::to_string(i) + ".kar"),
              Song({}, "", words, 16));
    }
    const std::string path = (tmp.Path / "library.sqlite").string();
    {
        // Closed again before the first fork, because an open SQLite connection must not be
        // carried into a child process.
        TLibraryDatabase db(path);
        db.AddFolder((tmp.Path / "songs").string());
    }
    // A fixed seed gives the same waits in each run, though where a scan stands when it is killed
    // still depends on the machine.
    std::mt19937 random(26);
    int killedMidway = 0;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TLibraryDatabase db(path);
            TLibraryScanOptions o;
            o.Threads = 2;
            RunLibraryScan(db, o);
            // Leaves without running destructors or exit handlers. Returning instead would take
            // the child through the rest of the test, and its copy of tmp would delete the folder
            // the parent is using.
            _exit(0);
        }
        // Waits between 20 and 170 ms, so that the kills land at different stages of the scan.
        usleep(useconds_t(20000 + random() % 150000));
        // The child may have finished by now. Its process id stays taken until waitpid, so the
        // signal cannot reach another process.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // True only if the signal ended the child; a scan that finished first is not counted.
        if (WIFSIGNALED(status))
            ++killedMidway;
        TLibraryDatabase db(path);
        EXPECT_EQ(db.IntegrityCheck(), "ok") << "round " << round;
        // Every row indexed is whole: its text is there.
        const int64_t rows = db.SongCount();
        // All the file names contain "Tune", so this search through the text index must find as
        // many songs as there are rows. A smaller number would mean a row was stored without its
        // words.
        EXPECT_EQ(int64_t(db.SongIds("tune", vendrel::TLibrarySort::Title, true).size()), rows);
        // Touch some files so the next round has work again.
        if (round % 2 == 1)
            for (int i = 0; i < 400; i += 3)
                fs::last_write_time(tmp.Path / "songs" / ("Band " + std::to_string(i % 13) + " - Tune " +
                                                          std::to_string(i) + ".kar"),
                                    fs::file_time_type::clock::now() + std::chrono::seconds(round));
    }
    // If every scan had finished before its kill, the rounds above would have shown nothing.
    EXPECT_GT(killedMidway, 0);
    TLibraryDatabase db(path);
    const auto s = RunLibraryScan(db);
    EXPECT_EQ(s.Songs, 400);
    EXPECT_EQ(db.IntegrityCheck(), "ok");
    EXPECT_EQ(db.Search("w7", 1000).size() > 0, true);
}

TEST(Library, CancelStopsReadingAndKeepsWhatWasRead)
{
    Folder tmp;
    for (int i = 0; i < 120; ++i)
        Write(tmp.Path / "songs" / ("s" + std::to_string(i) + ".kar"), Song({"Song " + std::to_string(i)}, "", {"x"}));
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    db.AddFolder((tmp.Path / "songs").string());
    // Set before the scan starts, so the outcome does not depend on timing. The options hold only
    // a pointer, so the flag has to outlive both scans, and clearing it lets the same options
    // serve again.
    std::atomic<bool> cancel{true};
    TLibraryScanOptions o;
    o.Cancel = &cancel;
    auto s = RunLibraryScan(db, o);
    EXPECT_TRUE(s.Cancelled);
    // Only fewer than all is asked for, since a cancelled scan may keep songs it had already read.
    EXPECT_LT(s.Songs, 120);
    cancel = false;
    s = RunLibraryScan(db, o);
    EXPECT_FALSE(s.Cancelled);
    EXPECT_EQ(s.Songs, 120);
    EXPECT_EQ(db.IntegrityCheck(), "ok");
}

TEST(Library, FtsQueryOfTypedWords)
{
    EXPECT_EQ(vendrel::LibraryFtsQuery("Bohem  rhap"), "\"Bohem\"* \"rhap\"*");
    // Signs split words, so "don't" becomes two. In quotes, NEAR is a word to look for and not an
    // FTS5 operator, and the star after each word makes it a prefix.
    EXPECT_EQ(vendrel::LibraryFtsQuery("don't \"stop\" NEAR(x)"), "\"don\"* \"t\"* \"stop\"* \"NEAR\"* \"x\"*");
    EXPECT_EQ(vendrel::LibraryFtsQuery("caf\xc3\xa9-au"), "\"caf\xc3\xa9\"* \"au\"*");
    // Input with no words gives an empty query, which callers have to handle apart, as FTS5 does
    // not accept one.
    EXPECT_EQ(vendrel::LibraryFtsQuery(" - "), "");
}

TEST(Library, ASecondVoicesWordsAreFoundToo)
{
    // Two voices in one track sing different words at the same moments: the view
    // shows the first, the index holds both.
    Folder tmp;
    Track duet;
    const char* first[] = {"If ", "you're ", "going ", "to ", "the ", "city "};
    const char* second[] = {"Lock ", "your ", "door ", "and ", "keep ", "safe "};
    for (int i = 0; i < 6; ++i)
        duet.Lyric(96, first[i]).Lyric(0, second[i]);
    duet.End();
    // Format 0 holds a single track, so the voices cannot be told apart by track, only by words
    // that fall on the same tick.
    Write(tmp.Path / "s" / "duet.mid", Smf(0, 96, {duet}));
    TLibraryDatabase db((tmp.Path / "library.sqlite").string());
    db.AddFolder((tmp.Path / "s").string());
    RunLibraryScan(db);
    const auto song = db.SongByPath((tmp.Path / "s" / "duet.mid").string());
    ASSERT_TRUE(song);
    EXPECT_EQ(song->Voices, 2);
    // Both words belong to the second voice, so this fails if only the lyric that is shown gets
    // indexed.
    EXPECT_EQ(db.Search("lock door", 5).size(), 1u);
    EXPECT_EQ(db.Search("going city", 5).size(), 1u);
}
