/*
 * Maps the melody's notes to pixel bars. LaneRange fixes the keys shown for a whole song; LaneBars
 * picks the notes in view at one moment and places them with LaneX and LaneY. Both clamp
 * transposed keys alike, so bars stay within the range when it was made from the same notes and
 * transpose.
 */
#include "lyrics/PitchLane.h"

#include <algorithm>
#include <iterator>

namespace vendrel {

TPitchRange LaneRange(const std::vector<TTimedNote>& notes, int transpose)
{
    if (notes.empty())
        return TPitchRange{};
    int low = 127, high = 0;
    for (const TTimedNote& n : notes) {
        const int key = std::clamp(n.Key + transpose, 0, 127);
        low = std::min(low, key);
        high = std::max(high, key);
    }
    low -= 1;
    high += 1;
    // Keys 60 to 63 give 59 to 64, a span of 5; of the 7 missing, 3 go below and 4 above: 56 to
    // 68.
    const int missing = MinLaneSemitones - (high - low);
    if (missing > 0) {
        low -= missing / 2;
        high += missing - missing / 2;
    }
    // Moved back inside the keys, keeping the span where it fits.
    if (low < 0) {
        high = std::min(127, high - low);
        low = 0;
    }
    if (high > 127) {
        low = std::max(0, low - (high - 127));
        high = 127;
    }
    return {low, high};
}

double LaneX(const TLaneView& view, double t, double ms)
{
    return view.NowX() + (ms - t) * view.PixelsPerMs();
}

double LaneRowHeight(const TLaneView& view, const TPitchRange& range)
{
    return view.Height / std::max(1, range.Rows());
}

double LaneY(const TLaneView& view, const TPitchRange& range, double key)
{
    const double row = LaneRowHeight(view, range);
    // Half a row up from the row's lower edge: with 13 rows of 10 pixels, the lowest key's centre
    // is 5 above the bottom.
    return view.Top + view.Height - (key - range.Low + 0.5) * row;
}

void LaneBars(const std::vector<TTimedNote>& notes, double t, int transpose, const TLaneView& view,
              const TPitchRange& range, std::vector<TLaneBar>& out)
{
    out.clear();
    if (view.PixelsPerMs() <= 0)
        return;
    const double from = t - view.BehindMs(), to = t + view.AheadMs;
    // Notes ascend by start: the first starting in view, then back over those
    // that started before it and still sound there.
    const auto first = std::lower_bound(notes.begin(), notes.end(), from,
                                        [](const TTimedNote& n, double v) { return n.StartMs < v; });
    auto begin = first;
    // Stops at the first earlier note that has ended, so the ends must ascend like the starts.
    while (begin != notes.begin() && std::prev(begin)->EndMs > from)
        --begin;
    const double row = LaneRowHeight(view, range);
    for (auto i = begin; i != notes.end() && i->StartMs < to; ++i) {
        // Skips a note of no length at the left edge, which lower_bound lets in.
        if (i->EndMs <= from)
            continue;
        const int key = std::clamp(i->Key + transpose, 0, 127);
        const double y = LaneY(view, range, key);
        out.push_back({int(i - notes.begin()), LaneX(view, t, i->StartMs), LaneX(view, t, i->EndMs), y - row / 2,
                       y + row / 2, key});
    }
}

std::vector<TLaneBar> LaneBars(const std::vector<TTimedNote>& notes, double t, int transpose, const TLaneView& view,
                               const TPitchRange& range)
{
    std::vector<TLaneBar> out;
    LaneBars(notes, t, transpose, view, range, out);
    return out;
}

} // namespace vendrel
