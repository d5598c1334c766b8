#pragma once
// Where the stage view puts the lines: which line stands in which slot when, the
// font size of each page of lines, the rows of one line, and the chords over their
// syllables.
//
// Lines stand still: the stage has Slots places, top to bottom, and the song's lines
// (a first voice's line with its second voice's line under it: one entry) take them
// in turn, entry k in slot k % Slots. An entry replaces the one before it in its
// slot once that one is sung, earlier where it must to show StageLeadMs before its
// own first syllable, so the singer reads on while the other slot is sung (the
// classic alternating layout). The entries k .. k+Slots-1 of page k / Slots share one font
// size, fixed before any of them shows; nothing moves or changes size while shown.
//
//   const auto entries = StageEntries(timeline, 2);
//   for (int slot = 0; slot < 2; ++slot)
//       if (const int e = ShownEntries(entries, 2, t)[slot]; e >= 0) draw(entries[e]);
//
// The font size and the rows: the
// longest shown line fits ~90 % of the width, the rows fit the height, the size never
// goes below a readable minimum, and a line still too wide at that minimum is
// wrapped at word boundaries (inside a word only when one word alone is too wide).
//
//   TStageArea area{1920, 900};  area.MinFontPx = 54;  area.MaxFontPx = 300;
//   TStageLayout page = LayoutStage(timeline.Lines, PageLines(timeline, top, 2), area,
//                                   [&](std::string_view s) { return metrics.width(s); }, 100);
//   for (const TStageRow& row : page.Rows) ...  // bytes [Begin, End) of line row.Line
//
// Text widths come from the caller (the window's font at RefPx pixels), so this
// stays free of Qt; widths are taken to grow in proportion to the font size. Texts
// are UTF-8; rows never split a character. Core code; any thread.

#include "lyrics/LyricTimeline.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel {

// The part of the stage the lines may use, in pixels.
struct TStageArea {
    double Width = 0;
    double Height = 0;
    double MinFontPx = 24;        // never smaller (wrap instead)
    double MaxFontPx = 400;       // never larger, however short the lines
    double FitWidth = 0.9;        // the longest line's share of the width
    double RowHeight = 1.25;      // one row's height in font pixels (chord space included)
};

// One row: the bytes [Begin, End) of line Line, without its outer blanks.
struct TStageRow {
    int Line = 0;
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool operator==(const TStageRow&) const = default;
};

struct TStageLayout {
    double FontPx = 0;
    std::vector<TStageRow> Rows;   // in the order of the lines given
};

// Width in pixels of Text set in the stage font at the reference size.
using TTextWidth = std::function<double(std::string_view Text)>;

// The page of Shown (indexes into Lines; indexes out of range are left out) in Area.
// A line of blanks only gives an empty row (it still takes its place). No lines:
// no rows, FontPx 0. A zero or negative width or height gives MinFontPx.
TStageLayout LayoutStage(const std::vector<std::string>& Lines, const std::vector<int>& Shown,
                         const TStageArea& Area, const TTextWidth& WidthAtRef, double RefPx);

// --- the alternating layout
// An entry replaces the one before it in its slot once that one is sung (its last
// syllable has filled), or earlier so that it shows StageLeadMs before its own first
// syllable, but never before the one before has filled StageKeepLastShare of its
// last syllable: very short lines get less lead rather than lose their end.
inline constexpr double StageLeadMs = 1000;
inline constexpr double StageKeepLastShare = 0.5;

struct TStageEntry {
    int Line = 0;              // the first voice's line
    int Partner = -1;          // the second voice's line shown under it; -1: none
    int Slot = 0;              // 0 .. Slots-1, from the top
    int Page = 0;              // entry index / Slots: the entries sharing one font size
    double StartMs = 0;        // its first syllable starts (no syllables: the next entry's start)
    double EndMs = 0;          // its last syllable has filled
    double ShowMs = -std::numeric_limits<double>::infinity();   // shown from here
    double HideMs = std::numeric_limits<double>::infinity();    // until here
    bool operator==(const TStageEntry&) const = default;
};

// The entries of a timed lyric in the order sung: every first-voice line with a
// visible character (the paragraph gaps of the scan take no slot), each with the
// second voice's line right after it. Slots is clamped to 1..8. An untimed lyric
// gives its lines with every time 0 and nothing hidden.
std::vector<TStageEntry> StageEntries(const TLyricTimeline& Timeline, int Slots);

// For each of Slots slots, the entry shown there at T; -1 for an empty slot.
std::vector<int> ShownEntries(const std::vector<TStageEntry>& Entries, int Slots, double T);

// The font size of page Page: the widest line of its entries (both voices) fits the
// area's FitWidth, and its rows (two where an entry of the page has a second voice)
// fit one slot, Area.Height / Slots; within MinFontPx .. MaxFontPx. No entries on
// that page: 0.
double StagePageFontPx(const std::vector<std::string>& Lines, const std::vector<TStageEntry>& Entries, int Page,
                       int Slots, const TStageArea& Area, const TTextWidth& WidthAtRef, double RefPx);

// --- chords over their syllables
// A chord that comes this little before a line's first syllable (or any syllable)
// belongs to it.
inline constexpr double ChordEarlyMs = 250;

struct TChordPlace {
    int Entry = -1;            // the entry it is drawn over; -1: sounds between lines
    std::size_t Offset = 0;    // the byte in the entry's first-voice line it stands over
    bool operator==(const TChordPlace&) const = default;
};

// Where each of Timeline.Chords is drawn: over the syllable sounding at its moment
// (the last syllable of the entry's first-voice line that starts at or before it,
// ChordEarlyMs counted; before the first one, that first one), for a chord from
// ChordEarlyMs before an entry's first syllable until its last has filled; a chord
// of the time between lines stands over none.
std::vector<TChordPlace> PlaceChords(const TLyricTimeline& Timeline, const std::vector<TStageEntry>& Entries);

} // namespace vendrel
