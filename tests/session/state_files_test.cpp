// The program's state files as other systems, editors and accidents leave them:
// line ends, byte order marks, a header of another version, binary and oversized
// files. What can be read is kept; what cannot is set aside, never replaced.
#include "session/IniFile.h"
#include "session/RecentFiles.h"
#include "session/SongMemory.h"
#include "session/SongQueue.h"
#include "session/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vendrel;

namespace {

namespace fs = std::filesystem;

// A fresh folder for each test, removed with all its contents at the end, so files set aside by
// one test are not counted by another.
class Folder {
public:
    Folder()
    {
        // An array and not a pointer to the literal, because mkdtemp writes the unique name over
        // the X characters in place.
        char Pattern[] = "/tmp/vendrel-state-test-XXXXXX";
        FPath = ::mkdtemp(Pattern);
    }
    ~Folder()
    {
        // The overload with an error code does not report a failed removal by throwing, which in a
        // destructor would end the program.
        std::error_code Ignored;
        fs::remove_all(FPath, Ignored);
    }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }
    // The names that begin with Prefix.
    std::vector<std::string> Starting(const std::string& Prefix) const
    {
        // The order of a directory listing is not specified, so callers use front() only where
        // they expect a single match.
        std::vector<std::string> Found;
        for (const auto& Entry : fs::directory_iterator(FPath))
            if (Entry.path().filename().string().rfind(Prefix, 0) == 0)
                Found.push_back(Entry.path().string());
        return Found;
    }

private:
    std::string FPath;
};

void Write(const std::string& Path, const std::string& Text)
{
    // Binary mode keeps line ends and zero bytes as given. The stream is a temporary, closed at
    // the end of the statement, so the text is in the file before anything reads it.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

std::string Read(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    return Text.str();
}

const std::string Bom = "\xEF\xBB\xBF";

// Count entries of the song memory, each line ended by End.
std::string MemoryLines(int Count, const std::string& End)
{
    // Each line has a path of its own, so Count lines are Count different songs. Two calls both
    // start from 0, however, and so name the same songs again.
    std::string Text;
    for (int I = 0; I < Count; ++I)
        Text += "75\t0\t0000\t-1\t-1\t/songs/" + std::to_string(I) + ".mid" + End;
    return Text;
}

struct StateCase {
    const char* Name;
    std::string Text;
    std::size_t Kept;      // songs read from it
    bool SetAside;         // the file moved to NAME.bad-DATE
};

// GoogleTest finds this by the argument's namespace, so it must stay beside StateCase. A failing
// case is then shown by its name instead of its raw bytes.
void PrintTo(const StateCase& C, std::ostream* Out) { *Out << C.Name; }

class SongMemoryFile : public ::testing::TestWithParam<StateCase> {};

TEST_P(SongMemoryFile, KeepsWhatReadsAndSetsAsideWhatDoesNot)
{
    const StateCase& C = GetParam();
    Folder Dir;
    const std::string Path = Dir / "song-memory.txt";
    Write(Path, C.Text);

    SongMemory Memory(Path);
    Memory.Load();
    EXPECT_EQ(Memory.Count(), C.Kept);
    const auto Aside = Dir.Starting("song-memory.txt.bad-");
    EXPECT_EQ(Aside.size(), C.SetAside ? 1u : 0u);
    // A notice is given exactly when a file was set aside. Lines that are merely skipped, as in
    // SomeLinesBroken, give none.
    EXPECT_EQ(Memory.LoadNotice().empty(), !C.SetAside) << Memory.LoadNotice();
    if (C.SetAside) {
        EXPECT_NE(Memory.LoadNotice().find(Aside.front()), std::string::npos) << Memory.LoadNotice();
        EXPECT_EQ(Read(Aside.front()), C.Text);
    }

    // The next save keeps every song read and loses nothing set aside.
    SongPractice P;
    // Differs from a song's own tempo of 100, so there is something worth remembering.
    P.TempoPercent = 90;
    Memory.Remember("/songs/new.mid", P);
    Memory.Save();
    SongMemory Again(Path);
    Again.Load();
    // One more song than was read, up to the capacity: at the limit, adding one must not make the
    // file grow beyond it.
    EXPECT_EQ(Again.Count(), std::min<std::size_t>(C.Kept + 1, SongMemory::DefaultCapacity));
    EXPECT_TRUE(Again.LoadNotice().empty());
    if (C.SetAside) {
        // Compared a second time, as the save has now written a new file under the old name and
        // must not have touched the copy.
        EXPECT_EQ(Read(Aside.front()), C.Text);
    }
}

// SomeLinesBroken keeps 2, not 3: the line after the garbage names /songs/0.mid again. Binary
// needs its length, 22 bytes of header line and 4 more, since the text would otherwise end at the
// zero byte. Oversized comes to almost 5 million bytes of good lines and is still refused whole.
// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, SongMemoryFile,
    ::testing::Values(
        StateCase{"Lf", "vendrel song memory 1\n" + MemoryLines(500, "\n"), 500, false},
        StateCase{"CrLf", "vendrel song memory 1\r\n" + MemoryLines(500, "\r\n"), 500, false},
        StateCase{"Cr", "vendrel song memory 1\r" + MemoryLines(3, "\r"), 3, false},
        StateCase{"Bom", Bom + "vendrel song memory 1\n" + MemoryLines(3, "\n"), 3, false},
        StateCase{"BomCrLf", Bom + "vendrel song memory 1\r\n" + MemoryLines(3, "\r\n"), 3, false},
        StateCase{"LaterVersionHeader", "vendrel song memory 2\n" + MemoryLines(3, "\n"), 3, false},
        StateCase{"CommentHeader", "# kept by hand\n" + MemoryLines(3, "\n"), 3, false},
        StateCase{"NoHeader", MemoryLines(3, "\n"), 3, false},
        StateCase{"SomeLinesBroken", MemoryLines(2, "\n") + "garbage\n" + MemoryLines(1, "\n"), 2, false},
        StateCase{"Empty", "", 0, false},
        StateCase{"HeaderOnly", "vendrel song memory 1\n", 0, false},
        StateCase{"Foreign", "[Pfad]\nMidi=/a.mid\n", 0, true},
        StateCase{"Binary", std::string("vendrel song memory 1\n\0\x01\x02\xff", 26) + MemoryLines(3, "\n"), 0,
                  true},
        StateCase{"Oversized", "vendrel song memory 1\n" + MemoryLines(150000, "\n"), 0, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A plain test beside the parameterized ones of that name; theirs are registered under the prefix
// Files/, so the two suites stay apart.
TEST(SongMemoryFile, AFileSetAsideIsSaidOnce)
{
    Folder Dir;
    const std::string Path = Dir / "song-memory.txt";
    Write(Path, std::string("\0\0\0", 3));
    SongMemory First(Path);
    First.Load();
    EXPECT_FALSE(First.LoadNotice().empty());
    SongMemory Second(Path);   // nothing there any more: nothing to say
    Second.Load();
    EXPECT_TRUE(Second.LoadNotice().empty());
    // Still one: the second load found no file and so set nothing aside.
    EXPECT_EQ(Dir.Starting("song-memory.txt.bad-").size(), 1u);
}

// The queue and the recent files: one path a line.
struct PathCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Paths;
    bool SetAside;
};

void PrintTo(const PathCase& C, std::ostream* Out) { *Out << C.Name; }

class PathListFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathListFile, QueueAndRecentFilesReadAlike)
{
    const PathCase& C = GetParam();
    // A new folder for each kind, so the second pass does not find files of the first.
    for (const std::string Name : {"queue", "recent"}) {
        Folder Dir;
        const std::string Path = Dir / Name;
        Write(Path, C.Text);
        // Hides the function Read within this block, which is why the comparison below calls
        // ::Read.
        std::vector<std::string> Read;
        std::string Notice;
        if (std::string(Name) == "queue") {
            SongQueue Queue(Path);
            // Both classes read their file in the constructor, unlike SongMemory, which waits for
            // Load. The paths and the notice are taken before Add changes the list.
            Read = Queue.Songs();
            Notice = Queue.LoadNotice();
            Queue.Add({"/songs/added.mid"});   // a write after the read
        } else {
            RecentFiles Recent(Path);
            Read = Recent.Songs();
            Notice = Recent.LoadNotice();
            Recent.Add("/songs/added.mid");
        }
        EXPECT_EQ(Read, C.Paths) << Name;
        const auto Aside = Dir.Starting(Name + std::string(".bad-"));
        ASSERT_EQ(Aside.size(), C.SetAside ? 1u : 0u) << Name;
        EXPECT_EQ(Notice.empty(), !C.SetAside) << Name << ": " << Notice;
        if (C.SetAside) {
            EXPECT_EQ(::Read(Aside.front()), C.Text) << Name;
        }
    }
}

// Bom has no line end after its last path, which must still count. Binary is 7 bytes of a good
// line and 3 that are not text, and even the good line is dropped. Oversized is 5242880 characters
// without a single line end.
INSTANTIATE_TEST_SUITE_P(
    Files, PathListFile,
    ::testing::Values(PathCase{"Lf", "/a.mid\n/b b.kar\n", {"/a.mid", "/b b.kar"}, false},
                      PathCase{"CrLf", "/a.mid\r\n/b.kar\r\n", {"/a.mid", "/b.kar"}, false},
                      PathCase{"Bom", Bom + "/a.mid\n/b.kar", {"/a.mid", "/b.kar"}, false},
                      PathCase{"BlankLines", "\n/a.mid\n\n", {"/a.mid"}, false},
                      PathCase{"Binary", std::string("/a.mid\n\0\xff\xfe", 10), {}, true},
                      PathCase{"Oversized", std::string(5u << 20, 'x'), {}, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(StateFile, AFolderInThePlaceOfTheFileIsLeftAlone)
{
    Folder Dir;
    fs::create_directory(Dir / "queue");
    // The constructor tries to read the folder as a file. It must come out as an empty queue,
    // without moving the folder aside as it would a bad file.
    SongQueue Queue(Dir / "queue");
    EXPECT_TRUE(Queue.Songs().empty());
    EXPECT_TRUE(Queue.LoadNotice().empty());
    EXPECT_TRUE(fs::is_directory(Dir / "queue"));
}

TEST(IniFile, AByteOrderMarkHidesNoSection)
{
    IniFile Ini;
    Ini.SetText(Bom + "[Start]\r\nRegisterFileTypes=0\r\n[Position]\r\nTop=5\r\n");
    EXPECT_TRUE(Ini.SectionExists("Start"));
    // The default asked for is 1 and the file says 0, so a section hidden behind the mark would
    // show as 1.
    EXPECT_EQ(Ini.ReadInteger("Start", "RegisterFileTypes", 1), 0);
    EXPECT_EQ(Ini.ReadInteger("Position", "Top", 0), 5);
    // Writing into the section finds it: no second [Start].
    Ini.WriteInteger("Start", "RegisterFileTypes", 0);
    Ini.WriteInteger("Start", "Other", 1);
    const std::string Text = Ini.Text();
    // The first and the last place found are the same only if the section stands there once.
    EXPECT_EQ(Text.find("[Start]"), Text.rfind("[Start]")) << Text;
    EXPECT_EQ(Text.rfind(Bom, 0), std::string::npos);

    // From the file as well.
    Folder Dir;
    Write(Dir / "x.ini", Bom + "[Start]\nRegisterFileTypes=0\n");
    IniFile FromFile;
    // Load returns 0 on success.
    EXPECT_EQ(FromFile.Load(Dir / "x.ini"), 0);
    EXPECT_EQ(FromFile.ReadInteger("Start", "RegisterFileTypes", 1), 0);
}

TEST(SongQueue, SongsNamedAgainAreNotQueuedTwice)
{
    Folder Dir;
    SongQueue Queue(Dir / "queue");
    Queue.Add({"/old/1.mid", "/old/2.mid", "/b.mid", "/old/4.mid"});
    // /b.mid is already queued and /c.mid is named twice, so both kinds of repetition are covered.
    const std::vector<std::string> Named{"/b.mid", "/c.mid", "/d.mid", "/c.mid"};
    // The first round moves /b.mid to the front and leaves the old songs behind in their order;
    // the other 49 must change nothing, where a queue that kept repeats would grow each time.
    for (int Start = 0; Start < 50; ++Start)
        Queue.PutFront(Named);
    const std::vector<std::string> Expected{"/b.mid", "/c.mid", "/d.mid", "/old/1.mid", "/old/2.mid", "/old/4.mid"};
    EXPECT_EQ(Queue.Songs(), Expected);
    // A second queue on the same path reads the file, so the order was saved and not only held in
    // memory.
    EXPECT_EQ(SongQueue(Dir / "queue").Songs(), Expected);
}

} // namespace
