// Lyric bytes on the screen: Windows-1252 unless the song's text is valid UTF-8.

#include "lyrics/LyricEncoding.h"

#include "lyrics/midiRead.h"
#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace midiRead = vendrel::midiRead;
using vendrel::DecodeLyric;
using vendrel::LyricEncodingOf;
using vendrel::TLyricEncoding;
using vendrel::LyricEncodingLabel;
using vendrel::LyricEncodingName;
using vendrel::LyricEncodings;

// Each text goes three ways: the encoding is detected, the text is decoded by its own detection,
// and it is decoded with the encoding given. All three must agree.
TEST(LyricEncoding, DecodesEachTextByItsOwnBytes)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        TLyricEncoding Encoding;
        std::string Shown;   // UTF-8
    };
    // One sequence that is not valid UTF-8 turns the whole text into Windows-1252. ED A0 80, for
    // example, becomes U+00ED, U+00A0 and U+20AC, since 80 is the euro sign there. Literals are
    // split, as in "Stra\xDF" "e", because a hex escape would otherwise swallow a following letter
    // that is also a hex digit. The last case passes its length, as a plain literal would end at
    // the zero byte.
    const std::vector<Case> cases = {
        {"ASCII", "Freude, ", TLyricEncoding::Utf8, "Freude, "},
        {"empty", "", TLyricEncoding::Utf8, ""},
        {"umlauts in Windows-1252", "sch\xF6ner G\xF6tter", TLyricEncoding::Windows1252, "sch\u00F6ner G\u00F6tter"},
        {"sharp s and euro sign", "Stra\xDF" "e \x80", TLyricEncoding::Windows1252, "Stra\u00DF" "e \u20AC"},
        {"the same umlauts in UTF-8", "sch\xC3\xB6ner", TLyricEncoding::Utf8, "sch\u00F6ner"},
        {"four-byte UTF-8", "\xF0\x9F\x8E\xB5 la", TLyricEncoding::Utf8, "\U0001F3B5 la"},
        {"unassigned 1252 bytes keep their C1 code points", "\x81\x8D\x8F\x90\x9D", TLyricEncoding::Windows1252,
         "\u0081\u008D\u008F\u0090\u009D"},
        {"overlong form is no UTF-8", "\xC0\xAF", TLyricEncoding::Windows1252, "\u00C0\u00AF"},
        {"surrogate is no UTF-8", "\xED\xA0\x80", TLyricEncoding::Windows1252, "\u00ED\u00A0\u20AC"},
        {"above U+10FFFF is no UTF-8", "\xF4\x90\x80\x80", TLyricEncoding::Windows1252,
         "\u00F4\u0090\u20AC\u20AC"},
        {"cut sequence is no UTF-8", "caf\xC3", TLyricEncoding::Windows1252, "caf\u00C3"},
        {"Shift-JIS", "\x83T\x83" "C\x83g", TLyricEncoding::Windows1252, "\u0192T\u0192" "C\u0192g"},
        {"zero byte and line ends stay", std::string("a\0\r\n", 4), TLyricEncoding::Utf8, std::string("a\0\r\n", 4)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LyricEncodingOf(c.Bytes), c.Encoding) << c.Name;
        EXPECT_EQ(DecodeLyric(c.Bytes), c.Shown) << c.Name;
        EXPECT_EQ(DecodeLyric(c.Bytes, c.Encoding), c.Shown) << c.Name;
    }
}

TEST(LyricEncoding, OneDecisionForTheWholeSong)
{
    // A syllable decodes to exactly the characters it has inside its line, whichever
    // code page the song uses, so the search finds it.
    const std::vector<std::string> latin = {"Freu", "de, sch\xF6", "ner G\xC3\xB6tter"};   // one line is 1252
    // The lone F6 in the second text decides for all three. The third is valid UTF-8 by itself,
    // but read with the song's encoding its C3 B6 shows as two characters.
    ASSERT_EQ(LyricEncodingOf(latin), TLyricEncoding::Windows1252);
    const std::string line = DecodeLyric(latin[2], TLyricEncoding::Windows1252);
    EXPECT_EQ(line, "ner G\u00C3\u00B6tter");
    // The search text must be decoded with the song's encoding too. Decoded by its own bytes it
    // would become "Göt" and would not be found in the line.
    EXPECT_NE(line.find(DecodeLyric("G\xC3\xB6t", LyricEncodingOf(latin))), std::string::npos);

    const std::vector<std::string> utf8 = {"pi\xC3\xB9 ", "R\xC3\xAAv"};
    EXPECT_EQ(LyricEncodingOf(utf8), TLyricEncoding::Utf8);
    // With no text at all the answer is Utf8, the same as for a single empty text.
    EXPECT_EQ(LyricEncodingOf(std::vector<std::string>{}), TLyricEncoding::Utf8);
    // A syllable that a cut left with half a character still decodes to valid text.
    EXPECT_EQ(DecodeLyric("pi\xC3", TLyricEncoding::Utf8), "pi\u00C3");
}

namespace {

// Every text, lyric and cue event of a file, as the reader returns them.
std::vector<std::string> TextsOf(const std::string& path)
{
    std::vector<std::string> texts;
    midiRead::TMidiReader reader;
    // A file that cannot be opened gives an empty list.
    if (!reader.OpenMidiFile(path))
        return texts;
    // The reader moves forward only as it is called: the file header first, then for each track
    // its header, followed by its events until EndOfTrack.
    const midiRead::TMidiFileHeader h = reader.ReadFileHeader();
    midiRead::TMidiReadEvent e;
    for (unsigned t = 0; t < h.TrackCount; ++t) {
        reader.ReadTrackHeader();
        while (!reader.EndOfTrack())
            if (reader.ReadEvent(e) && e.Status == 0xFF && e.MetaType >= 1 && e.MetaType <= 7)
                texts.push_back(e.Text);
    }
    return texts;
}

bool Holds(const std::vector<std::string>& texts, const std::string& part)
{
    // The part has to lie within a single text; one that is split over two events is not found.
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(LyricEncoding, CorpusSongs)
{
    if (testmidi::CorpusFiles().empty())
        GTEST_SKIP() << "no corpus";
    const std::string dir = VENDREL_CORPUS_DIR;

    // UTF-8 text events ("Rêverie", "più").
    std::vector<std::string> texts = TextsOf(dir + "/freedink__105.mid");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(LyricEncodingOf(texts), TLyricEncoding::Utf8);
    std::vector<std::string> shown;
    // The encoding was decided from all the texts together, then each event is decoded separately
    // with it.
    for (const std::string& t : texts)
        shown.push_back(DecodeLyric(t, TLyricEncoding::Utf8));
    EXPECT_TRUE(Holds(shown, "R\u00EAv")) << "Rêverie";
    EXPECT_TRUE(Holds(shown, "pi\u00F9 cresc.")) << "più";

    // Shift-JIS is no UTF-8: shown byte by byte as Windows-1252, never as broken UTF-8.
    texts = TextsOf(dir + "/simutrans__44-Above-the-sky.mid");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(LyricEncodingOf(texts), TLyricEncoding::Windows1252);
    // Traced by byte: 81 has no character in Windows-1252 and stays U+0081, 83 becomes U+0192 and
    // 96 the dash U+2013. The second bytes that fall in ASCII, such as y, T, C and g, show as
    // plain letters.
    EXPECT_EQ(DecodeLyric("\x81y\x83T\x83" "C\x83g\x96\xBC\x81z URL", TLyricEncoding::Windows1252),
              "\u0081y\u0192T\u0192" "C\u0192g\u2013\u00BC\u0081z URL");

    // Lyric events in Latin letters only.
    texts = TextsOf(dir + "/openmsx__city_blues_redfarn.mid");
    EXPECT_EQ(LyricEncodingOf(texts), TLyricEncoding::Utf8);
}

TEST(LyricEncoding, MenuLabelsNameTheScript)
{
    const std::pair<TLyricEncoding, const char*> cases[] = {
        {TLyricEncoding::Windows1251, "windows-1251 (Cyrillic)"},
        {TLyricEncoding::Windows1252, "windows-1252 (Western)"},
        {TLyricEncoding::ShiftJis, "shift_jis (Japanese)"},
        {TLyricEncoding::Big5, "big5 (Traditional Chinese)"},
        {TLyricEncoding::Windows874, "windows-874 (Thai)"},
    };
    for (const auto& [encoding, label] : cases)
        EXPECT_EQ(LyricEncodingLabel(encoding), label);
    // Every encoding the menu offers says its script after its name.
    for (TLyricEncoding e : LyricEncodings()) {
        const std::string l = LyricEncodingLabel(e);
        // With 0 as the start position, rfind can match only at the beginning, so this tests that
        // the label starts with the name, a blank and a bracket.
        EXPECT_EQ(l.rfind(std::string(LyricEncodingName(e)) + " (", 0), 0u) << l;
        // The blank and the two brackets take three characters, so anything longer than that has a
        // script name between the brackets.
        EXPECT_GT(l.size(), std::string(LyricEncodingName(e)).size() + 3) << l;
        EXPECT_EQ(l.back(), ')') << l;
    }
}
