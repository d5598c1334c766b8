#pragma once
// Builds a song's lyric timeline (lyrics/LyricTimeline.h) once per song: the places
// of the syllables in the view lines come from the lyric scan, their moments from
// the song's tempo map. Times run on the player's own song clock (TMidiPosition over
// the first track: the tempo's exact microseconds per quarter note, the same rules for odd files), with the
// fraction of a millisecond kept, so a syllable starts on screen exactly when the
// player's song time reaches its tick.
//
//   TLyricTimelineSource source = TimelineSourceOf(lyricWindow.Layout());   // the lyric scan
//   source.Title = "song.kar";
//   TLyricTimeline timeline = BuildLyricTimeline(song, std::move(source));
//
// The chords come from the song's chord events (every track), named as the lyric
// window names them with a slash chord's bass ("C/E"); the count-in beats from its
// time signatures; the song's end from its last event. Window thread,
// with the song open and not changing; it reads the song, never the player.

#include "lyrics/LyricTimeline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendrel {

class TMidiData;
struct TLyricLayout;

// Where the lyric scan placed one syllable.
struct TSyllablePlace {
    int32_t Tick = 0;          // ticks from the song start
    int Line = 0;              // index into the view lines
    std::size_t Begin = 0;     // its bytes in that line: [Begin, End)
    std::size_t End = 0;
    int Voice = 0;             // 0 the first voice, 1 a second one
};

struct TLyricTimelineSource {
    std::string Title;                     // UTF-8
    std::vector<std::string> Lines;        // UTF-8 view lines
    std::vector<TSyllablePlace> Syllables; // any order; ties keep their order
    bool ShowChords = false;               // the song's chord cue
    std::vector<int> LineVoices;           // the voice of each line (empty: all the first)
};

// The lines, syllable places and chord cue of a lyric scan (lyrics/LyricScan.h): each
// syllable shown in a line, at its first shown piece; syllables shown nowhere are
// left out. Title stays empty.
TLyricTimelineSource TimelineSourceOf(const vendrel::TLyricLayout& Layout);

// The timeline of Song (active, or with no tracks: every time is then 0 and there
// are no chords). Syllables come out in tick order; a syllable whose line is out of
// range or whose bytes leave its line is dropped.
vendrel::TLyricTimeline BuildLyricTimeline(TMidiData& Song, TLyricTimelineSource Source);

// Song times (ms from the song start, fraction kept) of Ticks, in the order given.
// A negative tick counts as 0.
std::vector<double> SongTimesMs(TMidiData& Song, const std::vector<int32_t>& Ticks);

} // namespace vendrel
