#pragma once
// The stage's pitch lane as a pure layout: the melody's notes (TLyricTimeline::Melody)
// as horizontal bars on a pitch axis that scroll right to left past a "now" line,
// where the note being sung is. Time runs along x (the same display moment as the
// lines' fill, so the lane and the fill never disagree), pitch up y, one row per
// semitone over the song's range.
//
//   TLaneView view{0, 0, 1920, 300};
//   const TPitchRange range = LaneRange(timeline.Melody, transpose);   // once per song and key
//   for (const TLaneBar& b : LaneBars(timeline.Melody, t, transpose, view, range)) draw(b);
//   const double y = LaneY(view, range, 60.5);                        // a sung pitch, fractional key
//
// Keys are MIDI keys (60 middle C); a fractional key is a pitch between them.
// Pixels are the caller's. Core code: no Qt; any thread.

#include "lyrics/LyricTimeline.h"

#include <vector>

namespace vendrel {

// The lane spans at least this many semitones, so a song of few notes is not stretched.
inline constexpr int MinLaneSemitones = 12;

// Where the lane is drawn and how much time it shows.
struct TLaneView {
    double Left = 0, Top = 0, Width = 0, Height = 0;   // pixels
    double NowShare = 0.25;    // the now line's place, of the width from the left
    double AheadMs = 3000;     // song time shown right of the now line
    // Song time shown left of it: as much per pixel as ahead.
    double BehindMs() const { return NowShare < 1 ? AheadMs * NowShare / (1 - NowShare) : 0; }
    double NowX() const { return Left + Width * NowShare; }
    double PixelsPerMs() const { return AheadMs > 0 ? Width * (1 - NowShare) / AheadMs : 0; }
};

// The keys shown, bottom to top, both inclusive.
struct TPitchRange {
    int Low = 54;
    int High = 66;
    int Rows() const { return High - Low + 1; }
    bool operator==(const TPitchRange&) const = default;
};

// The song's notes moved by Transpose, one semitone spare above and below, widened
// evenly to MinLaneSemitones, inside 0..127. No notes: an octave around middle C's
// F sharp (54..66).
TPitchRange LaneRange(const std::vector<TTimedNote>& Notes, int Transpose);

// The x of song moment Ms when the display moment is T.
double LaneX(const TLaneView& View, double T, double Ms);
// The y of the centre of (fractional) Key's row; keys outside the range lie beyond
// the lane's edges.
double LaneY(const TLaneView& View, const TPitchRange& Range, double Key);
// One row's height.
double LaneRowHeight(const TLaneView& View, const TPitchRange& Range);

struct TLaneBar {
    int Note = 0;              // index into the notes
    double Left = 0, Right = 0, Top = 0, Bottom = 0;   // pixels, not cut to the view
    int Key = 60;              // transposed
    bool operator==(const TLaneBar&) const = default;
};
// The bars of the notes that lie in the view at T (some part of them strictly between
// its left and right edge), in note order; Out is filled (its storage kept, so a frame
// allocates nothing once it has grown).
void LaneBars(const std::vector<TTimedNote>& Notes, double T, int Transpose, const TLaneView& View,
              const TPitchRange& Range, std::vector<TLaneBar>& Out);
std::vector<TLaneBar> LaneBars(const std::vector<TTimedNote>& Notes, double T, int Transpose,
                               const TLaneView& View, const TPitchRange& Range);

} // namespace vendrel
