// The song report of `vendrel --info`: the measured fields of a generated song,
// the error line of a song that fails, and JSON strings that stay valid whatever
// bytes a file name or message holds.

#include <gtest/gtest.h>

#include "support/MidiBuilder.h"
#include "cli/SongReport.h"
#include "lyrics/MelodyChannel.h"
#include "engine/cmpMidiIterator.h"
#include "lyrics/LyricScan.h"
#include "song/GeneralMidi.h"
#include "song/cmpMidiData.h"

using namespace vendrel;

using testmidi::Smf;
using testmidi::TempFile;
using testmidi::Track;
using vendrel::JsonQuote;
using vendrel::ReadSongInfo;
using vendrel::SongInfoJson;

TEST(SongReport, MeasuresASongAsThePlayerWindowDoes)
{
    // 3/4 at 500 ms per quarter, then 250 ms from bar 1; notes end in bar 2.
    Track tempo;
    tempo.Tempo(0, 500000).TimeSignature(0, 3, 2).Tempo(288, 250000).End();
    Track piano;
    piano.Program(0, 2, 5).NoteOn(0, 2, 60, 100).NoteOff(576, 2, 60).End(96);
    Track drums;
    drums.Control(0, 9, 7, 100).NoteOn(10, 9, 36, 90).NoteOff(100, 9, 36).End();
    TempFile file("song.mid", Smf(1, 96, {tempo, piano, drums}));

    const vendrel::SongInfo info = ReadSongInfo(file.Name());
    ASSERT_TRUE(info.Loaded) << info.Error;
    EXPECT_EQ(SongInfoJson(info),
              "{\"file\":\"" + file.Name() + "\",\"format\":1,\"ppqn\":96,\"tracks\":3,"
              "\"events\":[4,4,4],\"channels\":[0,2,9],\"patches\":[0,5,0],"
              "\"end_tick\":576,\"length_ms\":2250,\"bars\":3,\"tempo_ms\":500,\"tempo_us\":500000,\"bpm\":120,"
              "\"instruments\":[{\"channel\":2,\"program\":5,\"name\":\"Electric Piano 2\"},"
              "{\"channel\":9,\"program\":0,\"name\":\"Standard Kit\"}],\"title\":\"song\","
              "\"lyric_source\":99,\"show_chords\":false,\"first_chord\":null,\"lyric_encoding\":null,\"lyric_lines\":[],\"lyric_voices\":1,"
              "\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");
}

// Without a tempo event at tick 0 a song plays at the Standard MIDI File default of
// 120 bpm up to its first one; tempos keep their microseconds (no whole-ms rounding).
TEST(SongReport, LengthFollowsTheDefaultAndTheExactTempo)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> tempos;   // (tick, us per quarter)
        int32_t lengthMs, tempoUs, bpm;
    };
    // 96 ticks a quarter, the last note ends at tick 96 x 70 (70 quarters).
    const Case cases[] = {
        {"no tempo event", {}, 35000, 500000, 120},
        {"first tempo later", {{960, 1000000}}, 5000 + 60000, 500000, 120},
        {"whole-ms tempo", {{0, 600000}}, 42000, 600000, 100},
        {"652,173 us", {{0, 652173}}, 45652, 652173, 92},     // 45,652.11 ms
        {"666,666 us", {{0, 666666}}, 46666, 666666, 90},     // 46,666.62 ms, not 46,620
    };
    for (const Case& c : cases) {
        Track conductor;
        uint32_t at = 0;
        for (const auto& [tick, us] : c.tempos) {
            conductor.Tempo(tick - at, us);
            at = tick;
        }
        conductor.End();
        Track piano;
        piano.NoteOn(0, 0, 60, 100).NoteOff(96 * 70, 0, 60).End();
        TempFile file("tempo.mid", Smf(1, 96, {conductor, piano}));
        const vendrel::SongInfo info = ReadSongInfo(file.Name());
        ASSERT_TRUE(info.Loaded) << c.name << ": " << info.Error;
        EXPECT_EQ(info.LengthMs, c.lengthMs) << c.name;
        EXPECT_EQ(info.TempoUs, c.tempoUs) << c.name;
        EXPECT_EQ(info.TempoMs, c.tempoUs / 1000) << c.name;
        EXPECT_EQ(info.Bpm, c.bpm) << c.name;
    }
}

TEST(SongReport, ASongWithoutTracksHasEmptyLists)
{
    TempFile file("empty.mid", Smf(0, 480, {}));
    EXPECT_EQ(SongInfoJson(ReadSongInfo(file.Name())),
              "{\"file\":\"" + file.Name() + "\",\"format\":0,\"ppqn\":480,\"tracks\":0,"
              "\"events\":[],\"channels\":[],\"patches\":[],"
              "\"end_tick\":0,\"length_ms\":0,\"bars\":1,\"tempo_ms\":500,\"tempo_us\":500000,\"bpm\":120,\"instruments\":[],"
              "\"title\":\"empty\",\"lyric_source\":99,\"show_chords\":false,\"first_chord\":null,\"lyric_encoding\":null,"
              "\"lyric_lines\":[],\"lyric_voices\":1,"
              "\"melody_channel\":null,\"melody_track\":null,\"melody_share\":null}");
}

TEST(SongReport, AFailingFileGivesItsNameAndTheExactMessage)
{
    // A name with a quote, a tab and a Latin-1 a-umlaut.
    const std::string name = "bad \"song\"\t\xE4.mid";
    TempFile file(name, testmidi::Text("MThx"));
    const vendrel::SongInfo info = ReadSongInfo(file.Name());
    EXPECT_FALSE(info.Loaded);
    EXPECT_EQ(info.Error, "Invalid MIDI file ID");
    EXPECT_EQ(SongInfoJson(info),
              "{\"file\":\"" + file.Folder().string() + "/bad \\\"song\\\"\\t\xC3\xA4.mid\","
              "\"error\":\"Invalid MIDI file ID\",\"error_id\":\"midi.file_id\",\"error_detail\":\"Invalid MIDI file ID (header, byte 4)\"}");

    const std::string missing = file.Folder().string() + "/none.mid";
    const std::string cannotOpen = "Datei " + missing + " kann nicht ge\xC3\xB6" "ffnet werden";
    EXPECT_EQ(SongInfoJson(ReadSongInfo(missing)),
              "{\"file\":\"" + missing + "\",\"error\":\"" + cannotOpen + "\",\"error_id\":\"file.open\",\"error_detail\":\"" + cannotOpen + "\"}");

    EXPECT_EQ(ReadSongInfo("").Error, "Datei  kann nicht ge\xC3\xB6" "ffnet werden");

    Track broken;
    broken.Raw({0x00, 0x3C, 0x64});   // a data byte with no running status
    TempFile rs("rs.mid", Smf(1, 96, {broken}));
    EXPECT_EQ(ReadSongInfo(rs.Name()).Error, "Error in Running Status");
    // The detail names the track and the byte: the header (14), the chunk's head
    // (8), then the delta and the data byte read.
    EXPECT_EQ(ReadSongInfo(rs.Name()).ErrorDetail, "Error in Running Status (track 1 of 1, byte 24)");
}

TEST(SongReport, ErrorsKeepTheirScriptTextsAndNameTheirIds)
{
    // The error scripts have always read (the stream framework's German wording
    // included), whatever language the windows speak, and an id that never changes.
    Track broken;
    broken.Raw({0x00, 0x3C, 0x64});
    Track good;
    good.NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
    testmidi::Bytes cut = Smf(1, 96, {good, good});
    cut.resize(cut.size() - 3);
    struct Case {
        const char* name;
        testmidi::Bytes bytes;
        std::string error, id, detail;
    };
    const Case cases[] = {
        {"cut inside the header", testmidi::Text("MThd\0\0"), "Stream-Read-Fehler", "stream.read",
         "Stream-Read-Fehler (header, byte 4)"},
        {"cut inside the second track", cut, "Stream-Read-Fehler", "stream.read", ""},
        {"not a MIDI file", testmidi::Text("RIFX1234"), "Invalid MIDI file ID", "midi.file_id",
         "Invalid MIDI file ID (header, byte 4)"},
        {"no running status", Smf(1, 96, {broken}), "Error in Running Status", "track.running_status",
         "Error in Running Status (track 1 of 1, byte 24)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file("song.mid", c.bytes);
        const vendrel::SongInfo info = ReadSongInfo(file.Name());
        EXPECT_FALSE(info.Loaded);
        EXPECT_EQ(info.Error, c.error);
        EXPECT_EQ(info.ErrorId, c.id);
        if (!c.detail.empty())
            EXPECT_EQ(info.ErrorDetail, c.detail);
        else
            EXPECT_EQ(info.ErrorDetail.rfind(c.error + " (track 2 of 2, byte ", 0), 0u) << info.ErrorDetail;
        EXPECT_NE(SongInfoJson(info).find("\"error_id\":\"" + c.id + "\""), std::string::npos);
    }
}

TEST(SongReport, JsonStringsEscapeAndStayValidUtf8)
{
    struct Case {
        std::string bytes, json;
    };
    // The fallback works byte by byte, not on the whole string: F4 90 80 80 becomes four
    // characters, while in C3 A4 E4 the valid pair stays and only E4 is converted. The case with a
    // zero byte passes its length, or the string would end there.
    const Case cases[] = {
        {"", "\"\""},
        {"plain/song 1.mid", "\"plain/song 1.mid\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x00\x01\x1F\x7F", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"ge\xC3\xB6" "ffnet \xE2\x82\xAC \xF0\x9F\x8E\xA4", "\"ge\xC3\xB6" "ffnet \xE2\x82\xAC \xF0\x9F\x8E\xA4\""},
        // Bytes that are no UTF-8 are read as Windows-1252.
        {"\xE4\xF6\xFC\xDF", "\"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\""},
        {"\x80\x93\x9F", "\"\xE2\x82\xAC\xE2\x80\x9C\xC5\xB8\""},
        {"\x81\x8D\x8F\x90\x9D", "\"\\u0081\\u008d\\u008f\\u0090\\u009d\""},   // unassigned in 1252
        {"end\xC3", "\"end\xC3\x83\""},                                       // cut sequence
        {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},                                 // overlong '/'
        {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\xE2\x82\xAC\""},                 // a surrogate
        {"\xF4\x90\x80\x80", "\"\xC3\xB4\\u0090\xE2\x82\xAC\xE2\x82\xAC\""},  // above U+10FFFF
        {"\xC3\xA4\xE4", "\"\xC3\xA4\xC3\xA4\""},                             // mixed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(JsonQuote(c.bytes), c.json);
    }
}

TEST(SongReport, BeatsPerMinuteRoundHalvesToEven)
{
    struct Case {
        int32_t us, bpm;
    };
    const Case cases[] = {
        {500000, 120}, {600000, 100}, {510000, 118}, {545000, 110}, {1000, 60000}, {16777215, 4},
        {652173, 92},     // 92.0000...
        {666666, 90},     // 90.00009
        {960000, 62},     // 62.5
        {192000, 312},    // 312.5
        {320000, 188},    // 187.5
        {64000, 938},     // 937.5
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vendrel::BeatsPerMinute(c.us), c.bpm) << c.us;
}

namespace {

// The report as it was made from the whole event store and a scan of the file: the
// summary it is made from now must give every field alike.
vendrel::SongInfo WholeSongInfo(const std::string& fileName)
{
    vendrel::SongInfo info;
    info.File = fileName;
    TMidiData song;
    song.FileName = fileName;
    song.SetActive(true);
    info.Format = song.Format();
    info.PPQN = song.PPQN();
    for (int i = 0; i < song.TrackCount(); ++i) {
        info.Events.push_back(song.GetTrack(i)->EventCount);
        info.Channels.push_back(song.GetTrack(i)->Channel);
        info.Patches.push_back(song.GetTrack(i)->Patch);
    }
    TMidiPosition position;
    position.SetMidiData(&song);
    info.EndTick = position.GetSongEnd();
    position.GotoEnd();
    info.LengthMs = position.Time();
    info.Bars = static_cast<int32_t>(static_cast<uint32_t>(position.Bar()) + 1u);
    position.SetBarBeatTick(0, 0, 0);
    info.TempoUs = position.Tempo();
    info.TempoMs = info.TempoUs / 1000;
    info.Bpm = vendrel::BeatsPerMinute(info.TempoUs);
    info.Instruments = vendrel::FirstPrograms(song);
    info.Loaded = true;
    vendrel::TLyricLayout scan = vendrel::ScanLyricLayout(fileName);
    const vendrel::TSongTitle title = vendrel::SongTitleOf(scan.Headers, scan.Encoding, fileName);
    info.Title = title.Title;
    info.Artist = title.Artist;
    info.LyricSource = scan.Source.Source;
    info.ShowChords = scan.Source.ShowChords;
    info.FirstChord = scan.FirstChord;
    if (!scan.Syllables.empty())
        info.LyricEncoding = vendrel::LyricEncodingName(scan.Encoding);
    info.LyricVoices = scan.Voices;
    info.LyricLines = scan.Lines;
    std::vector<int32_t> ticks;
    for (const vendrel::TLyricSyllable& s : scan.Syllables)
        if (s.Line >= 0)
            ticks.push_back(s.Tick);
    const vendrel::TMelodyChoice melody = vendrel::FindMelodyChannel(ticks, vendrel::SongNotes(song), info.PPQN);
    info.MelodyChannel = melody.Channel;
    info.MelodyTrack = melody.Track;
    info.MelodyShare = melody.Found() ? melody.Share() : 0.0;
    return info;
}

} // namespace

TEST(SongReport, TheSummaryGivesWhatTheWholeSongGives)
{
    std::vector<std::pair<std::string, testmidi::Bytes>> songs;
    {
        // Programs before and after the first notes, a channel whose only note is
        // silent, a tempo track whose last channel message comes before its metas,
        // a track without an end-of-track event and one of SysEx alone.
        Track tempo;
        tempo.Control(0, 0, 7, 90).Tempo(0, 400000).TimeSignature(96, 6, 3).Lyric(10, "la ").Tempo(500, 300000)
            .Meta(0, 0x7F, testmidi::Bytes{0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F, 0x7F}).End(20);
        Track a;
        a.Program(0, 1, 4).NoteOn(5, 1, 60, 0).Program(1, 1, 9).NoteOn(0, 1, 62, 80).Program(3, 1, 12)
            .NoteOn(0, 2, 40, 70).Lyric(0, "li\r").NoteOff(700, 2, 40).Control(5, 1, 10, 3).End();
        Track b;
        b.Program(0, 2, 30).NoteOn(1000, 3, 50, 60).Raw({0x10, 0x83, 0x32, 0x00});   // no end-of-track event
        Track c;
        c.SysEx(7, 0xF0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).TextEvent(3, "\\intro").End(9);
        songs.emplace_back("generated", Smf(1, 120, {tempo, a, b, c}));
    }
    for (const auto& path : testmidi::CorpusFiles())
        songs.emplace_back(path.filename().string(), testmidi::Bytes{});
    for (const auto& [name, bytes] : songs) {
        SCOPED_TRACE(name);
        TempFile file(name.size() > 4 && name.substr(name.size() - 4) == ".rmi" ? "song.rmi" : "song.mid", bytes);
        const std::string path = bytes.empty() ? std::string(VENDREL_CORPUS_DIR) + "/" + name : file.Name();
        const vendrel::SongInfo summary = ReadSongInfo(path);
        if (!summary.Loaded)
            continue;   // refused either way (the corpus checks say so)
        EXPECT_EQ(SongInfoJson(summary), SongInfoJson(WholeSongInfo(path)));
    }
}
