// Every real-world song beside the repository either loads as a consistent song or
// fails with one of the loader's own messages.

#include <gtest/gtest.h>

#include <set>

#include "SongTestSupport.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

namespace {

// Compared with Text(), the message without its place, so an entry must match the loader's wording
// exactly. A corpus song that fails with a text not listed here fails the test.
const std::set<std::string> LoaderMessages = {
    "Invalid MIDI file ID", "Invalid MIDI header size", "Stream read error",
    "Invalid track start ID", "Error in Running Status", "Error in Sysex", "Size exceeds capacity",
    "Invalid track length", "Unexpected end of track", "Sysex event too long", "Meta event too long",
    "Unable to descend into RMID", "Unable to descend into data"};

TEST(Corpus, EverySongLoadsOrFailsWithALoaderMessage)
{
    const auto files = testmidi::CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus beside the repository";
    int loaded = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        // A new object for each file, so no state of one song reaches the next.
        TMidiData song;
        song.FileName = path.string();
        try {
            song.SetActive(true);
        } catch (const Exception& e) {
            EXPECT_TRUE(LoaderMessages.count(e.Text())) << e.Message();
            // Inside the file, the message says where reading stopped.
            EXPECT_EQ(e.Message(), e.Text() + " (" + e.Place() + ")");
            EXPECT_FALSE(e.Place().empty()) << e.Message();
            // A failed load leaves no half-read song: the tracks read before the error are gone
            // too.
            EXPECT_FALSE(song.Active());
            EXPECT_EQ(song.TrackCount(), 0);
            continue;
        }
        ++loaded;
        ASSERT_TRUE(song.Active());
        EXPECT_EQ(song.TrackCount(), song.NumTracks());
        for (int32_t t = 0; t < song.TrackCount(); ++t) {
            const TMidiTrackStream* track = song.GetTrack(t);
            // Ends the test on an empty track, because the end-of-track check below reads record
            // EventCount - 1.
            ASSERT_GT(track->EventCount, 0) << "track " << t;
            // Equal times are allowed, as in a chord; a step back is not.
            for (int32_t i = 1; i < track->EventCount; ++i)
                ASSERT_LE(int32_t(track->GetEvent(i - 1)->Time), int32_t(track->GetEvent(i)->Time)) << "track " << t << " record " << i;
            EXPECT_TRUE(songtest::IsEndOfTrack(*track->GetEvent(track->EventCount - 1))) << "track " << t;
            // Stays false even where the loader itself added the end-of-track record.
            EXPECT_FALSE(track->Modified);
        }
    }
    // Without this a loader that refused every song with a listed message would pass.
    EXPECT_GT(loaded, 0);
}

TEST(Corpus, DamagedFilesAreRefusedClearly)
{
    const auto files = testmidi::CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus beside the repository";
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        // rfind from position 0 can match only at the front, so this tests for a prefix.
        if (name.rfind("midifile__MIDIBad", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        TMidiData song;
        song.FileName = path.string();
        const std::string error = songtest::ErrorOf([&] { song.SetActive(true); });
        EXPECT_NE(error, "");
        EXPECT_FALSE(song.Active());
    }
}

TEST(Corpus, TheRmidFileMatchesItsKaraokeOriginal)
{
    const auto files = testmidi::CorpusFiles();
    // Returns "" when no file has exactly that name; the skip below relies on it.
    const auto find = [&](const std::string& name) {
        for (const auto& p : files)
            if (p.filename() == name)
                return p.string();
        return std::string();
    };
    const std::string rmi = find("rmi__twinkle-kar.rmi");
    const std::string kar = find("mma__twinkle-kar.kar");
    if (rmi.empty() || kar.empty())
        GTEST_SKIP() << "the two songs are not in the corpus";
    TMidiData wrapped, original;
    wrapped.FileName = rmi;
    wrapped.SetActive(true);
    original.FileName = kar;
    original.SetActive(true);
    EXPECT_TRUE(wrapped.IsRiff());
    // Loading a RIFF song replaces the extension in FileName, so afterwards it no longer names the
    // file that was read.
    EXPECT_EQ(wrapped.FileName.substr(wrapped.FileName.size() - 4), ".MID");
    // Has to stop on a difference: GetTrack gives null past the last track, and the loop
    // dereferences both results.
    ASSERT_EQ(wrapped.TrackCount(), original.TrackCount());
    for (int32_t t = 0; t < original.TrackCount(); ++t)
        EXPECT_EQ(wrapped.GetTrack(t)->EventCount, original.GetTrack(t)->EventCount) << "track " << t;
}

} // namespace
