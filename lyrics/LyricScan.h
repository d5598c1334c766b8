#pragma once
// The lyric window's scans of a song file, kept apart from the window so that the
// song report can run them too. Each scan reads the file from disk again with the
// lyric event reader (lyrics/midiRead.h), every track in order:
//
//   TLyricSourceScan s = DetectLyricSource(path);          // 1, 2 or 99; the "$LYRC" cue
//   std::optional<std::string> chord = FindFirstChord(path);
//   std::vector<std::string> lines = LoadLyricLines(path, s.Source);
//
// Texts are the file's bytes; decoding for the screen is lyrics/LyricEncoding.h.
//
// Errors: a reading error of the reader (no such file, no "MThd", a chunk that is not
// "MTrk", ...) is shown through the reader's message-box hook and then abandons the
// whole user action: EAbort leaves these functions. A file that exists but cannot be
// loaded is no error: source 99, no chord, no lines. Window thread (the reader has one
// process-wide state).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vendrel {

// Where a song's lyric comes from.
inline constexpr uint8_t LyricSourceLyrics = 1;  // lyric meta events (type 5)
inline constexpr uint8_t LyricSourceText = 2;    // text meta events (type 1), no lyric events
inline constexpr uint8_t LyricSourceNone = 99;   // neither: a text file beside the song, or nothing

struct TLyricSourceScan {
    uint8_t Source = LyricSourceNone;
    bool ShowChords = false;  // a cue point (type 7) whose first 255 bytes, upper-cased, hold "$LYRC"
};

// 1 when the file has any lyric event, else 2 when it has any text event, else 99;
// and whether it carries the chord cue point.
TLyricSourceScan DetectLyricSource(const std::string& FileName);

// The chord line's name: each chord event (type 0x7F) in file order is named with
// the lyric window's variant of ChordName, and the scan stops at the first non-empty
// name. Empty optional when the file has no chord event (or cannot be loaded): the
// chord line keeps its caption. "" when every chord event gave an empty name: the
// caption is "Chord: " with nothing after it.
std::optional<std::string> FindFirstChord(const std::string& FileName);

// The lines the lyric window adds to its view, as bytes:
// - Source 1, lyric events: each event's text is appended to a pending text; an event
//   whose text holds a CR or an LF adds the pending text as a line (a CR that ends one
//   event and an LF that starts the next are one line end: the LF is dropped). Text
//   still pending at the end of the song is the last line. Line breaks stay inside
//   the lines.
// - Source 2, text events: nothing before the first event holding a backslash; there
//   the event loses its first character and gains a CR in front; an event holding "/"
//   loses its first character, ends the line (which is added unless it holds "@") and
//   starts the next; others are appended; each track's last line is added at its end.
// - Any other source: no lines.
std::vector<std::string> LoadLyricLines(const std::string& FileName, uint8_t Source);

// How the view shows one added line: it breaks at every CR, LF or CR LF pair, so
// "Hello\r" shows as "Hello" and an empty line, "\rHow" as an empty line and "How".
std::vector<std::string> SplitViewLines(const std::string& Line);

// The plain text file shown for a song without lyric or text events: the song's path
// with its extension replaced by ".txt", or ".txt" appended when the file name has
// none. Only the file name counts: "/songs/a.mid/b" gives "/songs/a.mid/b.txt".
std::string LyricTextFileName(const std::string& SongFileName);

// Everything the lyric window learns from a song before playback, in the order the
// window scans: the source, then (as its LoadLyrics does) the first chord, the source
// again and the lines. Reading errors leave by EAbort as above.
struct TLyricScan {
    TLyricSourceScan Source;
    std::optional<std::string> FirstChord;
    std::vector<std::string> Lines;
};
TLyricScan ScanLyrics(const std::string& FileName);

} // namespace vendrel
