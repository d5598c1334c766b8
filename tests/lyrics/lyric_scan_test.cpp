// The lyric window's scans of a song file: where the lyric comes from, the chord cue,
// the first chord and the lines of the view, against files built in code and the corpus.

#include "lyrics/LyricScan.h"

#include "common/Exceptions.h"
#include "lyrics/LyricVoices.h"
#include "lyrics/midiRead.h"
#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace midiRead = vendrel::midiRead;
using namespace testmidi;
using vendrel::LyricSourceLyrics;
using vendrel::LyricSourceNone;
using vendrel::LyricSourceText;
using Lines = std::vector<std::string>;

namespace {

// The payload of a 0x7F meta event that carries a chord: three leading bytes, then root and type.
// The cases below show how they read: root 0x35 with type 19 is "G7", root 0x46 with type 10 is
// "A#min7".
Bytes Chord(uint8_t root, uint8_t type) { return {0x43, 0x7B, 0x01, root, type, 0x7F, 0x7F}; }

// A track of lyric events, one per quarter note.
Track LyricTrack(const Lines& syllables)
{
    // Each event comes 96 ticks after the one before, so the syllables stand at ticks 96, 192, 288
    // and so on. No two share a tick, which keeps the layout to one voice.
    Track t;
    for (const std::string& s : syllables)
        t.Lyric(96, s);
    t.End();
    return t;
}

// The same spacing with text events. The layout treats these differently from lyric events: '@',
// '\' and '/' steer what is shown, and nothing shows before the first backslash.
Track TextTrack(const Lines& texts)
{
    Track t;
    for (const std::string& s : texts)
        t.TextEvent(96, s);
    t.End();
    return t;
}

// A track with no text, lyric or chord event, for the cases where a scan should find nothing or
// has to go on to the next track.
Track NotesOnly()
{
    Track t;
    t.NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
    return t;
}

vendrel::TLyricLayout LayoutOf(const std::vector<Track>& tracks)
{
    // The scan takes a path, so the song is written to a temporary file, which has to outlive the
    // scan. Format 1 and 96 ticks a quarter are the same in all tests that use this.
    TempFile f("song.mid", Smf(1, 96, tracks));
    return vendrel::ScanLyricLayout(f.Name());
}

Lines LinesOf(const std::vector<Track>& tracks) { return LayoutOf(tracks).Lines; }

// What each syllable shows where the layout puts it, in the order they are sung.
Lines MarkedTexts(const vendrel::TLyricLayout& layout)
{
    Lines out;
    // A Line of -1 means that the syllable shows nothing, so it must be skipped before Line is
    // used as an index. The cut uses ByteStart and ByteLength, because Start and Length count
    // UTF-16 units and would miss in a UTF-8 string.
    for (const vendrel::TLyricSyllable& s : layout.Syllables)
        if (s.Line >= 0)
            out.push_back(layout.Lines[s.Line].substr(s.ByteStart, s.ByteLength));
    return out;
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
    // Lyric events win over text events wherever they stand. In the second case the text comes in
    // an earlier track, so finding a text event cannot settle the answer. The last case shows that
    // the event counts and not its content.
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
    // The cue is "$lyrc" in any letter case, anywhere in the first 255 bytes of a cue point event
    // (type 0x07). The last two cases sit on either side of that limit: 250 + 5 ends at byte 255
    // and counts, 252 + 5 would end at 257 and does not.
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
        // Every case has a chord event as well, so the chord alone must not switch the chord line
        // on; only the cue does.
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
    // Neither event yields a name, the second having no byte for a root.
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
    // "" and nullopt are different answers: "" means chord events were met but none had a name,
    // nullopt that there was no chord event. In the first case the scan passes the empty name,
    // stops at G7 and must not go on to the C after it.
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

TEST(LyricLayout, LineEndsEndTheLineWhereTheyStand)
{
    Track twoVoices;
    // At ticks 96 and 192 both voices sing the same syllable, which shows once. The last "ty "
    // stands alone at tick 288, so it is sung again and shows again: "city ty ".
    twoVoices.Lyric(96, "ci").Lyric(0, "ci").Lyric(96, "ty ").Lyric(0, "ty ").Lyric(96, "ty ").End();
    struct Case {
        const char* Name;
        std::vector<Track> Tracks;
        Lines Expected;
    };
    // CR, LF and CR LF each end one line, even when the pair is split over two events, while two
    // separate line ends leave an empty line. In lyric events a slash or backslash has a meaning
    // only at the start; in text events a slash also breaks in the middle or at the end. Pending
    // lyric text runs on into the next track, but a text track starts anew: in {"\a", "b"}, {"c",
    // "\d"} the "c" is dropped, as its own track has had no backslash yet.
    const std::vector<Case> cases = {
        {"trailing CR ends the line after the syllable", {LyricTrack({"Hel", "lo\r", "world"})}, {"Hello", "world"}},
        {"leading CR starts the next line with its syllable",
         {LyricTrack({"Twin", "kle ", "star; ", "\rHow ", "I ", "won", "der"})}, {"Twinkle star; ", "How I wonder"}},
        {"LF ends the line", {LyricTrack({"Twin", "kle ", "\n", "How ", "I\n"})}, {"Twinkle ", "How I"}},
        {"CR LF in one event ends it once", {LyricTrack({"la\r\n", "li"})}, {"la", "li"}},
        {"CR LF split over two events ends it once", {LyricTrack({"la\r", "\nli\r"})}, {"la", "li"}},
        {"two line ends make an empty line", {LyricTrack({"la\n", "\n", "li"})}, {"la", "", "li"}},
        {"CR inside an event", {LyricTrack({"a\rb\rc"})}, {"a", "b", "c"}},
        {"leading slash in a lyric event", {LyricTrack({"Hel", "lo ", "/How ", "are"})}, {"Hello ", "How are"}},
        {"other slashes in lyric events are text", {LyricTrack({"and/", "or ", "a/b"})}, {"and/or a/b"}},
        {"leading backslash in a lyric event is a paragraph", {LyricTrack({"one ", "\\two"})}, {"one ", "", "two"}},
        {"the pending text carries over to the next track", {LyricTrack({"Hel"}), LyricTrack({"lo\r"})}, {"Hello"}},
        {"text events are passed over", {TextTrack({"\\Nope"}), LyricTrack({"la\r"})}, {"la"}},
        {"empty lines at the top are dropped", {LyricTrack({"\r", "\r", "la"})}, {"la"}},
        {"a syllable two voices sing at once shows once", {twoVoices}, {"city ty "}},
        {"slash in the middle of a text event", {TextTrack({"\\How ", "are./you"})}, {"How are.", "you"}},
        {"slash at the end of a text event", {TextTrack({"\\How ", "are./", "you"})}, {"How are.", "you"}},
        {"karaoke paragraphs and lines", {TextTrack({"@Title", "\\Twin", "kle ", "/Lit", "tle ", "\\How "})},
         {"Twinkle ", "Little ", "", "How "}},
        {"nothing before the first backslash", {TextTrack({"@KMIDI KARAOKE FILE", "intro", "\\la"})}, {"la"}},
        {"'@' texts show nothing", {TextTrack({"\\a", "@T title", "/c"})}, {"a", "c"}},
        {"each text track starts afresh", {TextTrack({"\\a", "b"}), TextTrack({"c", "\\d"})}, {"ab", "", "d"}},
        {"a text track that never starts adds nothing", {TextTrack({"a", "/b"})}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinesOf(c.Tracks), c.Expected) << c.Name;
}

TEST(LyricLayout, ASecondVoiceSingingOtherWordsGetsItsOwnLineUnderTheFirst)
{
    // "better take some cash" over "better lock your door", as a converted score
    // gives them: the second voice's syllable right after the first's, at its tick.
    Track duet;
    // The voices share "bet" and "ter " and part at "take " and "lock ". Because they part within
    // the line, the shared syllables appear on both lines, whereas two voices that agree
    // throughout get one line. After the CR in both voices, "Yes!" stands alone and returns to the
    // first voice.
    duet.Lyric(96, "1. ").Lyric(0, "bet").Lyric(0, "bet").Lyric(96, "ter ").Lyric(0, "ter ")
        .Lyric(96, "take ").Lyric(0, "lock ").Lyric(96, "some ").Lyric(0, "your ")
        .Lyric(96, "cash\r").Lyric(0, "door\r").Lyric(96, "Yes!\r").End();
    // One voice, two words once given at the same tick: both are sung.
    Track hurried;
    // Only "four " falls on the tick of another word. One such coincidence must not open a second
    // voice, so the words stay on one line in the order of the file.
    hurried.Lyric(96, "one ").Lyric(96, "two ").Lyric(96, "three ").Lyric(0, "four ").Lyric(96, "five ")
        .Lyric(96, "six ").Lyric(96, "se").Lyric(96, "ven\r").End();
    struct Case {
        const char* Name;
        Track Song;
        Lines Shown;
        // The voice each line belongs to, 0 for the first and 1 for the second, with one entry for
        // each line in Shown.
        std::vector<uint8_t> LineVoices;
        Lines Marked;   // what each syllable marks, in the order sung
    };
    const std::vector<Case> cases = {
        {"two voices, the verse number with the first", duet,
         {"1. better take some cash", "better lock your door ", "Yes!"}, {0, 1, 0},
         {"1.", "bet", "bet", "ter", "ter", "take", "lock", "some", "your", "cash", "door", "Yes!"}},
        {"one voice", hurried, {"one two three four five six seven"}, {0},
         {"one", "two", "three", "four", "five", "six", "se", "ven"}},
    };
    for (const Case& c : cases) {
        const vendrel::TLyricLayout layout = LayoutOf({c.Song});
        EXPECT_EQ(layout.Lines, c.Shown) << c.Name;
        EXPECT_EQ(layout.LineVoices, c.LineVoices) << c.Name;
        // The expected number of voices follows from the line voices: {0, 1, 0} gives 2, {0} gives
        // 1. The size is tested first so that the index 1 exists.
        EXPECT_EQ(layout.Voices, c.LineVoices.size() > 1 && c.LineVoices[1] ? 2 : 1) << c.Name;
        EXPECT_EQ(MarkedTexts(layout), c.Marked) << c.Name;
        // A syllable and the line it is placed on must name the same voice, or a mark would land
        // in the other singer's line.
        for (const vendrel::TLyricSyllable& s : layout.Syllables) {
            if (s.Line >= 0) {
                EXPECT_EQ(s.Voice, layout.LineVoices[std::size_t(s.Line)]) << c.Name << ": " << s.Bytes;
            }
        }
    }
}

TEST(LyricLayout, CityBluesDuetKeepsEveryWordOfBothVoices)
{
    // The pattern of a converted duet score: one track, the second voice's syllable
    // right after the first's at its tick (the same words where both sing them), a
    // syllable alone where only one voice sings ("up" goes on nobody's word: the
    // first voice's; "le" goes on "peop": the first voice's word), and a stray
    // second track singing "y" with the first "ty" and a later "to".
    Track song;
    // No event here holds a line end, so the layout finds the breaks itself. A syllable given
    // twice at one tick is sung by both voices and has to stand on both lines, as "city" does.
    song.Lyric(96, "1. ").Lyric(0, "If ").Lyric(96, "you're ").Lyric(96, "go").Lyric(96, "ing ").Lyric(96, "to ")
        .Lyric(96, "the ").Lyric(96, "ci").Lyric(0, "ci").Lyric(96, "ty ").Lyric(0, "ty ")
        .Lyric(96, "take ").Lyric(0, "lock ").Lyric(96, "some ").Lyric(0, "your ")
        .Lyric(96, "cash ").Lyric(0, "door ")
        .Lyric(480, "If ").Lyric(0, "When ").Lyric(96, "you're ").Lyric(0, "you ").Lyric(96, "goin' ").Lyric(0, "get ")
        .Lyric(96, "up ").Lyric(96, "to ").Lyric(0, "to ")
        .Lyric(480, "'Cos ").Lyric(0, "'Cos ").Lyric(96, "the ").Lyric(0, "they'll ").Lyric(96, "peop")
        .Lyric(0, "take ").Lyric(96, "le ").Lyric(96, "in ").Lyric(0, "what ").End();
    Track stray;
    // Delays add up within a track: 96 * 8 is tick 768, where the song has its "ty ", and 96 * 20
    // more is tick 2688, where it has "le ". Both strays end up in the second voice's lines, in
    // "city y lock" and "take y what".
    stray.Lyric(96 * 8, "y ").Lyric(96 * 20, "y ").End();   // with both "ty"s
    const vendrel::TLyricLayout layout = LayoutOf({song, stray});
    EXPECT_EQ(layout.Voices, 2);
    // The lines come in pairs, the second voice directly under the first, and a word only one
    // voice sings appears in that voice's line alone: "up" is in the third line but not in the
    // fourth.
    EXPECT_EQ(layout.Lines, (Lines{"1. If you're going to the city take some cash ",
                                   "city y lock your door ",
                                   "If you're goin' up to 'Cos the people in ",
                                   "When you get to 'Cos they'll take y what "}));
    EXPECT_EQ(layout.LineVoices, (std::vector<uint8_t>{0, 1, 0, 1}));
    // Nothing either voice sings is lost: every syllable with letters stands somewhere.
    std::size_t letters = 0, shown = 0;
    // Counts syllables, not characters. One with words is shown if it has a line and its mark is
    // not empty; a line alone would not do, since a mark of length 0 covers nothing.
    for (const vendrel::TLyricSyllable& s : layout.Syllables) {
        if (!vendrel::HasWords(s.Bytes))
            continue;
        ++letters;
        shown += s.Line >= 0 && s.ByteLength > 0;
    }
    EXPECT_EQ(shown, letters);
}

TEST(LyricLayout, LongLinesBreakAtWordsBeforeFiveLinesAreCounted)
{
    // 150 syllables and no line end, like real songs without line marks.
    Lines syllables;
    // The pattern is "ci", "ty ", "blues2 ", "ci", "ty ", "blues5 " and so on. "ci" ends without a
    // blank, so a break between "ci" and "ty " would split a word.
    for (int i = 0; i < 150; ++i)
        syllables.push_back(i % 3 == 0 ? "ci" : i % 3 == 1 ? "ty " : "blues" + std::to_string(i) + " ");
    const vendrel::TLyricLayout layout = LayoutOf({LyricTrack(syllables)});
    ASSERT_GE(layout.Lines.size(), 5u);
    std::string joined;
    for (const std::string& line : layout.Lines) {
        // Blanks at a break stay at the end of the line, so they are taken off a copy before
        // measuring. The line itself is joined unchanged, which is what lets the comparison with
        // the whole text hold.
        std::string shown = line;
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        EXPECT_LE(shown.size(), std::size_t(vendrel::MaxLyricLineChars)) << line;
        EXPECT_NE(line.front(), ' ') << "breaks fall before a word";
        joined += line;
    }
    std::string all;
    for (const std::string& s : syllables)
        all += s;
    EXPECT_EQ(joined, all) << "no character is lost at a break";
    Lines trimmed;
    // The marks leave out trailing blanks. For "ci" find returns npos and substr keeps the whole
    // string; for "ty " it cuts at index 2.
    for (std::string s : syllables)
        trimmed.push_back(s.substr(0, s.find(' ')));
    EXPECT_EQ(MarkedTexts(layout), trimmed) << "every syllable stands whole in one line, without its blanks";

    // A word longer than a line is cut at a syllable, characters not bytes.
    const std::string word = "\xC3\xA4\xC3\xB6\xC3\xBC";   // äöü, 3 characters, 6 bytes
    Lines longWord;
    // Twenty syllables of 3 characters make 60 with no blank between them. The first line takes 16
    // of them, 48 characters or 96 bytes, and the other 4 go to the second line.
    for (int i = 0; i < 20; ++i)
        longWord.push_back(word);
    const Lines cut = LayoutOf({LyricTrack(longWord)}).Lines;
    ASSERT_EQ(cut.size(), 2u);
    // A limit counted in bytes would already cut after 8 syllables, at 48 bytes, and give more
    // than two lines.
    EXPECT_EQ(cut[0].size(), 16u * word.size()) << "48 characters, whole syllables";
}

TEST(LyricLayout, EverySyllableHasItsPlaceInTheOrderSung)
{
    Track voice;
    // The ticks are 0, 96, 192, 288 and 384. The CR after "lo" and the one before "wor" are two
    // line ends, hence the empty line; the closing event is a bare CR, a syllable without text.
    voice.Lyric(0, "Hel").Lyric(96, "lo\r").Lyric(96, "\rwor").Lyric(96, "ld").Lyric(96, "\r").End();
    Track second;   // a later track with an earlier syllable
    second.Lyric(48, "oh ").End();
    const vendrel::TLyricLayout layout = LayoutOf({voice, second});
    EXPECT_EQ(layout.Lines, (Lines{"Hello", "", "world", "oh "})) << "two line ends in a row: an empty line";
    // Must stop the test when it fails, as the loop below indexes the syllables by the expected
    // table.
    ASSERT_EQ(layout.Syllables.size(), 6u);
    struct Expect {
        int32_t Tick;
        uint16_t Track;
        std::string Text;
        int Line, Start, Length;
    };
    const std::vector<Expect> expected = {
        {0, 0, "Hel", 0, 0, 3}, {48, 1, "oh ", 3, 0, 2}, {96, 0, "lo", 0, 3, 2},
        {192, 0, "wor", 2, 0, 3}, {288, 0, "ld", 2, 3, 2}, {384, 0, "", -1, 0, 0},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const vendrel::TLyricSyllable& s = layout.Syllables[i];
        EXPECT_EQ(s.Tick, expected[i].Tick) << i;
        EXPECT_EQ(s.Track, expected[i].Track) << i;
        // 0x05 is the meta type of a lyric event; the syllable keeps the type it was read from.
        EXPECT_EQ(s.Kind, 0x05) << i;
        EXPECT_EQ(s.Text, expected[i].Text) << i;
        EXPECT_EQ(s.Line, expected[i].Line) << i;
        EXPECT_EQ(s.Start, expected[i].Start) << i;
        EXPECT_EQ(s.Length, expected[i].Length) << i;
    }
    // Positions count UTF-16 units; bytes are given beside them.
    const vendrel::TLyricLayout wide = LayoutOf({LyricTrack({"\xF0\x9F\x8E\xB5 ", "G\xC3\xB6t"})});
    // The note sign takes 4 bytes in UTF-8 and 2 units in UTF-16. With the blank, the second
    // syllable starts at byte 5 but at unit 3. "Göt" is 4 bytes and 3 units long.
    ASSERT_EQ(wide.Syllables.size(), 2u);
    EXPECT_EQ(wide.Syllables[1].Start, 3);
    EXPECT_EQ(wide.Syllables[1].ByteStart, 5);
    EXPECT_EQ(wide.Syllables[1].Length, 3);
    EXPECT_EQ(wide.Syllables[1].ByteLength, 4);
}

TEST(LyricLayout, OneEncodingPerSong)
{
    // One encoding is chosen for the whole song and applied to each syllable. In the Shift-JIS
    // case every syllable holds whole two-byte characters, so each can be decoded by itself and
    // still match its line.
    struct Case {
        const char* Name;
        Lines Syllables;
        vendrel::TLyricEncoding Encoding;
        Lines Shown;
    };
    // "Мерцай, мерцай, звёздочка" (Windows-1251), "きらきら ひかる おそらの ほしよ" (Shift-JIS)
    // and three lines of Hebrew (Windows-1255).
    const std::vector<Case> cases = {
        {"Windows-1251",
         {"\xCC\xE5\xF0", "\xF6\xE0\xE9, ", "\xEC\xE5\xF0\xF6\xE0\xE9, ", "\xE7\xE2\xB8\xE7\xE4", "\xEE\xF7\xEA\xE0 ",
          "\xEC\xE0\xEB\xE5\xED\xFC\xEA\xE0\xFF\r", "\xCA\xE0\xEA \xFF \xE6\xE5\xEB\xE0\xFE \xF3\xE7\xED\xE0\xF2\xFC "},
         vendrel::TLyricEncoding::Windows1251,
         {"\u041C\u0435\u0440\u0446\u0430\u0439, \u043C\u0435\u0440\u0446\u0430\u0439, "
          "\u0437\u0432\u0451\u0437\u0434\u043E\u0447\u043A\u0430 \u043C\u0430\u043B\u0435\u043D\u044C\u043A\u0430\u044F",
          "\u041A\u0430\u043A \u044F \u0436\u0435\u043B\u0430\u044E \u0443\u0437\u043D\u0430\u0442\u044C "}},
        {"Shift-JIS",
         {"\x82\xAB", "\x82\xE7", "\x82\xAB", "\x82\xE7 ", "\x82\xD0", "\x82\xA9", "\x82\xE9 ", "\x82\xA8", "\x82\xBB",
          "\x82\xE7", "\x82\xCC\r", "\x82\xD9", "\x82\xB5", "\x82\xE6 "},
         vendrel::TLyricEncoding::ShiftJis,
         {"\u304D\u3089\u304D\u3089 \u3072\u304B\u308B \u304A\u305D\u3089\u306E", "\u307B\u3057\u3088 "}},
        {"Windows-1255 (Hebrew)",
         {"\xF0\xF6\xF0\xF5 ", "\xF0\xF6\xF0\xF5 ", "\xEB\xE5\xEB\xE1 ", "\xF7\xE8\xEF\r", "\xE0\xE9\xEA ",
          "\xE0\xF0\xE9 ", "\xFA\xE5\xE4\xE4 ", "\xEE\xE4 ", "\xE0\xFA\xE4\r", "\xE2\xE1\xE5\xE4 ", "\xEE\xF2\xEC ",
          "\xE4\xF2\xE5\xEC\xED\r"},
         vendrel::TLyricEncoding::Windows1255,
         {"\u05E0\u05E6\u05E0\u05E5 \u05E0\u05E6\u05E0\u05E5 \u05DB\u05D5\u05DB\u05D1 \u05E7\u05D8\u05DF",
          "\u05D0\u05D9\u05DA \u05D0\u05E0\u05D9 \u05EA\u05D5\u05D4\u05D4 \u05DE\u05D4 \u05D0\u05EA\u05D4",
          "\u05D2\u05D1\u05D5\u05D4 \u05DE\u05E2\u05DC \u05D4\u05E2\u05D5\u05DC\u05DD"}},
        {"UTF-8", {"Pi\xC3\xB9 ", "R\xC3\xAA", "ve"}, vendrel::TLyricEncoding::Utf8, {"Pi\u00F9 R\u00EAve"}},
        {"Western", {"Freu", "de, sch\xF6", "ner G\xF6t", "ter\xAD", "fun", "ken, "}, vendrel::TLyricEncoding::Windows1252,
         {"Freude, sch\u00F6ner G\u00F6tter\u00ADfunken, "}},
    };
    for (const Case& c : cases) {
        const vendrel::TLyricLayout layout = LayoutOf({LyricTrack(c.Syllables)});
        // Turned into std::string, the names compare as text and a failure prints them.
        EXPECT_EQ(vendrel::LyricEncodingName(layout.Encoding), std::string(vendrel::LyricEncodingName(c.Encoding)))
            << c.Name;
        EXPECT_EQ(layout.Lines, c.Shown) << c.Name;
        // Each syllable decodes to exactly what its line shows.
        for (const vendrel::TLyricSyllable& s : layout.Syllables) {
            if (s.Line >= 0) {
                // Text keeps a trailing blank that the mark leaves out, so it is cut to ByteLength
                // before comparing: "ve" is compared whole, "Più " without its blank.
                EXPECT_EQ(layout.Lines[s.Line].substr(s.ByteStart, s.ByteLength), s.Text.substr(0, s.ByteLength))
                    << c.Name;
            }
        }
    }
    // Chosen by hand, the song reads in that encoding.
    TempFile f("song.mid", Smf(0, 96, {LyricTrack({"\xCC\xE5\xF0"})}));
    // CC E5 F0 are three letters in Windows-1251 as well as in Windows-1252, so here the argument
    // decides and not the bytes.
    EXPECT_EQ(vendrel::ScanLyricLayout(f.Name(), vendrel::TLyricEncoding::Windows1252).Lines,
              Lines{"\u00CC\u00E5\u00F0"});
}

TEST(LyricTextFile, ByteOrderMarksAndLineEnds)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        vendrel::TLyricEncoding Encoding;
        Lines Shown;
    };
    // The UTF-16 cases pass their length, 18 and 8 bytes, because a plain literal would end at its
    // first zero byte. The mark selects the encoding and is not shown. CR, LF and CR LF each end a
    // line, all three occurring in the first case, and the file's final line end does not add an
    // empty line.
    const std::vector<Case> cases = {
        {"UTF-16 LE with its mark", std::string("\xFF\xFE" "a\0\xE4\0\r\0\n\0b\0\r\0c\0\n\0", 18),
         vendrel::TLyricEncoding::Utf16, {"a\u00E4", "b", "c"}},
        {"UTF-16 BE with its mark", std::string("\xFE\xFF\0a\0\n\x04\x1C", 8), vendrel::TLyricEncoding::Utf16,
         {"a", "\u041C"}},
        {"UTF-8 with its mark", "\xEF\xBB\xBFG\xC3\xB6tter\rFunken\r\n", vendrel::TLyricEncoding::Utf8,
         {"G\u00F6tter", "Funken"}},
        {"no mark, Windows-1252", "sch\xF6ner\nG\xF6tter", vendrel::TLyricEncoding::Windows1252,
         {"sch\u00F6ner", "G\u00F6tter"}},
        {"empty lines stay, a last line end adds none", "a\n\nb\n", vendrel::TLyricEncoding::Utf8, {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        // Built from iterators, the bytes keep their zeros, which UTF-16 text is full of.
        TempFile f("Song.txt", Bytes(c.Bytes.begin(), c.Bytes.end()));
        vendrel::TLyricLayout layout;
        ASSERT_TRUE(vendrel::ReadLyricTextFile(f.Name(), layout)) << c.Name;
        EXPECT_EQ(vendrel::LyricEncodingName(layout.Encoding), std::string(vendrel::LyricEncodingName(c.Encoding)))
            << c.Name;
        EXPECT_EQ(layout.Lines, c.Shown) << c.Name;
    }
    vendrel::TLyricLayout none;
    // A text file that does not exist is an ordinary answer here, false with the layout left
    // without lines, whereas the scans of a song throw for a missing file.
    EXPECT_FALSE(vendrel::ReadLyricTextFile("/nonexistent/Song.txt", none));
    EXPECT_TRUE(none.Lines.empty());
}

TEST(LyricTextFileName, ReplacesTheExtensionOfTheFileNameOnly)
{
    struct Case {
        std::string Song, Text;
    };
    // Only the part after the last dot of the file name is replaced, whatever its letter case. In
    // "/songs/a.mid/b" the only dot belongs to the folder, so ".txt" is appended to "b".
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

TEST(LyricScan, ReadingErrorsLeaveTheScanWithTheirMessage)
{
    const Bytes song = Smf(0, 96, {LyricTrack({"la\r"})});
    TempFile riff("song.rmi", Cat({Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}}));   // no data chunk
    // The header announces two tracks and only one chunk follows. That first track is complete and
    // has a lyric, so the error appears only if a scan reads on to the second track, which means
    // that even the search for the lyric source may not stop early.
    TempFile badTrack("bad.mid", Cat({Header(1, 2, 96), LyricTrack({"la\r"}).Chunk()}));
    // A name in the folder of an existing temporary file, so that only the file is missing and not
    // its folder.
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
        Lines messages;
        // Collects the message of one scan. A scan that does not throw adds nothing, and an
        // exception of another type leaves the test as a failure.
        const auto messageOf = [&](const auto& scan) {
            try {
                scan();
            } catch (const midiRead::EMidiRead& error) {
                messages.push_back(error.Text());
            }
        };
        messageOf([&] { vendrel::DetectLyricSource(c.File); });
        messageOf([&] { vendrel::FindFirstChord(c.File); });
        messageOf([&] { vendrel::ScanLyricLayout(c.File); });
        // Round brackets make three copies of the message, one for each scan, so this also fails
        // if one of the scans returned normally.
        EXPECT_EQ(messages, Lines(3, c.Message)) << c.File;
    }
}

TEST(LyricScan, AFileThatCannotBeLoadedHasNoLyric)
{
    TempFile f("locked.mid", Smf(0, 96, {LyricTrack({"la\r"})}));
    // The file exists but may not be read. This is a different case from a missing file: the scan
    // returns an empty layout and does not throw.
    std::filesystem::permissions(f.Path(), std::filesystem::perms::none);
    // Opening the file is the only sure test of whether the permissions hold for this user; if it
    // opens, the case cannot be set up and is skipped.
    if (std::FILE* probe = std::fopen(f.Name().c_str(), "rb")) {   // root reads anything
        std::fclose(probe);
        GTEST_SKIP() << "the file stays readable for this user";
    }
    const vendrel::TLyricLayout scan = vendrel::ScanLyricLayout(f.Name());
    EXPECT_EQ(scan.Source.Source, LyricSourceNone);
    EXPECT_FALSE(scan.Source.ShowChords);
    EXPECT_EQ(scan.FirstChord, std::nullopt);
    EXPECT_EQ(scan.Lines, Lines{});
    EXPECT_TRUE(scan.Syllables.empty());
}

TEST(LyricScan, EmptyTrackChunkEndsAtOnce)
{
    // Were an event read from the empty chunk, the next chunk's header would be taken
    // for events and its lyric lost.
    TempFile f("song.mid", Cat({Header(1, 3, 96), Track().Chunk(), LyricTrack({"la\r"}).Chunk(),
                                Track().Chunk()}));
    // Three chunks are announced and the outer two have length zero, so EndOfTrack has to be true
    // right after their headers, before any event is read.
    EXPECT_EQ(vendrel::ScanLyricLayout(f.Name()).Lines, Lines{"la"});
}

TEST(LyricScan, CorpusKaraokeSongs)
{
    const std::string dir = VENDREL_CORPUS_DIR;
    // Without the corpus folder there is nothing to scan, and the scans would throw for the
    // missing files.
    if (CorpusFiles().empty())
        GTEST_SKIP() << "no corpus";

    // Lyric events whose lines end with LF: every line is kept, the last one too.
    const vendrel::TLyricLayout twinkle = vendrel::ScanLyricLayout(dir + "/mma__twinkle.mid");
    EXPECT_EQ(twinkle.Source.Source, LyricSourceLyrics);
    EXPECT_FALSE(twinkle.Source.ShowChords);
    ASSERT_GE(twinkle.Lines.size(), 4u);
    EXPECT_EQ(twinkle.Lines[0], "Twinkle, Twinkle little star; ");
    EXPECT_EQ(twinkle.Lines[1], "How I wonder what you are. ");

    // Text events with '@', '\' and '/'.
    const vendrel::TLyricLayout kar = vendrel::ScanLyricLayout(dir + "/mma__twinkle-kar.kar");
    EXPECT_EQ(kar.Source.Source, LyricSourceText);
    ASSERT_GE(kar.Lines.size(), 2u);
    EXPECT_EQ(kar.Lines[0], "Twinkle, Twinkle little star; ");
    EXPECT_EQ(kar.Lines[1], "How I wonder what you are. ");

    // The RIFF-wrapped copy of it reads the same.
    const vendrel::TLyricLayout rmi = vendrel::ScanLyricLayout(dir + "/rmi__twinkle-kar.rmi");
    EXPECT_EQ(rmi.Source.Source, LyricSourceText);
    // The wrapper may change only where the MIDI data starts, so both files must give the same
    // lines.
    EXPECT_EQ(rmi.Lines, kar.Lines);

    // Chord events without the cue point: the first chord is found, the line stays hidden.
    const vendrel::TLyricLayout xf = vendrel::ScanLyricLayout(dir + "/xf__twinkle_xfchords.mid");
    // Finding a chord and showing the chord line are separate results: the name is filled in even
    // though ShowChords stays false.
    EXPECT_FALSE(xf.Source.ShowChords);
    EXPECT_EQ(xf.FirstChord, "C");

    // 150 syllables without a line end: lines a singer can read, enough for the window.
    const vendrel::TLyricLayout city = vendrel::ScanLyricLayout(dir + "/openmsx__city_blues_redfarn.mid");
    EXPECT_EQ(city.Source.Source, LyricSourceLyrics);
    EXPECT_GE(city.Lines.size(), 5u);
    for (std::size_t l = 0; l < city.Lines.size(); ++l) {
        // Only lines of the first voice are measured. The extra 1 leaves room for a blank that
        // stays at the end of a line where it was broken.
        if (city.LineVoices[l] == vendrel::FirstVoice) {
            EXPECT_LE(city.Lines[l].size(), std::size_t(vendrel::MaxLyricLineChars) + 1) << city.Lines[l];
        }
    }
    // A duet: the second voice's words stand on lines of their own, none is lost.
    EXPECT_EQ(city.Voices, 2);
    std::size_t letters = 0, shownLetters = 0;
    for (const vendrel::TLyricSyllable& s : city.Syllables) {
        if (!vendrel::HasWords(s.Bytes))
            continue;
        // Compares sizes this time: the key of each syllable that has words against the length of
        // its mark. A syllable without a line adds to the first sum only, so one lost word makes
        // the totals differ.
        letters += vendrel::SyllableKey(s.Bytes).size();
        if (s.Line >= 0)
            shownLetters += std::size_t(s.ByteLength);
    }
    EXPECT_EQ(shownLetters, letters);

    // Shift-JIS text events.
    const vendrel::TLyricLayout sky = vendrel::ScanLyricLayout(dir + "/simutrans__44-Above-the-sky.mid");
    EXPECT_EQ(sky.Source.Source, LyricSourceText);
    // LyricEncodingOf answers Windows-1252 for the texts of this same song, as it only asks
    // whether they are valid UTF-8; the layout scan goes further and names the Japanese encoding.
    EXPECT_EQ(sky.Encoding, vendrel::TLyricEncoding::ShiftJis);
}
