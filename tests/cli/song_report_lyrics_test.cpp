// The lyric fields of `vendrel --info`: what the lyric window would show of a song.

#include "cli/SongReport.h"

#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace testmidi;

namespace {

// The JSON from the key "lyric_source" (or "lyric_error") to the end.
std::string LyricPart(const std::string& file)
{
    const std::string json = vendrel::SongInfoJson(vendrel::ReadSongInfo(file));
    std::size_t at = json.find(",\"lyric_");
    // Skipping two characters drops the comma and the opening quote, so the expected texts begin
    // with a bare lyric_source. With no lyric key the whole JSON comes back and shows up in the
    // failed comparison.
    return at == std::string::npos ? json : json.substr(at + 2);
}

} // namespace

TEST(SongReportLyrics, LyricEventsWithChordsInWindows1252)
{
    Track t;
    // Syllables come 96 ticks apart and the carriage return ends a line, so five events make two
    // lines. The note starts at tick 384, under the last syllable only.
    t.Meta(0, 0x07, "$Lyrc:1:270:L1")
        .Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x58, 0x00})   // no name: the scan goes on
        .Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x35, 0x13, 0x7F, 0x7F})
        .Lyric(0, "Freu").Lyric(96, "de, sch\xF6").Lyric(96, "ner\r").Lyric(96, "G\xF6t").Lyric(96, "ter")
        .NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    TempFile f("ode.kar", Smf(0, 96, {t}));
    // A byte F6 followed by a letter cannot be UTF-8, so the text must be read as a one-byte
    // encoding; the report itself holds the letter in UTF-8. The three melody fields are null
    // together.
    EXPECT_EQ(LyricPart(f.Name()),
              "lyric_source\":1,\"show_chords\":true,\"first_chord\":\"G7\",\"lyric_encoding\":\"windows-1252\","
              "\"lyric_lines\":[\"Freude, sch\u00F6ner\",\"G\u00F6tter\"],\"lyric_voices\":1"
              ",\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");
}

TEST(SongReportLyrics, TextEventsInUtf8AndNoChords)
{
    Track t;
    // The backslash and the slash each begin a line and are not shown themselves. The @ text stays
    // out of the lines, and the space after the first word is kept.
    t.TextEvent(0, "@Titel").TextEvent(0, "\\Pi\xC3\xB9 ").TextEvent(96, "/R\xC3\xAA").TextEvent(96, "ve")
        .NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    TempFile f("song.mid", Smf(0, 96, {t}));
    EXPECT_EQ(LyricPart(f.Name()),
              "lyric_source\":2,\"show_chords\":false,\"first_chord\":null,\"lyric_encoding\":\"utf-8\","
              "\"lyric_lines\":[\"Pi\u00F9 \",\"R\u00EAve\"],\"lyric_voices\":1"
              ",\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");
}

TEST(SongReportLyrics, TheMelodyChannelItsTrackAndShare)
{
    Track lyric, melody, chords;
    lyric.Lyric(0, "Freu").Lyric(96, "de ").Lyric(96, "sch\xF6").Lyric(96, "ner").End();
    // Three of the four syllables on channel 5 of the second track.
    melody.NoteOn(0, 4, 67, 90).NoteOff(90, 4, 67).NoteOn(6, 4, 65, 90).NoteOff(90, 4, 65)
        .NoteOn(6, 4, 64, 90).NoteOff(90, 4, 64).End();
    // Each pass lasts 96 ticks, so the chords start at 0, 96, 192 and 288, under all four
    // syllables. The melody must still be found on the channel that plays single notes, though it
    // meets only three.
    for (int i = 0; i < 4; ++i)
        chords.NoteOn(0, 0, 48, 80).NoteOn(0, 0, 52, 80).NoteOff(96, 0, 48).NoteOff(0, 0, 52);
    chords.End();
    TempFile f("ode.kar", Smf(1, 96, {lyric, melody, chords}));
    const std::string part = LyricPart(f.Name());
    // The channel counts from 1 (index 4 gives 5), the track from 0 (the second is 1). Notes at 0,
    // 96 and 192 meet three of the syllables at 0, 96, 192 and 288: 3 / 4 = 0.750.
    EXPECT_NE(part.find(",\"lyric_voices\":1,\"melody_channel\":5,\"melody_track\":1,\"melody_share\":0.750}"),
              std::string::npos)
        << part;
}

TEST(SongReportLyrics, RiffSongsAndTextFiles)
{
    Track t;
    t.Lyric(0, "la\r").Lyric(96, "li").NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    TempFile rmi("song.rmi", Rmid(Smf(0, 96, {t})));
    EXPECT_EQ(LyricPart(rmi.Name()), "lyric_source\":1,\"show_chords\":false,\"first_chord\":null,"
                                     "\"lyric_encoding\":\"utf-8\",\"lyric_lines\":[\"la\",\"li\"],\"lyric_voices\":1"
              ",\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");

    // No lyric of its own: the lines of the UTF-16 text file beside it.
    Track notes;
    notes.NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    TempFile song("Song.mid", Smf(0, 96, {notes}));
    const std::string txt = std::filesystem::path(song.Name()).replace_extension(".txt").string();
    {
        // The inner block closes the stream, so the text is written out before the song is read.
        std::ofstream out(txt, std::ios::binary);
        // The literal is split because the letter a is a hex digit and would extend the FE escape.
        // The length is explicit as the text holds zero bytes: a 2-byte mark and 4 characters of 2
        // bytes make 10. CR LF must count as one break, leaving no empty line.
        out.write("\xFF\xFE" "a\0\r\0\n\0\xE4\0", 10);
    }
    EXPECT_EQ(LyricPart(song.Name()), "lyric_source\":99,\"show_chords\":false,\"first_chord\":null,"
                                      "\"lyric_encoding\":\"utf-16\",\"lyric_lines\":[\"a\",\"\u00E4\"],\"lyric_voices\":1"
              ",\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");
    std::filesystem::remove(txt);
    // Source 99 stays without the text file; the null encoding and the empty list are what change.
    EXPECT_EQ(LyricPart(song.Name()), "lyric_source\":99,\"show_chords\":false,\"first_chord\":null,"
                                      "\"lyric_encoding\":null,\"lyric_lines\":[],\"lyric_voices\":1"
              ",\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");
}

TEST(SongReportLyrics, WhatThePlayerPlaysTheLyricReaderReads)
{
    Track t;
    t.Lyric(0, "la\r").Lyric(96, "li").NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    struct Case {
        const char* Name;
        Bytes Song;
    };
    const std::vector<Case> cases = {
        {"header length 8", Cat({Header(0, 1, 96, 8), t.Chunk()})},
        {"format 2", Smf(2, 96, {t})},
        {"division 0", Smf(0, 0, {t})},
    };
    for (const Case& c : cases) {
        TempFile f("song.mid", c.Song);
        const vendrel::SongInfo info = vendrel::ReadSongInfo(f.Name());
        // ASSERT ends the test at the first song that does not load, since its lyric fields would
        // tell nothing about the scan.
        ASSERT_TRUE(info.Loaded) << c.Name << ": " << info.Error;
        EXPECT_EQ(info.LyricError, "") << c.Name;
        EXPECT_EQ(info.LyricLines, (std::vector<std::string>{"la", "li"})) << c.Name;
    }
}

TEST(SongReportLyrics, ReadingErrorOfTheLyricScanReplacesTheLyricFields)
{
    vendrel::SongInfo info;
    info.File = "song.mid";
    info.Loaded = true;
    info.LyricError = "Reading Error: missing MIDI track header";
    const std::string json = vendrel::SongInfoJson(info);
    // Were the key missing, npos + 2 would wrap to 1 and the comparison would fail without substr
    // throwing. The brace right after the message shows that the melody fields are gone too.
    EXPECT_EQ(json.substr(json.find(",\"lyric_") + 2), "lyric_error\":\"Reading Error: missing MIDI track header\"}");
}

TEST(SongReportLyrics, CorpusKaraokeSongs)
{
    // Only an empty corpus skips the test; otherwise the songs named below must be in it.
    if (CorpusFiles().empty())
        GTEST_SKIP() << "no corpus";
    const std::string dir = VENDREL_CORPUS_DIR;
    const vendrel::SongInfo twinkle = vendrel::ReadSongInfo(dir + "/mma__twinkle.mid");
    EXPECT_EQ(twinkle.LyricSource, 1);
    EXPECT_FALSE(twinkle.LyricLines.empty());
    const vendrel::SongInfo kar = vendrel::ReadSongInfo(dir + "/mma__twinkle-kar.kar");
    EXPECT_EQ(kar.LyricSource, 2);
    const vendrel::SongInfo drum = vendrel::ReadSongInfo(dir + "/mma__drum.mid");
    EXPECT_EQ(drum.LyricSource, 99);
    EXPECT_TRUE(drum.LyricLines.empty());
    const vendrel::SongInfo rmi = vendrel::ReadSongInfo(dir + "/rmi__twinkle-kar.rmi");
    EXPECT_EQ(rmi.LyricError, "");
    EXPECT_EQ(rmi.LyricLines, kar.LyricLines);
    const vendrel::SongInfo city = vendrel::ReadSongInfo(dir + "/openmsx__city_blues_redfarn.mid");
    EXPECT_GE(city.LyricLines.size(), 5u);
    EXPECT_EQ(city.LyricEncoding, "utf-8");
    const vendrel::SongInfo sky = vendrel::ReadSongInfo(dir + "/simutrans__44-Above-the-sky.mid");
    EXPECT_EQ(sky.LyricEncoding, "shift_jis");
}

TEST(SongReportLyrics, TitleAndArtistFromHeadersOrFileName)
{
    Track t;
    // The first @T text is the title, the second the artist. Neither makes the text events the
    // lyric source, which stays 1 for the lyric events.
    t.TextEvent(0, "@KMIDI KARAOKE FILE").TextEvent(0, "@TMy Way").TextEvent(0, "@TFrank Sinatra")
        .Lyric(0, "And").Lyric(96, " now").NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    TempFile kar("01 track.kar", Smf(0, 96, {t}));
    const std::string json = vendrel::SongInfoJson(vendrel::ReadSongInfo(kar.Name()));
    EXPECT_NE(json.find("],\"title\":\"My Way\",\"artist\":\"Frank Sinatra\",\"lyric_source\":1"), std::string::npos)
        << json;

    // No headers, no track name: the file name; no artist field where none is known.
    Track notes;
    notes.NoteOn(0, 0, 60, 90).NoteOff(96, 0, 60).End();
    TempFile plain("07_Blue_Tune.mid", Smf(0, 96, {notes}));
    const std::string plainJson = vendrel::SongInfoJson(vendrel::ReadSongInfo(plain.Name()));
    // The leading number goes and the underscore between the words becomes a space. Having
    // lyric_source directly after the title leaves no room for an artist field there.
    EXPECT_NE(plainJson.find("\"title\":\"Blue Tune\",\"lyric_source\""), std::string::npos) << plainJson;
    EXPECT_EQ(plainJson.find("\"artist\""), std::string::npos);
}
