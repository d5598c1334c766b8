#pragma once
// TLyricTimeline: a song's lyric laid out in song time, for the stage view. It holds
// the view lines, every syllable with its moment (ms of song time, from its tick
// through the song's tempo map), the chords with theirs and the beats a count-in
// needs. It is built once per song (lyrics/LyricTimelineBuilder.h makes it from the
// song and its lyric scan); the queries below are pure functions of it and a
// moment, so the stage view asks them afresh at every frame:
//
//   const double t = DisplayTimeMs(player.SongTimeMs(), OffsetMs, TempoPercent);
//   const int top = PageLine(timeline, t);              // the line sung now (or next)
//   const TLineFill fill = LineFill(timeline, top, t);  // how much of it is sung
//   const int dots = CountInDots(timeline, t);          // 0 or the beats still to wait
//
// Times are song milliseconds at the song's own tempo (100 %), with their fraction:
// the player's song time runs on the same clock, so a changed tempo percent, a pause
// or a seek needs nothing here. Texts are UTF-8. Core code: no Qt; any thread for a
// timeline that is not being changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vendrel {

// A syllable fills from its own start to the next syllable's start, but over no
// more than this much song time (a held last word, a gap before the next verse).
inline constexpr double SyllableFillCapMs = 2000;
// A wait longer than this before the next syllable gets a count-in.
inline constexpr double CountInGapMs = 3000;
// The count-in shows the last beats of one bar, but never more than this many.
inline constexpr int MaxCountInBeats = 8;
// A wait longer than this (an instrumental break) shows how much of it is over.
inline constexpr double BreakBarGapMs = 8000;

struct TTimedSyllable {
    int32_t Tick = 0;         // ticks from the song start
    double StartMs = 0;       // song time where it starts to be sung
    int Line = 0;             // index into TLyricTimeline::Lines
    std::size_t Begin = 0;    // its bytes in that line's text: [Begin, End)
    std::size_t End = 0;
    int BeatsPerBar = 4;      // of the bar it starts in: the length of its count-in
    int Voice = 0;            // 0 the first voice, 1 a second one (its own lines)
};

struct TTimedChord {
    double StartMs = 0;       // song time where it comes into force
    std::string Name;         // "G7", "F#min", "C/E"; may be empty (a chord without a known root)
};

// One note of the sung melody (lyrics/MelodyChannel.h), for the stage's pitch lane.
struct TTimedNote {
    double StartMs = 0;       // song time of its note-on
    double EndMs = 0;         // and of its end (never before StartMs)
    int Key = 60;             // as the song plays it, before the player's transposition
    int Syllable = -1;        // index into Syllables of the syllable sung on it; -1 none (a held vowel)
    bool operator==(const TTimedNote&) const = default;
};

struct TLyricTimeline {
    std::string Title;                      // shown while nothing is sung yet
    std::vector<std::string> Lines;         // the view lines, no line breaks inside
    std::vector<TTimedSyllable> Syllables;  // in song order, StartMs never decreasing
    std::vector<double> BeatMs;             // beat moments, ascending (at least those before long waits)
    std::vector<TTimedChord> Chords;        // ascending StartMs
    bool ShowChords = false;                // the song asks for its chords to be shown
    // The voice of each line (0 first, 1 second: it stands under the first voice's
    // line before it); empty or shorter: the lines left out are the first voice's.
    std::vector<int> LineVoices;
    double SongEndMs = 0;                   // where the song ends; 0: not known
    // The sung melody, one note at a time, ascending StartMs; empty when the song
    // has no melody channel.
    std::vector<TTimedNote> Melody;
    int MelodyChannel = -1;                 // its channel 0..15; -1 none

    int LineVoice(int Line) const
    {
        return Line >= 0 && static_cast<std::size_t>(Line) < LineVoices.size() ? LineVoices[Line] : 0;
    }

    // Whether the lyric has times at all (a .txt lyric has lines only).
    bool Timed() const { return !Syllables.empty(); }
};

// --- the display's moment
// The song time the display shows at player song time SongMs: OffsetMs (real ms,
// positive = the display runs later, for audio that is heard late) scaled to song
// time by the tempo percent (a percent of 0 or less: the offset counts as song time).
double DisplayTimeMs(double SongMs, int OffsetMs, int TempoPercent);

// --- syllables
// The syllable sung at T: the last one that started at or before T; -1 before the
// first (and for an untimed lyric).
int SungSyllable(const TLyricTimeline& Timeline, double T);
// Where syllable Index stops filling: the next syllable of its voice's start, capped
// at SyllableFillCapMs after its own start and at the song's end (the last syllable
// fills up before the song stops). Index out of range: 0.
double SyllableEndMs(const TLyricTimeline& Timeline, int Index);
// How much of syllable Index is filled at T: 0 before its start, 1 from its end on,
// linear in between; a syllable of no duration (the next one starts with it) is
// 1 from its start. Index out of range: 0.
double SyllableFill(const TLyricTimeline& Timeline, int Index, double T);

// --- lines
// The line the display shows first at T: the line of the sung syllable; once that
// syllable has filled and the next one lies on another line, that next line (so a
// pause between lines already shows what comes); before the first syllable, the
// first syllable's line. Untimed lyric or no lines: 0.
int PageLine(const TLyricTimeline& Timeline, double T);
// Up to Count lines from First on, skipping lines without a visible character (the
// paragraph gaps of the scan): the lines one page shows. First itself is always in
// unless it is out of range.
std::vector<int> PageLines(const TLyricTimeline& Timeline, int First, int Count);

// How far line Line is sung at T, in bytes of its text: everything before FilledEnd
// is fully sung; the syllable [PartBegin, PartEnd) (empty when none fills now) is
// filled by Fraction (0 <= Fraction < 1). Text between syllables counts as sung once
// the syllable after it starts.
struct TLineFill {
    std::size_t FilledEnd = 0;
    std::size_t PartBegin = 0;
    std::size_t PartEnd = 0;
    double Fraction = 0;
    bool operator==(const TLineFill&) const = default;
};
TLineFill LineFill(const TLyricTimeline& Timeline, int Line, double T);

// --- the count-in
// The dots to show at T before the next syllable: when the next syllable starts more
// than CountInGapMs after the previous one stops filling (or after the song start),
// its last BeatsPerBar (at most MaxCountInBeats) beats before it count down: as many
// dots as beats are still to come plus one, so the last dot goes when singing starts.
// 0 at every other moment, and when the timeline holds no beats there.
int CountInDots(const TLyricTimeline& Timeline, double T);

// --- instrumental breaks
// How far a long wait is over at T: when the next syllable starts more than
// BreakBarGapMs after the last one stopped filling (or after the song start), from
// that moment until the count-in's first dot (or the syllable, without beats),
// Shown with Fraction 0..1 of that time gone and the ms still to wait for the dots.
struct TBreakProgress {
    bool Shown = false;
    double Fraction = 0;
    double RemainingMs = 0;
};
TBreakProgress BreakProgress(const TLyricTimeline& Timeline, double T);

// --- chords
// The chord in force at T: the last chord that started at or before T; before the
// first chord, the first one (the lyric window shows it before playback too).
// nullptr when the song shows no chords or has none.
const TTimedChord* ChordAt(const TLyricTimeline& Timeline, double T);

} // namespace vendrel
