#pragma once
// The scan of a song's lyric, shared by every view of it (the lyric window, the
// stage view) and by the song report. One pass of the lyric event reader
// (lyrics/midiRead.h) over the file gives where the lyric comes from, the chord
// cue, the first chord and every lyric or text event with its tick; the encoding
// is then decided once for the whole lyric, and the syllables are laid out in view
// lines:
//
//   TLyricLayout lyric = ScanLyricLayout(path);        // or (path, TLyricEncoding::Windows1251)
//   for (const std::string& line : lyric.Lines) ...    // UTF-8, one entry per view line
//   for (const TLyricSyllable& s : lyric.Syllables)    // in the order they are sung
//       if (s.Line >= 0) mark(s.Line, s.Start, s.Length) at s.Tick;
//
// How lines are made:
// - A line end inside an event's text ends the line at that place: the text before
//   it finishes the current line, the text after it starts the next. Line ends are
//   CR, LF and CR LF (also a CR ending one event and an LF starting the next); in
//   text events also "/" anywhere, and in lyric events a "/" that is the event's
//   first character (other slashes in lyric events are text). "\" in text events,
//   and a leading "\" in lyric events, is a new paragraph: an empty line before
//   the new one. Only the marks themselves are dropped.
// - The same text at the same tick in the same track twice in a row (two voices
//   singing one syllable) is shown once; both syllables stand at that place.
// - Where two voices sing different words at once (lyrics/LyricVoices.h: one lyric
//   track with both, or a second lyric track singing while the first does), the
//   first voice is laid out in the lines and the second one's syllables make a line
//   of their own under the first voice's line of the same moments (LineVoices says
//   which is which); nothing either voice sings is left out. A verse number beside
//   the first word is no second voice.
// - Lyric events (source 1) run on from one track to the next; text still pending
//   at the end of the song is the last line. Text events (source 2) show nothing of
//   a track before its first event holding "\" (the '@' information texts of a
//   karaoke file stand there), events beginning with "@" show nothing, and each
//   track's last line ends with the track.
// - A line longer than MaxLyricLineChars characters is broken at word boundaries
//   (preferably where a syllable begins) into lines of at most that many, not
//   counting the blanks it ends with; a word longer than a line is cut. The rule
//   does not depend on any window.
// - Up to three empty lines at the top are dropped, as the lyric window always did.
//
// Texts: Lines and each syllable's Text are UTF-8 in the song's one encoding
// (lyrics/LyricEncoding.h). A zero byte ends an event's text, as it ends the text
// the player captures.
//
// Errors: a reading error of the reader (no such file, no "MThd", no "MTrk" chunk
// where a track should be, ...) leaves these functions as midiRead::EMidiRead, its
// message naming where reading stopped; nothing is shown here (the lyric window
// shows it and abandons the user's action). A file that exists but cannot be loaded
// is no error: source 99, no chord, no lines. Any thread; each scan has a reader of
// its own.

#include "lyrics/LyricEncoding.h"
#include "lyrics/SongTitle.h"
#include "lyrics/midiRead.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vendrel {

class TMidiData;

// Where a song's lyric comes from.
inline constexpr uint8_t LyricSourceLyrics = 1;  // lyric meta events (type 5)
inline constexpr uint8_t LyricSourceText = 2;    // text meta events (type 1), no lyric events
inline constexpr uint8_t LyricSourceNone = 99;   // neither: a text file beside the song, or nothing

// The longest view line, in characters (code points), before the blanks that end it.
inline constexpr int MaxLyricLineChars = 48;

struct TLyricSourceScan {
    uint8_t Source = LyricSourceNone;
    bool ShowChords = false;  // a cue point (type 7) whose first 255 bytes, upper-cased, hold "$LYRC"
};

// One lyric event (source 1) or text event (source 2) of the song.
struct TLyricSyllable {
    int32_t Tick = 0;        // ticks from the song start (its track's delta times added up)
    uint8_t Kind = 0;        // its meta type: 0x05 lyric, 0x01 text
    uint16_t Track = 0;      // index of its track chunk
    std::string Bytes;       // its text as the file holds it (what the player captures)
    std::string Text;        // what the view shows of it, UTF-8: the text without its line marks
    // Where it stands in Lines: the line and the range of its first shown piece
    // (a syllable with a line end inside shows its first part here), without the
    // blanks around it. Line -1 and lengths 0: shown nowhere (only marks or blanks,
    // an '@' text, before a track's first "\").
    int Line = -1;
    int Start = 0;           // UTF-16 code units into the line (as a QString counts)
    int Length = 0;          // UTF-16 code units
    int ByteStart = 0;       // the same range in bytes of the line's UTF-8 text
    int ByteLength = 0;
    uint8_t Voice = 0;       // 0 the first voice, 1 the second (lyrics/LyricVoices.h)
};

struct TLyricLayout {
    TLyricSourceScan Source;
    // The chord line's name (bytes): each chord event (type 0x7F) in file order is
    // named with the lyric window's variant of ChordName, and the first non-empty
    // name is taken. None when the file has no chord event: the chord line keeps its
    // caption; "" when every chord event gave an empty name.
    std::optional<std::string> FirstChord;
    // The song's encoding: detected from all its lyric (or text) events together, or
    // the one asked for.
    TLyricEncoding Encoding = TLyricEncoding::Utf8;
    std::vector<std::string> Lines;           // the view lines, UTF-8, in order
    // The voice of each line: 0 the first, 1 a second voice's line (it stands right
    // under the first voice's line it is sung with). Empty: all the first voice's.
    std::vector<uint8_t> LineVoices;
    int Voices = 1;                           // 2 when a second voice has lines
    // Every event of the source's kind, in the order they are sung: by tick, then
    // track, then place in the file. Source 99: none.
    std::vector<TLyricSyllable> Syllables;
    // The karaoke headers ('@' text events of any track) and the first track's name,
    // as bytes, for the song's title (lyrics/SongTitle.h); read whatever the source.
    TSongHeaders Headers;
};

// The whole scan (see above), in one read of the file. Encoding: the one to use
// instead of the detected one. Carry: the running status the file's first event
// without a status byte is read with, and on return (also on an error) the status
// the file left; without one the scan starts from none (0). A caller that scans
// song after song as the lyric window does passes the same carry each time.
TLyricLayout ScanLyricLayout(const std::string& FileName, std::optional<TLyricEncoding> Encoding = std::nullopt,
                             midiRead::TRunningStatus* Carry = nullptr);

// The same scan from a song already loaded (song/cmpMidiData.h), whole or as a
// summary, with no second read of its file. For a song the loader accepted it
// gives what ScanLyricLayout gives for its file: such a song is well formed, and
// the lenient parts of the lyric reader never come into play.
TLyricLayout LyricLayoutOf(const TMidiData& Song, std::optional<TLyricEncoding> Encoding = std::nullopt);

// The lines of the plain text file shown for a song without lyric or text events:
// a byte-order mark (UTF-8, UTF-16 LE or BE) decides the encoding, else detection
// as for songs (or Encoding when given); CR, LF and CR LF end a line; a line end at
// the very end adds no line. The long-line rule applies too. False, with Layout
// empty, when the file cannot be read (missing, a folder, over 16 MiB).
// Layout.Source stays 99 and there are no syllables.
bool ReadLyricTextFile(const std::string& FileName, TLyricLayout& Layout,
                       std::optional<TLyricEncoding> Encoding = std::nullopt);

// Line making on its own, for texts that are no song: the lyric-event or text-event
// rules above over Texts in order (all of one track), then the long-line rule.
std::vector<std::string> LyricLinesOf(const std::vector<std::string>& Texts, uint8_t Kind,
                                      TLyricEncoding Encoding = TLyricEncoding::Utf8);

// 1 when the file has any lyric event, else 2 when it has any text event, else 99;
// and whether it carries the chord cue point. (A whole scan; prefer ScanLyricLayout.)
TLyricSourceScan DetectLyricSource(const std::string& FileName);
// The first chord's name as in TLyricLayout. (A whole scan; prefer ScanLyricLayout.)
std::optional<std::string> FindFirstChord(const std::string& FileName);

// The plain text file shown for a song without lyric or text events: the song's path
// with its extension replaced by ".txt", or ".txt" appended when the file name has
// none. Only the file name counts: "/songs/a.mid/b" gives "/songs/a.mid/b.txt".
std::string LyricTextFileName(const std::string& SongFileName);

// The form in which the player hands a syllable on, made comparable: the text up to
// a zero byte, without CR and LF, cut to 255 bytes, without spaces at either end and
// without tabs. Two events the player could capture alike give the same key.
std::string SyllableKey(const std::string& Bytes);

} // namespace vendrel
