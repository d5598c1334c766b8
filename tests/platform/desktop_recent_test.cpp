// The desktop's recently used files: what the player adds is read back by GLib's
// own bookmark reader (the one GTK's file chooser uses), other programs' entries
// stay, and a list that cannot be understood is never replaced.

#include <gtest/gtest.h>

#include "platform/DesktopRecent.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vendrel;

namespace {

// Gives each test a temporary directory of its own. The list's path lies in a data folder that
// SetUp does not make, so adding the first song has to create it; tests that write the list by
// hand create the folder themselves.
class DesktopRecentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X's in place.
        char Pattern[] = "/tmp/vendrel-recent-test-XXXXXX";
        // A fatal failure here keeps the test body from running with an empty Dir.
        ASSERT_NE(::mkdtemp(Pattern), nullptr);
        Dir = Pattern;
        List = Dir + "/data/recently-used.xbel";
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // GLib allocates the URI, so it is copied and freed here. Entries are looked up by URI, with
    // the path's special characters escaped.
    std::string Uri(const std::string& Path)
    {
        gchar* U = g_filename_to_uri(Path.c_str(), nullptr, nullptr);
        std::string Text = U;
        g_free(U);
        return Text;
    }
    std::string Read()
    {
        std::ifstream In(List);
        std::stringstream Text;
        Text << In.rdbuf();
        return Text.str();
    }

    std::string Dir;
    std::string List;
};

TEST_F(DesktopRecentTest, AddedSongsReadBackWithTheirTypeAndProgram)
{
    // Spaces, quotes, an ampersand and a hash sign need escaping in a URI, in XML or in both; the
    // path must survive all of it.
    const std::string Song = "/songs/Sing Along/Ode \"to\" Joy & more #1.kar";
    ASSERT_TRUE(AddToDesktopRecent(List, Song, "audio/midi"));
    ASSERT_TRUE(AddToDesktopRecent(List, "/songs/b.rmi", "audio/x-rmid"));
    ASSERT_TRUE(AddToDesktopRecent(List, Song, "audio/midi"));   // opened again

    GBookmarkFile* Read = g_bookmark_file_new();
    // The local Read hides the fixture's method, hence this->Read() to show the list's text on
    // failure.
    ASSERT_TRUE(g_bookmark_file_load_from_file(Read, List.c_str(), nullptr)) << this->Read();
    // Three additions give two entries: the repeated song updates its own, and its count below
    // becomes 2.
    EXPECT_EQ(g_bookmark_file_get_size(Read), 2);
    gchar* Type = g_bookmark_file_get_mime_type(Read, Uri(Song).c_str(), nullptr);
    ASSERT_NE(Type, nullptr);
    EXPECT_STREQ(Type, "audio/midi");
    g_free(Type);
    Type = g_bookmark_file_get_mime_type(Read, Uri("/songs/b.rmi").c_str(), nullptr);
    EXPECT_STREQ(Type, "audio/x-rmid");
    g_free(Type);
    EXPECT_TRUE(g_bookmark_file_has_application(Read, Uri(Song).c_str(), "Vendrel", nullptr));
    guint Count = 0;
    gchar* Exec = nullptr;
    ASSERT_TRUE(g_bookmark_file_get_application_info(Read, Uri(Song).c_str(), "Vendrel", &Exec, &Count, nullptr,
                                                      nullptr));
    // The program takes the file's name, not its URI.
    EXPECT_EQ(std::string(Exec), "vendrel " + Song);
    EXPECT_EQ(Count, 2u);
    g_free(Exec);
    g_bookmark_file_free(Read);
}

TEST_F(DesktopRecentTest, OtherProgramsEntriesStay)
{
    GBookmarkFile* Theirs = g_bookmark_file_new();
    g_bookmark_file_set_mime_type(Theirs, "file:///docs/letter.odt", "application/vnd.oasis.opendocument.text");
    g_bookmark_file_add_application(Theirs, "file:///docs/letter.odt", "LibreOffice", "soffice %u");
    // GLib does not make missing parent folders when it writes the file.
    std::filesystem::create_directories(Dir + "/data");
    ASSERT_TRUE(g_bookmark_file_to_file(Theirs, List.c_str(), nullptr));
    g_bookmark_file_free(Theirs);

    ASSERT_TRUE(AddToDesktopRecent(List, "/songs/a.mid", "audio/midi"));
    GBookmarkFile* Read = g_bookmark_file_new();
    ASSERT_TRUE(g_bookmark_file_load_from_file(Read, List.c_str(), nullptr));
    EXPECT_EQ(g_bookmark_file_get_size(Read), 2);
    EXPECT_TRUE(g_bookmark_file_has_application(Read, "file:///docs/letter.odt", "LibreOffice", nullptr));
    g_bookmark_file_free(Read);
}

TEST_F(DesktopRecentTest, WhatCannotBeUnderstoodIsLeftAlone)
{
    std::filesystem::create_directories(Dir + "/data");
    // The text breaks off inside an attribute, so it cannot parse. The temporary stream closes at
    // the end of the statement, so the file is complete before it is read.
    std::ofstream(List) << "<?xml version=\"1.0\"?><xbel version=\"1.0\"><bookmark href=";
    const std::string Damaged = Read();
    EXPECT_FALSE(AddToDesktopRecent(List, "/songs/a.mid", "audio/midi"));
    EXPECT_EQ(Read(), Damaged);
    // The folder exists here, so only the relative song path can be the reason for refusing.
    EXPECT_FALSE(AddToDesktopRecent(Dir + "/other.xbel", "songs/relative.mid", "audio/midi"));
    EXPECT_FALSE(std::filesystem::exists(Dir + "/other.xbel"));
}

TEST_F(DesktopRecentTest, TheListLiesInTheUsersDataFolder)
{
    const char* Old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Old itself still tells
    // an unset variable from an empty one when restoring.
    const std::string Kept = Old ? Old : "";
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    // Not an ASSERT: a failure must still reach the lines that restore the environment.
    EXPECT_EQ(DesktopRecentPath(), "/xdg/data/recently-used.xbel");
    if (Old)
        ::setenv("XDG_DATA_HOME", Kept.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
