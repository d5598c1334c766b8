// The lyric window's scans of a song file: where the lyric comes from, the chord cue,
// the first chord and the lines of the view, against files built in code and the corpus.

#include "lyrics/LyricScan.h"

#include "common/Exceptions.h"
#include "lyrics/midiRead.h"
#include "support/MessageBoxRecorder.h"
#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace testmidi;
using vendrel::LyricSourceLyrics;
using vendrel::LyricSourceNone;
using vendrel::LyricSourceText;
using Lines = std::vector<std::string>;

namespace {

Bytes Chord(uint8_t root, uint8_t type) { return {0x43, 0x7B, 0x01, root, type, 0x7F, 0x7F}; }

// A track of lyric events, one per quarter note.
Track LyricTrack(const Lines& syllables)
{
    Track t;
    for (const std::string& s : syllables)
        t.Lyric(96, s);
    t.End();
    return t;
}

Track TextTrack(const Lines& texts)
{
    Track t;
    for (const std::string& s : texts)
        t.TextEvent(96, s);
    t.End();
    return t;
}

Track NotesOnly()
{
    Track t;
    t.NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
    return t;
}

Lines LinesOf(const std::vector<Track>& tracks, uint8_t source)
{
    TempFile f("song.mid", Smf(1, 96, tracks));
    return vendrel::LoadLyricLines(f.Name(), source);
}

} // namespace

TEST(DetectLyricSource, LyricEventsThenTextEventsThenNothing)
{
    Track lyricAndText;
    lyricAndText.TextEvent(0, "@Title").Lyric(96, "la").End();
    struct Case {
        const char* Name;
        std::vector<Track> Tracks;
        uint8_t Source;
    };
    const std::vector<Case> cases = {
        {"lyric and text events", {lyricAndText}, LyricSourceLyrics},
        {"lyric events in the second track, text in the first", {TextTrack({"x"}), LyricTrack({"la"})},
         LyricSourceLyrics},
        {"text events only", {NotesOnly(), TextTrack({"\\la", "la"})}, LyricSourceText},
        {"neither", {NotesOnly()}, LyricSourceNone},
        {"an empty lyric event still counts", {LyricTrack({""})}, LyricSourceLyrics},
    };
    for (const Case& c : cases) {
        TempFile f("song.mid", Smf(1, 96, c.Tracks));
        EXPECT_EQ(vendrel::DetectLyricSource(f.Name()).Source, c.Source) << c.Name;
    }
}

TEST(DetectLyricSource, ChordCuePoint)
{
    struct Case {
        const char* Name;
        uint8_t Type;
        std::string Text;
        bool ShowChords;
    };
    const std::vector<Case> cases = {
        {"karaoke cue", 0x07, "$Lyrc:1:270:L1", true},
        {"upper case", 0x07, "$LYRC", true},
        {"inside the text", 0x07, "cue $lyrc here", true},
        {"no dollar", 0x07, "Lyrc:1:270:L1", false},
        {"in a text event, not a cue point", 0x01, "$Lyrc:1:270:L1", false},
        {"beyond the first 255 bytes", 0x07, std::string(252, 'x') + "$Lyrc", false},
        {"ending at byte 255", 0x07, std::string(250, 'x') + "$Lyrc", true},
    };
    for (const Case& c : cases) {
        Track t;
        t.Meta(0, c.Type, c.Text).Meta(0, 0x7F, Chord(0x31, 0)).Lyric(96, "la").End();
        TempFile f("song.mid", Smf(0, 96, {t}));
        EXPECT_EQ(vendrel::DetectLyricSource(f.Name()).ShowChords, c.ShowChords) << c.Name;
    }
}

TEST(FindFirstChord, FirstNonEmptyNameInFileOrder)
{
    Track emptyFirst;   // 0x58 is no root and type 0 adds nothing: "", then the scan goes on
    emptyFirst.Meta(0, 0x7F, Chord(0x58, 0)).Meta(96, 0x7F, Chord(0x35, 19)).Meta(96, 0x7F, Chord(0x31, 0)).End();
    Track onlyEmpty;
    onlyEmpty.Meta(0, 0x7F, Chord(0x58, 0)).Meta(0, 0x7F, Bytes{0x43, 0x7B}).End();
    Track laterTrack;
    laterTrack.Meta(0, 0x7F, Chord(0x46, 10)).End();
    Track fourBytes;   // the lyric window names a root without a type byte
    fourBytes.Meta(0, 0x7F, Bytes{0x43, 0x7B, 0x01, 0x35}).End();
    Track zeroPrefix;  // the lyric window reads the type whenever there are 5 bytes
    zeroPrefix.Meta(0, 0x7F, Bytes{0x00, 0x00, 0x00, 0x31, 0x08}).End();

    struct Case {
        const char* Name;
        std::vector<Track> Tracks;
        std::optional<std::string> Name_;
    };
    const std::vector<Case> cases = {
        {"past an empty name", {emptyFirst}, "G7"},
        {"only empty names", {onlyEmpty}, ""},
        {"no chord event", {NotesOnly()}, std::nullopt},
        {"first track without chords", {NotesOnly(), laterTrack}, "A#min7"},
        {"four bytes", {fourBytes}, "G"},
        {"zero among the first bytes", {zeroPrefix}, "Cmin"},
    };
    for (const Case& c : cases) {
        TempFile f("song.mid", Smf(1, 96, c.Tracks));
        EXPECT_EQ(vendrel::FindFirstChord(f.Name()), c.Name_) << c.Name;
    }
}

TEST(LoadLyricLines, LyricEvents)
{
    struct Case {
        const char* Name;
        std::vector<Track> Tracks;
        Lines Expected;
    };
    const std::vector<Case> cases = {
        {"CR ends the line; the text after the last CR is the last line",
         {LyricTrack({"Hel", "lo\r", "world"})}, {"Hello\r", "world"}},
        {"LF ends the line", {LyricTrack({"Twin", "kle ", "\n", "How ", "I\n"})}, {"Twinkle \n", "How I\n"}},
        {"CR LF in one event ends it once", {LyricTrack({"la\r\n", "li"})}, {"la\r\n", "li"}},
        {"CR LF split over two events ends it once", {LyricTrack({"la\r", "\nli\r"})}, {"la\r", "li\r"}},
        {"an LF after an LF is another line end", {LyricTrack({"la\n", "\n", "li"})}, {"la\n", "\n", "li"}},
        {"CR at the start of an event", {LyricTrack({"la", "\rli"})}, {"la\rli"}},
        {"several CRs in one event make one line", {LyricTrack({"a\rb\rc"})}, {"a\rb\rc"}},
        {"the pending text carries over to the next track",
         {LyricTrack({"Hel"}), LyricTrack({"lo\r"})}, {"Hello\r"}},
        {"text events are passed over", {TextTrack({"\\Nope"}), LyricTrack({"la\r"})}, {"la\r"}},
        {"nothing pending at the end", {LyricTrack({"la\r"})}, {"la\r"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinesOf(c.Tracks, LyricSourceLyrics), c.Expected) << c.Name;
}

TEST(LoadLyricLines, TextEvents)
{
    struct Case {
        const char* Name;
        std::vector<Track> Tracks;
        Lines Expected;
    };
    const std::vector<Case> cases = {
        {"karaoke paragraphs and lines", {TextTrack({"@Title", "\\Twin", "kle ", "/Lit", "tle ", "\\How "})},
         {"\rTwinkle ", "Little \rHow "}},
        {"nothing before the first backslash", {TextTrack({"@KMIDI KARAOKE FILE", "intro", "\\la"})}, {"\rla"}},
        {"a '/' event holding '@' does not add the line before it", {TextTrack({"\\a", "/@b", "/c"})},
         {"@b", "c"}},
        {"the backslash anywhere starts; the first character goes", {TextTrack({"ab\\c"})}, {"\rb\\c"}},
        {"each track starts afresh", {TextTrack({"\\a", "b"}), TextTrack({"c", "\\d"})}, {"\rab", "\rd"}},
        {"a track that never starts adds nothing", {TextTrack({"a", "/b"})}, {}},
        {"lyric events are passed over", {LyricTrack({"la\r"}), TextTrack({"\\li"})}, {"\rli"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinesOf(c.Tracks, LyricSourceText), c.Expected) << c.Name;
}

TEST(LoadLyricLines, NoOtherSourceHasLines)
{
    EXPECT_EQ(LinesOf({LyricTrack({"la\r"}), TextTrack({"\\li"})}, LyricSourceNone), Lines{});
    EXPECT_EQ(LinesOf({LyricTrack({"la\r"})}, 0), Lines{});
}

TEST(SplitViewLines, BreaksAtEachLineEnd)
{
    struct Case {
        std::string Line;
        Lines View;
    };
    const std::vector<Case> cases = {
        {"Hello\r", {"Hello", ""}},
        {"\rTwinkle ", {"", "Twinkle "}},
        {"Little \rHow ", {"Little ", "How "}},
        {"la\r\nli", {"la", "li"}},
        {"la\n\rli", {"la", "", "li"}},
        {"la\n", {"la", ""}},
        {"", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vendrel::SplitViewLines(c.Line), c.View) << c.Line;
}

TEST(LyricTextFileName, ReplacesTheExtensionOfTheFileNameOnly)
{
    struct Case {
        std::string Song, Text;
    };
    const std::vector<Case> cases = {
        {"/songs/Song.mid", "/songs/Song.txt"},
        {"/songs/a.mid/b.mid", "/songs/a.mid/b.txt"},
        {"/songs/a.mid/b", "/songs/a.mid/b.txt"},
        {"/songs/Song.kar.mid", "/songs/Song.kar.txt"},
        {"Song.KAR", "Song.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vendrel::LyricTextFileName(c.Song), c.Text) << c.Song;
}

TEST(LyricScan, ReadingErrorsAbandonTheScanAfterTheMessage)
{
    const Bytes song = Smf(0, 96, {LyricTrack({"la\r"})});
    TempFile riff("song.rmi", Rmid(song));
    TempFile badTrack("bad.mid", Cat({Header(1, 2, 96), LyricTrack({"la\r"}).Chunk()}));
    const std::string missing = riff.Folder().string() + "/none.mid";

    struct Case {
        std::string File;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {riff.Name(), "Reading Error: missing MIDI file header"},
        {badTrack.Name(), "Reading Error: missing MIDI track header"},
        {missing, "Reading Error: MIDI file " + missing + " does not exists"},
    };
    for (const Case& c : cases) {
        MessageBoxRecorder box;
        EXPECT_THROW(vendrel::DetectLyricSource(c.File), EAbort) << c.File;
        EXPECT_THROW(vendrel::FindFirstChord(c.File), EAbort) << c.File;
        EXPECT_THROW(vendrel::LoadLyricLines(c.File, LyricSourceLyrics), EAbort) << c.File;
        EXPECT_THROW(vendrel::ScanLyrics(c.File), EAbort) << c.File;
        EXPECT_EQ(box.Messages(), Lines(4, c.Message)) << c.File;
    }
}

TEST(LyricScan, AFileThatCannotBeLoadedHasNoLyric)
{
    TempFile f("locked.mid", Smf(0, 96, {LyricTrack({"la\r"})}));
    std::filesystem::permissions(f.Path(), std::filesystem::perms::none);
    if (std::FILE* probe = std::fopen(f.Name().c_str(), "rb")) {   // root reads anything
        std::fclose(probe);
        GTEST_SKIP() << "the file stays readable for this user";
    }
    MessageBoxRecorder box;
    const vendrel::TLyricScan scan = vendrel::ScanLyrics(f.Name());
    EXPECT_EQ(scan.Source.Source, LyricSourceNone);
    EXPECT_FALSE(scan.Source.ShowChords);
    EXPECT_EQ(scan.FirstChord, std::nullopt);
    EXPECT_EQ(scan.Lines, Lines{});
    EXPECT_EQ(box.Messages(), Lines{});
}

TEST(LyricScan, EmptyTrackChunkEndsAtOnce)
{
    // Were an event read from the empty chunk, the next chunk's header would be taken
    // for events and its lyric lost.
    TempFile f("song.mid", Cat({Header(1, 3, 96), Track().Chunk(), LyricTrack({"la\r"}).Chunk(),
                                Track().Chunk()}));
    EXPECT_EQ(vendrel::ScanLyrics(f.Name()).Lines, Lines{"la\r"});
}

TEST(LyricScan, CorpusKaraokeSongs)
{
    const std::string dir = VENDREL_CORPUS_DIR;
    if (CorpusFiles().empty())
        GTEST_SKIP() << "no corpus";
    MessageBoxRecorder box;

    // Lyric events whose lines end with LF: every line is kept, the last one too.
    const vendrel::TLyricScan twinkle = vendrel::ScanLyrics(dir + "/mma__twinkle.mid");
    EXPECT_EQ(twinkle.Source.Source, LyricSourceLyrics);
    EXPECT_FALSE(twinkle.Source.ShowChords);
    ASSERT_GE(twinkle.Lines.size(), 4u);
    EXPECT_EQ(twinkle.Lines[0], "Twinkle, Twinkle little star; \n");
    EXPECT_EQ(twinkle.Lines[1], "How I wonder what you are. \n");

    // Text events with '@', '\' and '/'.
    const vendrel::TLyricScan kar = vendrel::ScanLyrics(dir + "/mma__twinkle-kar.kar");
    EXPECT_EQ(kar.Source.Source, LyricSourceText);
    ASSERT_GE(kar.Lines.size(), 2u);
    EXPECT_EQ(kar.Lines[0], "\rTwinkle, Twinkle little star; ");
    EXPECT_EQ(kar.Lines[1], "How I wonder what you are. ");

    // Chord events without the cue point: the first chord is found, the line stays hidden.
    const vendrel::TLyricScan xf = vendrel::ScanLyrics(dir + "/xf__twinkle_xfchords.mid");
    EXPECT_FALSE(xf.Source.ShowChords);
    EXPECT_EQ(xf.FirstChord, "C");

    // The RIFF-wrapped song is refused by this reader.
    EXPECT_THROW(vendrel::ScanLyrics(dir + "/rmi__twinkle-kar.rmi"), EAbort);
    EXPECT_EQ(box.Messages(), Lines{"Reading Error: missing MIDI file header"});
}
