#pragma once
// A song's own title and artist, the one rule every view uses (the stage before the
// singing starts, the queue window, MPRIS, `--info`, the song library):
//
//   TLyricLayout scan = ScanLyricLayout(path);                 // collects scan.Headers
//   TSongTitle t = SongTitleOf(scan.Headers, scan.Encoding, path);
//   show(t.Title, t.Artist);                                   // UTF-8; Artist may be ""
//
// Where the title comes from, first found wins:
// 1. Karaoke headers of a karaoke file (named .kar, any case): text events or track
//    names beginning "@T" (first: the title, second: the artist; later ones, often
//    who sequenced it, are ignored). "@L" is the language, "@I" lines are
//    information, both kept as they are.
// 2. The first track's name (meta type 3 in track chunk 0; a leading "@T" dropped),
//    unless it is a generic one a sequencer writes ("Untitled", "Track 1", ...).
// 3. The file name, read by a pattern (TFileNamePattern, choosable per folder).
//    Automatic: underscores are spaces; a leading track number ("07 ", "07 - ",
//    "07. ") is dropped; "A - B" is "Artist - Title", unless B is a known artist
//    and A is not ("Title - Artist"). Without " - " the whole name is the title.
// A title from 1 or 2 without an artist takes the artist from the file name when
// the file name's other part is that same title ("Queen - Bohemian Rhapsody.kar").
//
// Texts: header bytes are decoded in the song's lyric encoding, file names as UTF-8
// or else Windows-1252; results are UTF-8 without control characters, blanks at
// either end or runs of blanks. Pure functions; any thread.

#include "lyrics/LyricEncoding.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel {

class TMidiData;

// What a song's text events and first track say about it, as bytes.
struct TSongHeaders {
    std::vector<std::string> Titles;       // each "@T" text (or track name) after its mark, in file order
    std::string Language;                  // the first "@L" text after its mark
    std::vector<std::string> Information;  // each "@I" text after its mark
    std::string TrackName;                 // the first name event of track chunk 0, a leading "@T" dropped
};

// Files the bytes of one text event or track name among Headers when it is an
// "@T", "@L" or "@I" header; other texts are ignored.
void AddKaraokeHeader(std::string_view TextEvent, TSongHeaders& Headers);
// The name of track chunk 0 (its first name event) as TrackName takes it: "" for
// another '@' header, a leading "@T" dropped.
std::string FirstTrackNameOf(std::string_view TrackName);
// The headers of a song already loaded (the lyric scan collects the same from the file).
TSongHeaders SongHeadersOf(const TMidiData& Song);

// Whether karaoke headers count for a file of this name: .kar, any case.
bool IsKaraokeFileName(std::string_view Path);

enum class TTitleSource : uint8_t { KaraokeHeader, TrackName, FileName };

// How a folder's file names are read.
enum class TFileNamePattern : uint8_t {
    Automatic,    // see above
    ArtistTitle,  // "Artist - Title" always
    TitleArtist,  // "Title - Artist" always
    TitleOnly,    // the whole name is the title (underscores still spaces, no number dropped)
};
// "auto", "artist-title", "title-artist", "title".
const char* FileNamePatternName(TFileNamePattern Pattern);
// The pattern of such a name; none for any other.
std::optional<TFileNamePattern> FileNamePatternFromName(std::string_view Name);

// Whether a name (UTF-8, cleaned as above) is an artist the library knows; compare
// with CompareKey. An empty function knows nobody.
using TKnownArtist = std::function<bool(const std::string& Name)>;

struct TSongTitle {
    std::string Title;      // never empty for a path with a file name
    std::string Artist;     // "" where unknown
    std::string Language;   // the "@L" header, "" without one
    TTitleSource Source = TTitleSource::FileName;
};

// The whole rule (see above). Path: the song's path or file name.
TSongTitle SongTitleOf(const TSongHeaders& Headers, TLyricEncoding Encoding, std::string_view Path,
                       TFileNamePattern Pattern = TFileNamePattern::Automatic, const TKnownArtist& Known = {});

// Step 3 alone: title and artist from the file name of Path.
TSongTitle TitleFromFileName(std::string_view Path, TFileNamePattern Pattern = TFileNamePattern::Automatic,
                             const TKnownArtist& Known = {});

// A text for comparing names: ASCII letters lower-cased, blanks collapsed.
std::string CompareKey(std::string_view Utf8);

} // namespace vendrel
