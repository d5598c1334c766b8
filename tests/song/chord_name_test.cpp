// Chord names from the data of 0x7F meta events, in both callers' variants.

#include "song/ChordName.h"

#include "lyrics/midiRead.h"
#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;

using testmidi::Bytes;

TEST(ChordName, NamesTheChordOfEachVariant)
{
    struct Case {
        Bytes Data;
        std::string Iterator, LyricWindow;
    };
    const std::vector<Case> cases = {
        {{0x43, 0x7B, 0x01, 0x31, 0x00, 0x00, 0x00}, "C", "C"},
        {{0x43, 0x7B, 0x01, 0x46, 0x0A, 0x46, 0x0A}, "A#min7", "A#min7"},
        {{0x43, 0x7B, 0x01, 0x27, 0x19, 0x27, 0x19}, "Bb7(b9)", "Bb7(b9)"},
        {{0x43, 0x7B, 0x01, 0x21, 0x10, 0x7F, 0x7F}, "CbminMaj7(9)", "CbminMaj7(9)"},   // longest name
        {{0x43, 0x7B, 0x01, 0x37, 0x22, 0x7F, 0x7F}, "Bcc", "Bcc"},                     // last type
        {{0x43, 0x7B, 0x01, 0x30, 0x08}, "min", "min"},        // no root in the group
        {{0x43, 0x7B, 0x01, 0x51, 0x13}, "7", "7"},            // double sharp has no name
        {{0x43, 0x7B, 0x01, 0x38, 0x13}, "7", "7"},            // low nibble 8 is no note
        {{0x43, 0x7B, 0x01, 0x34, 0x23}, "F", "F"},            // type 35 adds nothing
        {{0x43, 0x7B, 0x01, 0x34, 0xFF}, "F", "F"},
        {{0x43, 0x7B, 0x01, 0x20, 0x00}, "", ""},              // empty name
        {{0x00, 0x00, 0x00, 0x31, 0x08}, "C", "Cmin"},         // a zero among bytes 0 to 3
        {{0x43, 0x7B, 0x01, 0x35}, "G", "G"},                  // no type byte
        {{0x43, 0x7B, 0x01}, "", ""},
        {{}, "", ""},
        {{0x43, 0x7B, 0x00, 0x58, 0x46, 0x30, 0x32, 0x00}, "", ""},   // an XF event that is no chord
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Data));
        EXPECT_EQ(ChordName(c.Data, TChordTypeTest::Iterator), c.Iterator);
        EXPECT_EQ(ChordName(c.Data, TChordTypeTest::LyricWindow), c.LyricWindow);
        const std::string text(c.Data.begin(), c.Data.end());   // as the lyric reader hands it out
        EXPECT_EQ(ChordName(text, TChordTypeTest::LyricWindow), c.LyricWindow);
    }
}

TEST(ChordName, ChordsOfTheXfCorpusSong)
{
    std::filesystem::path song;
    for (const auto& p : testmidi::CorpusFiles())
        if (p.filename() == "xf__twinkle_xfchords.mid")
            song = p;
    if (song.empty())
        GTEST_SKIP() << "corpus absent";

    midiRead::TMidiReader reader;
    ASSERT_TRUE(reader.OpenMidiFile(song.string()));
    midiRead::TMidiFileHeader h = reader.ReadFileHeader();
    std::vector<std::string> names;
    midiRead::TMidiReadEvent e;
    for (unsigned t = 0; t < h.TrackCount; ++t) {
        reader.ReadTrackHeader();
        while (!reader.EndOfTrack())
            if (reader.ReadEvent(e) && e.Status == 0xFF && e.MetaType == 0x7F) {
                names.push_back(ChordName(e.Text, TChordTypeTest::LyricWindow));
                EXPECT_EQ(ChordName(e.Text, TChordTypeTest::Iterator), names.back());
            }
    }
    ASSERT_EQ(names.size(), 48u);
    const std::vector<std::string> verse = {"C", "FMaj7", "G7", "Amin", "Bb", "F#min7b5", "C"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], verse[i % verse.size()]) << "chord " << i;
}
