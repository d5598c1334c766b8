// The library's command line: --library-add, --library-scan, --search and
// --library-remove against an index in a temporary data folder.

#include "cli/LibraryCommand.h"

#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace testmidi;

namespace {

// Calls RunLibraryCommand inside the test process, gives it two temporary files as its output
// streams, and reads them back into a CommandRun next to the exit code. The first test is one
// chain of steps: each relies on the index the step before it left, and XDG_DATA_HOME has to point
// into the temporary folder before the first command runs. The second test separates exit code 2,
// for arguments that make no complete command, from 1, for a command that was understood and
// failed.
struct CommandRun {
    int Code = 0;
    std::string Out;
    std::string Err;
};

// Takes over the stream: it goes back to the start, since writing left the position at the end,
// and closes it, which also deletes a tmpfile.
std::string ReadAll(std::FILE* f)
{
    std::rewind(f);
    std::string s;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        s.append(buffer, n);
    std::fclose(f);
    return s;
}

using Command = vendrel::LibraryArguments::TCommand;

CommandRun Library(const vendrel::LibraryArguments& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CommandRun r;
    r.Code = vendrel::RunLibraryCommand(args, out, err);
    r.Out = ReadAll(out);
    r.Err = ReadAll(err);
    return r;
}

// The note lasts 192 ticks at 96 ticks a quarter, so two quarters. Without a tempo event MIDI's
// default of 500 ms a quarter holds, which gives the length_ms of 1000 the search expects.
Bytes Karaoke(const std::string& title, const std::string& word)
{
    Track t;
    t.TextEvent(0, "@T" + title).Lyric(0, word).NoteOn(0, 0, 60, 90).NoteOff(192, 0, 60).End();
    return Smf(0, 96, {t});
}

} // namespace

TEST(LibraryCommand, AddScanSearchRemove)
{
    // The artist can come only from the file name, while the title is in both places with
    // different capitals, so the search result shows that the @T text wins.
    TempFile a("songs/Nina - hundred balloons.kar", Karaoke("Hundred Balloons", "Luft"));
    {
        const Bytes other = Karaoke("Caf\xc3\xa9 Song", "latte");
        std::FILE* f = std::fopen((a.Folder() / "songs" / "Other.kar").c_str(), "wb");
        std::fwrite(other.data(), 1, other.size(), f);
        std::fclose(f);
    }
    const std::string data = a.Folder().string() + "/data";
    // Set before the first command, so the index is made under the temporary folder and not in the
    // user's own data folder.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string songs = a.Folder().string() + "/songs";

    // The folder is added with a trailing slash but removed below without one; both have to mean
    // the same folder.
    CommandRun r = Library({.Command = Command::Add, .Folder = songs + "/", .Pattern = "artist-title"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    // rfind with position 0 matches only at the start, so this is a prefix test; what follows the
    // last semicolon is left open.
    EXPECT_EQ(r.Out.rfind("library: 2 songs (0 failing) in 1 folder; 2 added, 0 updated, 0 removed, 0 unchanged, "
                          "0 failed; ", 0),
              0u)
        << r.Out;
    EXPECT_TRUE(std::filesystem::exists(data + "/vendrel/library.sqlite"));

    r = Library({.Command = Command::Scan});
    EXPECT_EQ(r.Code, 0);
    EXPECT_NE(r.Out.find("0 added, 0 updated, 0 removed, 2 unchanged"), std::string::npos) << r.Out;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1);

    // "ball" is only the beginning of "Balloons", so a part of a word has to match. The score's
    // value is left open.
    r = Library({.Command = Command::Search, .Words = {"hundred", "ball"}});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out.rfind("{\"path\":\"" + songs + "/Nina - hundred balloons.kar\",\"title\":\"Hundred Balloons\","
                          "\"artist\":\"Nina\",\"length_ms\":1000,\"score\":", 0),
              0u)
        << r.Out;
    EXPECT_EQ(r.Out.back(), '\n');
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1);

    // Upper case without the accent has to find the title spelled with one.
    r = Library({.Command = Command::Search, .Words = {"CAFE"}});
    EXPECT_NE(r.Out.find("\"title\":\"Caf\xc3\xa9 Song\""), std::string::npos) << r.Out;
    EXPECT_EQ(Library({.Command = Command::Search, .Words = {"nothing-like-it"}}).Code, 1);

    r = Library({.Command = Command::Remove, .Folder = songs});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "library: removed " + songs + "; 0 songs left\n");
    // The folder is no longer in the index, so removing it again is a failure, not a quiet
    // success.
    EXPECT_EQ(Library({.Command = Command::Remove, .Folder = songs}).Code, 1);
    EXPECT_EQ(Library({.Command = Command::Search, .Words = {"hundred"}}).Code, 1);
    unsetenv("XDG_DATA_HOME");
}

TEST(LibraryCommand, BadArguments)
{
    EXPECT_EQ(Library({.Command = Command::Search}).Code, 2);
    EXPECT_EQ(Library({.Command = Command::Add}).Code, 2);
    EXPECT_EQ(Library({.Command = Command::Add, .Folder = "/tmp", .Pattern = "sideways"}).Code, 2);
    EXPECT_EQ(Library({.Command = Command::Remove}).Code, 2);
    // The arguments are complete here, so the missing folder gives 1 and not 2.
    const CommandRun r = Library({.Command = Command::Add, .Folder = "/no/such/folder"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, "vendrel: /no/such/folder is no folder\n");
}
