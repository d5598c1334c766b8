// The folder watch: files written, made, removed and renamed in a watched
// folder are reported once per folder; sub-folders need watches of their own.

#include "platform/FolderWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A temporary directory removed with its contents at the end of the test. Declared before the
// watch, it outlives it.
struct Folder {
    Folder()
    {
        char name[] = "/tmp/vendrel-watch-XXXXXX";
        Path = mkdtemp(name);
    }
    ~Folder() { fs::remove_all(Path); }
    fs::path Path;
};

// Changes may take a moment to arrive.
std::vector<std::string> ChangesWithin(vendrel::FolderWatch& w, int ms = 2000)
{
    // Polls every 10 ms and returns the first batch that is not empty; later changes are left for
    // the next call. An empty result means the whole time passed in silence.
    for (int waited = 0; waited < ms; waited += 10) {
        std::vector<std::string> c = w.Changes();
        if (!c.empty())
            return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

} // namespace

TEST(FolderWatch, ReportsEachKindOfChangeByFolder)
{
    Folder tmp;
    // Made before the watches are added, so that creating these folders is not reported.
    fs::create_directories(tmp.Path / "sub" / "deeper");
    vendrel::FolderWatch w;
    ASSERT_TRUE(w.Valid());
    ASSERT_TRUE(w.Add(tmp.Path.string()));
    ASSERT_TRUE(w.Add((tmp.Path / "sub").string()));
    EXPECT_FALSE(w.Add((tmp.Path / "missing").string()));
    EXPECT_EQ(w.Folders().size(), 2u);
    EXPECT_TRUE(w.Changes().empty());

    const std::vector<std::string> top{tmp.Path.string()};
    const std::vector<std::string> sub{(tmp.Path / "sub").string()};
    { std::ofstream(tmp.Path / "a.kar") << "x"; }                       // made and written
    // Making and writing the file are expected as one entry for the folder, not one for each
    // event.
    EXPECT_EQ(ChangesWithin(w), top);
    { std::ofstream(tmp.Path / "a.kar", std::ios::app) << "more"; }     // written in place
    EXPECT_EQ(ChangesWithin(w), top);
    fs::rename(tmp.Path / "a.kar", tmp.Path / "sub" / "a.kar");         // out of one, into the other
    std::vector<std::string> both = ChangesWithin(w);
    // The rename touches two folders, and the first batch may hold only one of them. The pause
    // lets the other arrive, and sorting makes the order irrelevant.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const std::string& f : w.Changes())
        both.push_back(f);
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<std::string>{top[0], sub[0]}));
    fs::remove(tmp.Path / "sub" / "a.kar");
    EXPECT_EQ(ChangesWithin(w), sub);

    // Not watched: a sub-folder's sub-folder.
    { std::ofstream(tmp.Path / "sub" / "deeper" / "b.kar") << "x"; }
    // Expecting silence always costs the full wait, hence 200 ms instead of 2000.
    EXPECT_TRUE(ChangesWithin(w, 200).empty());

    // A watched folder removed: reported, then no longer watched.
    fs::remove_all(tmp.Path / "sub");
    ChangesWithin(w);
    // Removing a folder may be reported in several batches; the rest is drained before the list of
    // folders is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.Changes();
    EXPECT_EQ(w.Folders(), top);
    w.Clear();
    EXPECT_TRUE(w.Folders().empty());
    { std::ofstream(tmp.Path / "c.kar") << "x"; }
    EXPECT_TRUE(ChangesWithin(w, 200).empty());
}

TEST(FolderWatch, AddingAgainAndRemovingOneKeepTheOthers)
{
    Folder tmp;
    fs::create_directories(tmp.Path / "a");
    fs::create_directories(tmp.Path / "b");
    vendrel::FolderWatch w;
    ASSERT_TRUE(w.Add((tmp.Path / "a").string()));
    ASSERT_TRUE(w.Add((tmp.Path / "b").string()));
    // Adding a watched folder again succeeds but makes no second entry: three calls, two folders.
    ASSERT_TRUE(w.Add((tmp.Path / "a").string()));
    EXPECT_EQ(w.Folders().size(), 2u);
    w.Remove((tmp.Path / "b").string());
    { std::ofstream(tmp.Path / "b" / "x.kar") << "x"; }
    { std::ofstream(tmp.Path / "a" / "x.kar") << "x"; }
    // The file in b was written first, so a watch left on b would be likely to show up in this
    // batch.
    EXPECT_EQ(ChangesWithin(w), std::vector<std::string>{(tmp.Path / "a").string()});
    EXPECT_EQ(w.Folders(), std::vector<std::string>{(tmp.Path / "a").string()});
}
