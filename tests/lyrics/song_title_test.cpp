// A song's title and artist: karaoke headers, the first track's name, the file name's
// patterns, each source taking over only where the one before says nothing.

#include "lyrics/SongTitle.h"

#include "lyrics/LyricScan.h"
#include "song/cmpMidiData.h"
#include "support/MidiBuilder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vendrel;

using namespace testmidi;
using vendrel::TFileNamePattern;
using vendrel::TSongHeaders;
using vendrel::TTitleSource;

namespace {

// Path holds raw file-name bytes, while Title and Artist are the expected UTF-8 results. An empty
// Artist means the name gives none.
struct NameCase {
    const char* Path;
    TFileNamePattern Pattern;
    const char* Title;
    const char* Artist;
};

// Keys are lower case and the set matches exactly, so "Queen" in a file name is found only if
// TitleFromFileName folds the case before it asks Known.
const std::set<std::string> KnownArtists = {"queen", "abba"};

bool Known(const std::string& key) { return KnownArtists.count(key) > 0; }

} // namespace

TEST(SongTitle, FileNamePatterns)
{
    // Stands for "no fixed order": Known may swap the two parts, as the cases with Queen on either
    // side show.
    const TFileNamePattern Auto = TFileNamePattern::Automatic;
    // A leading track number goes first, then the first " - " splits the rest: "07 - Abba -
    // Dancing Queen" becomes "Abba" and "Dancing Queen", and "A - B - C" keeps "B - C" whole as
    // the title. A fixed pattern overrides Known, so ArtistTitle makes "Bohemian Rhapsody" the
    // artist even with Queen on the right. TitleOnly splits nothing and keeps the "07", but still
    // turns underscores into blanks.
    const NameCase cases[] = {
        {"/k/Queen - Bohemian Rhapsody.kar", Auto, "Bohemian Rhapsody", "Queen"},
        {"/k/Bohemian Rhapsody - Queen.kar", Auto, "Bohemian Rhapsody", "Queen"},   // second part known
        {"/k/Queen - Abba.kar", Auto, "Abba", "Queen"},                             // both known: Artist - Title
        {"/k/Nobody Known - Some Song.mid", Auto, "Some Song", "Nobody Known"},
        {"/k/07 Dancing Queen.kar", Auto, "Dancing Queen", ""},
        {"/k/07 - Abba - Dancing Queen.kar", Auto, "Dancing Queen", "Abba"},
        {"/k/07. Waterloo.kar", Auto, "Waterloo", ""},
        {"/k/2Pac - Changes.mid", Auto, "Changes", "2Pac"},                         // a number inside a name stays
        {"/k/1999.mid", Auto, "1999", ""},                                           // four digits are a title
        {"/k/abba_-_take_a_chance.kar", Auto, "take a chance", "abba"},
        {"/k/my__song___name.mid", Auto, "my song name", ""},
        {"/k/Half-Time.mid", Auto, "Half-Time", ""},                                 // a dash without blanks splits nothing
        {"/k/A - B - C.mid", Auto, "B - C", "A"},
        {"/k/Song.With.Dots.mid", Auto, "Song.With.Dots", ""},
        {"/k/noext", Auto, "noext", ""},
        {"/k/Fern - Ballad.kar", TFileNamePattern::TitleArtist, "Fern", "Ballad"},
        {"/k/Queen - Bohemian Rhapsody.kar", TFileNamePattern::TitleArtist, "Queen", "Bohemian Rhapsody"},
        {"/k/Bohemian Rhapsody - Queen.kar", TFileNamePattern::ArtistTitle, "Queen", "Bohemian Rhapsody"},
        {"/k/07 Dancing_Queen - x.kar", TFileNamePattern::TitleOnly, "07 Dancing Queen - x", ""},
        {"/k/caf\xe9 - cr\xe8me.mid", Auto, "cr\xc3\xa8me", "caf\xc3\xa9"},                // Windows-1252 file name
        {"/k/\xc3\xa9t\xc3\xa9.mid", Auto, "\xc3\xa9t\xc3\xa9", ""},                      // UTF-8 file name
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const vendrel::TSongTitle t = vendrel::TitleFromFileName(c.Path, c.Pattern, Known);
        EXPECT_EQ(t.Title, c.Title);
        EXPECT_EQ(t.Artist, c.Artist);
        EXPECT_EQ(t.Source, TTitleSource::FileName);
    }
}

TEST(SongTitle, PatternNamesRoundTrip)
{
    for (TFileNamePattern p : {TFileNamePattern::Automatic, TFileNamePattern::ArtistTitle,
                               TFileNamePattern::TitleArtist, TFileNamePattern::TitleOnly})
        EXPECT_EQ(vendrel::FileNamePatternFromName(vendrel::FileNamePatternName(p)), p);
    // An unknown name gives an empty optional instead of quietly becoming Automatic, so the caller
    // can tell the two apart.
    EXPECT_FALSE(vendrel::FileNamePatternFromName("Artist-Title").has_value());
}

TEST(SongTitle, SourceChosenInOrder)
{
    struct Case {
        const char* Name;
        // Filled by position in the cases: titles, language, information, track name. The first
        // title that isn't blank is the song's title and the next one its artist; a third, like
        // "Sequenced by X", is left out.
        TSongHeaders Headers;
        const char* Path;
        const char* Title;
        const char* Artist;
        // Tells where the title came from, not the artist: "Waterloo" stays KaraokeHeader though
        // ABBA is taken from the file name.
        TTitleSource Source;
    };
    // The file name may lend its artist only when its title is the same song, compared without
    // case: "ABBA - waterloo" fits the header "Waterloo", "ABBA - Fernando" doesn't, and the
    // artist stays empty. The .KAR case shows that the extension is matched without case too.
    const Case cases[] = {
        {"@T title and artist", {{"My Way", "Frank Sinatra", "Sequenced by X"}, "EN", {}, "Piano"},
         "/k/01 track.kar", "My Way", "Frank Sinatra", TTitleSource::KaraokeHeader},
        {"@T title only, artist from the file name", {{"Waterloo"}, "", {}, ""},
         "/k/ABBA - waterloo.kar", "Waterloo", "ABBA", TTitleSource::KaraokeHeader},
        {"@T title, file name of another song", {{"Waterloo"}, "", {}, ""},
         "/k/ABBA - Fernando.kar", "Waterloo", "", TTitleSource::KaraokeHeader},
        {"empty @T is skipped", {{"  ", "Real Title"}, "", {}, ""}, "/k/x.kar", "Real Title", "",
         TTitleSource::KaraokeHeader},
        {"track name", {{}, "", {}, "If You're Going to the City"}, "/k/lyr__city_blues.mid",
         "If You're Going to the City", "", TTitleSource::TrackName},
        {"generic track name falls to the file name", {{}, "", {}, "Track 1"}, "/k/Band - Tune.mid", "Tune",
         "Band", TTitleSource::FileName},
        {"untitled", {{}, "", {}, "Untitled"}, "/k/tune.mid", "tune", "", TTitleSource::FileName},
        {"nothing", {}, "/k/lyr__city_blues.mid", "lyr city blues", "", TTitleSource::FileName},
        {"blanks and controls cleaned", {{"  Tab\tbed\r\n  "}, "", {}, ""}, "/k/x.KAR", "Tab bed", "",
         TTitleSource::KaraokeHeader},
        {"headers count only in a .kar", {{"Header Title"}, "", {}, "Track Title"}, "/k/x.mid", "Track Title", "",
         TTitleSource::TrackName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // No pattern and no artist lookup are passed, so the defaults must read "Band - Tune" as
        // artist, then title.
        const vendrel::TSongTitle t =
            vendrel::SongTitleOf(c.Headers, vendrel::TLyricEncoding::Utf8, c.Path);
        EXPECT_EQ(t.Title, c.Title);
        EXPECT_EQ(t.Artist, c.Artist);
        EXPECT_EQ(t.Source, c.Source);
    }
}

TEST(SongTitle, HeadersReadFromTheFileInTheLyricEncoding)
{
    // A .kar file: headers in the text events of the words track, the lyric in
    // Windows-1251 (enough of it for the detector), the title in the same code page.
    const std::string cyrTitle = "\xcf\xee\xe4\xec\xee\xf1\xea\xee\xe2\xed\xfb\xe5 \xe2\xe5\xf7\xe5\xf0\xe0";
    Track conductor;
    // The first track's name becomes TrackName; "Words", the name of the second track, must not
    // replace it.
    conductor.Meta(0, 0x03, "Soft Karaoke").Tempo(0, 500000).End();
    Track words;
    words.Meta(0, 0x03, "Words")
        .TextEvent(0, "@KMIDI KARAOKE FILE")
        .TextEvent(0, "@LRUS")
        .TextEvent(0, "@T" + cyrTitle)
        .TextEvent(0, "@I(c) someone");
    for (const char* w : {"\xcd\xe5 \xf1\xeb\xfb\xf8\xed\xfb \xe2 \xf1\xe0\xe4\xf3 \xe4\xe0\xe6\xe5 \xf8\xee\xf0\xee\xf5\xe8",
                          "\xc2\xf1\xb8 \xe7\xe4\xe5\xf1\xfc \xe7\xe0\xec\xe5\xf0\xeb\xee \xe4\xee \xf3\xf2\xf0\xe0"})
        words.Lyric(96, w);
    words.End();
    // The name has to end in .kar, or SongTitleOf would pass over the title header and take "Soft
    // Karaoke" from the track name.
    TempFile f("song.kar", Smf(1, 96, {conductor, words}));
    const vendrel::TLyricLayout scan = vendrel::ScanLyricLayout(f.Name());
    // Only the @T line counts as a title; the @K line must not add one. The language below loses
    // its "@L" as well.
    ASSERT_EQ(scan.Headers.Titles.size(), 1u);
    EXPECT_EQ(scan.Headers.Language, "RUS");
    EXPECT_EQ(scan.Headers.TrackName, "Soft Karaoke");
    ASSERT_EQ(scan.Headers.Information.size(), 1u);
    // Header titles are still undecoded bytes here, so the encoding found by the same scan has to
    // go with them.
    const vendrel::TSongTitle t = vendrel::SongTitleOf(scan.Headers, scan.Encoding, f.Name());
    EXPECT_EQ(scan.Encoding, vendrel::TLyricEncoding::Windows1251);
    // Both sides decode with DecodeLyric, so this checks that the right code page was chosen, not
    // that its table is correct.
    EXPECT_EQ(t.Title, vendrel::DecodeLyric(cyrTitle, vendrel::TLyricEncoding::Windows1251));
    EXPECT_EQ(t.Language, "RUS");
    EXPECT_EQ(t.Source, TTitleSource::KaraokeHeader);
}

TEST(SongTitle, HeadersInTrackNames)
{
    // As some karaoke makers write them: the title header is the first track's name.
    Track first;
    first.Meta(0, 0x03, "@TTwinkle, Twinkle, Little Star").TextEvent(0, "@LENGL").Lyric(0, "Twin").End();
    TempFile f("mma__twinkle-kar.kar", Smf(1, 96, {first}));
    const vendrel::TLyricLayout scan = vendrel::ScanLyricLayout(f.Name());
    // A track name starting with "@T" counts as a title header once, which is why the source below
    // is KaraokeHeader and not TrackName.
    ASSERT_EQ(scan.Headers.Titles.size(), 1u);
    EXPECT_EQ(scan.Headers.TrackName, "Twinkle, Twinkle, Little Star");   // its "@T" dropped
    const vendrel::TSongTitle t = vendrel::SongTitleOf(scan.Headers, scan.Encoding, f.Name());
    EXPECT_EQ(t.Title, "Twinkle, Twinkle, Little Star");
    EXPECT_EQ(t.Language, "ENGL");
    EXPECT_EQ(t.Source, TTitleSource::KaraokeHeader);
}

TEST(SongTitle, TrackNameOnlyFromTheFirstTrack)
{
    Track first;
    // The first track has events but no name. "Melody" from the second must not fill the gap, so
    // title and artist come from the file name.
    first.Tempo(0, 500000).End();
    Track second;
    second.Meta(0, 0x03, "Melody").NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).End();
    TempFile f("Some Band - Some Song.mid", Smf(1, 96, {first, second}));
    const vendrel::TLyricLayout scan = vendrel::ScanLyricLayout(f.Name());
    EXPECT_EQ(scan.Headers.TrackName, "");
    const vendrel::TSongTitle t = vendrel::SongTitleOf(scan.Headers, scan.Encoding, f.Name());
    EXPECT_EQ(t.Title, "Some Song");
    EXPECT_EQ(t.Artist, "Some Band");
}

TEST(SongTitle, ScansOnSeveralThreadsKeepTheirOwnReadingState)
{
    // The library scans songs on worker threads: each thread's reader is its own.
    Track a;
    a.Meta(0, 0x03, "Alpha").Lyric(96, "la").End();
    Track b;
    b.Meta(0, 0x03, "Beta").Lyric(96, "lo").End();
    TempFile fa("a.mid", Smf(0, 96, {a}));
    TempFile fb("b.mid", Smf(0, 96, {b}));
    std::vector<std::thread> threads;
    // One counter per thread, sized before any thread starts: no two threads write the same
    // element and the vector never moves.
    std::vector<int> wrong(8, 0);
    // Odd and even threads read different files at once, so reading state shared between them
    // would show up as the other file's track name. The index is captured by value because the
    // loop changes it while threads run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            const std::string& name = i % 2 ? fb.Name() : fa.Name();
            for (int k = 0; k < 200; ++k)
                if (vendrel::ScanLyricLayout(name).Headers.TrackName != (i % 2 ? "Beta" : "Alpha"))
                    ++wrong[std::size_t(i)];
        });
    // The threads use the counters and both files by reference, so all must finish before the
    // counts are read or the test's locals go away.
    for (std::thread& t : threads)
        t.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
}

TEST(SongTitle, ALoadedSongGivesTheSameHeadersAsTheScan)
{
    // The stage reads the open song, the library the file: one rule, the same title.
    Track first;
    first.Meta(0, 0x03, "@TFirst Name").TextEvent(0, "@LDE").End();
    Track words;
    words.TextEvent(0, "@TSong Title").TextEvent(0, "@TSinger").TextEvent(0, "@IInfo").Lyric(0, "la").End();
    // Both readers collect headers whatever the extension; only SongTitleOf weighs it, so the same
    // header lists are expected for both names.
    for (const char* name : {"a.kar", "a.mid"}) {
        TempFile f(name, Smf(1, 96, {first, words}));
        TMidiData song;
        // The name is set before the song is activated, since that is the file to be read.
        song.FileName = f.Name();
        song.SetActive(true);
        const TSongHeaders loaded = vendrel::SongHeadersOf(song);
        const TSongHeaders scanned = vendrel::ScanLyricLayout(f.Name()).Headers;
        EXPECT_EQ(loaded.Titles, scanned.Titles);
        // Titles keep file order across tracks: the first track's name, then the text events of
        // the second.
        EXPECT_EQ(loaded.Titles, (std::vector<std::string>{"First Name", "Song Title", "Singer"}));
        EXPECT_EQ(loaded.Language, scanned.Language);
        EXPECT_EQ(loaded.Information, scanned.Information);
        EXPECT_EQ(loaded.TrackName, scanned.TrackName);
        const vendrel::TSongTitle t = vendrel::SongTitleOf(loaded, vendrel::TLyricEncoding::Utf8, f.Name());
        EXPECT_EQ(t.Title, "First Name");
        // In a.kar the second header is the artist. In a.mid the headers don't count: "First Name"
        // comes from the track name, its "@T" dropped, and no artist is found.
        EXPECT_EQ(t.Artist, std::string(name) == "a.kar" ? "Song Title" : "");
    }
}
