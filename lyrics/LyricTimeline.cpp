/*
 * Answers, for one moment of song time, what the stage shows: the sung syllable and its fill, the
 * lines of the page, the count-in dots, the break bar and the chord. Binary searches over
 * syllables, beats and chords find the moment's neighbours, so those lists have to be ascending.
 * SyllableEndMs decides when a syllable is over; fills, page changes and waits are derived from
 * it. No query keeps state, so a seek needs no preparation.
 */
#include "lyrics/LyricTimeline.h"

#include <algorithm>
#include <utility>

namespace vendrel {

namespace {

bool InRange(const TLyricTimeline& timeline, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < timeline.Syllables.size();
}

// The first syllable that starts after T.
std::size_t NextSyllable(const TLyricTimeline& timeline, double t)
{
    const auto& s = timeline.Syllables;
    return std::upper_bound(s.begin(), s.end(), t, [](double v, const TTimedSyllable& x) { return v < x.StartMs; })
         - s.begin();
}

// Where the wait before syllable Next begins: the latest fill end of the syllables
// before it (of either voice).
double WaitStart(const TLyricTimeline& timeline, std::size_t next)
{
    double from = 0;
    for (std::size_t i = next; i > 0; --i) {
        const TTimedSyllable& s = timeline.Syllables[i - 1];
        // Going backwards the starts never get later, so the search can stop here: with from at
        // 10000, a syllable started at 7900 ends by 9900 at the latest.
        if (s.StartMs + SyllableFillCapMs < from)
            break;   // no earlier syllable can fill later than this
        from = std::max(from, SyllableEndMs(timeline, int(i - 1)));
    }
    return from;
}

// The first count-in beat before syllable Next, waiting from WaitFrom: its index in
// BeatMs, and the index of the first beat at or after the syllable.
std::pair<std::size_t, std::size_t> CountInBeats(const TLyricTimeline& timeline, std::size_t next, double waitFrom)
{
    const TTimedSyllable& s = timeline.Syllables[next];
    const int beats = std::clamp(s.BeatsPerBar, 1, MaxCountInBeats);
    // The beats strictly before the syllable (a syllable on a beat is that beat's
    // "one"), after the wait began.
    const auto& b = timeline.BeatMs;
    const auto last = std::lower_bound(b.begin(), b.end(), s.StartMs);
    // Searching only up to last keeps the distance below from going negative; beats at or before
    // waitFrom are not part of the wait.
    const auto afterWait = std::upper_bound(b.begin(), last, waitFrom);
    // With beats every 500 ms, a syllable at 4000, four beats to the bar and a wait from 0, first
    // is the beat at 2000; a shorter wait can leave fewer beats.
    const auto first = last - std::min<std::ptrdiff_t>(beats, last - afterWait);
    return {std::size_t(first - b.begin()), std::size_t(last - b.begin())};
}

bool HasVisibleText(const std::string& line)
{
    return line.find_first_not_of(" \t") != std::string::npos;
}

} // namespace

double DisplayTimeMs(double songMs, int offsetMs, int tempoPercent)
{
    const double scale = tempoPercent > 0 ? tempoPercent / 100.0 : 1.0;
    // At 50 % tempo a delay of 200 real ms spans 100 ms of song time, so song time 5000 shows as
    // 4900.
    return songMs - offsetMs * scale;
}

int SungSyllable(const TLyricTimeline& timeline, double t)
{
    return static_cast<int>(NextSyllable(timeline, t)) - 1;
}

double SyllableEndMs(const TLyricTimeline& timeline, int index)
{
    if (!InRange(timeline, index))
        return 0;
    const auto& all = timeline.Syllables;
    const double start = all[index].StartMs;
    double end = start + SyllableFillCapMs;
    // The next of its voice; the search ends where the cap does.
    for (std::size_t i = std::size_t(index) + 1; i < all.size() && all[i].StartMs < end; ++i)
        if (all[i].Voice == all[index].Voice) {
            // Only the syllable's own voice cuts its fill short, so another voice singing in
            // between leaves it running.
            end = all[i].StartMs;
            break;
        }
    // A song end of 0, or one not after the start, is ignored, so the end never lies before the
    // start.
    if (timeline.SongEndMs > start)
        end = std::min(end, timeline.SongEndMs);
    return end;
}

double SyllableFill(const TLyricTimeline& timeline, int index, double t)
{
    if (!InRange(timeline, index))
        return 0;
    const double start = timeline.Syllables[index].StartMs;
    const double end = SyllableEndMs(timeline, index);
    if (t < start)
        return 0;
    if (t >= end)
        return 1;
    // Here start <= t < end holds, so the divisor is above zero; a syllable of no duration has
    // already returned 1.
    return (t - start) / (end - start);
}

int PageLine(const TLyricTimeline& timeline, double t)
{
    if (!timeline.Timed())
        return 0;
    const int sung = SungSyllable(timeline, t);
    if (sung < 0)
        return timeline.Syllables.front().Line;
    const TTimedSyllable& s = timeline.Syllables[sung];
    // While a syllable still fills, its line stays on top; after the last syllable there is no
    // next one and its line remains.
    if (InRange(timeline, sung + 1) && t >= SyllableEndMs(timeline, sung)) {
        const TTimedSyllable& next = timeline.Syllables[sung + 1];
        if (next.Line != s.Line)
            return next.Line;
    }
    return s.Line;
}

std::vector<int> PageLines(const TLyricTimeline& timeline, int first, int count)
{
    std::vector<int> lines;
    const int total = static_cast<int>(timeline.Lines.size());
    if (first < 0 || first >= total || count <= 0)
        return lines;
    lines.push_back(first);
    for (int line = first + 1; line < total && static_cast<int>(lines.size()) < count; ++line)
        if (HasVisibleText(timeline.Lines[line]))
            lines.push_back(line);
    return lines;
}

TLineFill LineFill(const TLyricTimeline& timeline, int line, double t)
{
    TLineFill fill;
    const int count = static_cast<int>(timeline.Syllables.size());
    for (int i = 0; i < count; ++i) {
        const TTimedSyllable& s = timeline.Syllables[i];
        if (s.Line != line)
            continue;
        if (t < s.StartMs)
            break;   // later syllables of the line start later still
        const double f = SyllableFill(timeline, i, t);
        if (f >= 1) {
            fill.FilledEnd = std::max(fill.FilledEnd, s.End);
            continue;
        }
        // The gap before this syllable turns sung now: with syllables [0, 3) and [4, 7), half way
        // through the second gives FilledEnd 4 and Fraction 0.5.
        fill.FilledEnd = std::max(fill.FilledEnd, s.Begin);
        fill.PartBegin = s.Begin;
        fill.PartEnd = s.End;
        fill.Fraction = f;
        return fill;
    }
    return fill;
}

int CountInDots(const TLyricTimeline& timeline, double t)
{
    const std::size_t next = NextSyllable(timeline, t);
    if (next >= timeline.Syllables.size())
        return 0;
    const double waitFrom = WaitStart(timeline, next);
    if (timeline.Syllables[next].StartMs - waitFrom <= CountInGapMs)
        return 0;
    const auto [first, last] = CountInBeats(timeline, next, waitFrom);
    const auto& b = timeline.BeatMs;
    if (first == last || t < b[first])
        return 0;
    const auto passed = std::upper_bound(b.begin() + std::ptrdiff_t(first), b.begin() + std::ptrdiff_t(last), t);
    // Beats at 2000, 2500, 3000 and 3500 before a syllable at 4000 give 4 dots at 2000 and 1 from
    // 3500 on.
    return static_cast<int>(b.begin() + std::ptrdiff_t(last) - passed) + 1;
}

TBreakProgress BreakProgress(const TLyricTimeline& timeline, double t)
{
    TBreakProgress progress;
    const std::size_t next = NextSyllable(timeline, t);
    if (next >= timeline.Syllables.size())
        return progress;
    const double waitFrom = WaitStart(timeline, next);
    const double start = timeline.Syllables[next].StartMs;
    if (start - waitFrom <= BreakBarGapMs || t < waitFrom)
        return progress;
    const auto [first, last] = CountInBeats(timeline, next, waitFrom);
    const double dots = first < last ? timeline.BeatMs[first] : start;
    if (t >= dots || dots <= waitFrom)
        return progress;
    progress.Shown = true;
    // A wait from 2000 with its first dot at 18000 gives, at 10000, Fraction 0.5 and 8000 ms
    // remaining.
    progress.Fraction = (t - waitFrom) / (dots - waitFrom);
    progress.RemainingMs = dots - t;
    return progress;
}

const TTimedChord* ChordAt(const TLyricTimeline& timeline, double t)
{
    const auto& c = timeline.Chords;
    if (!timeline.ShowChords || c.empty())
        return nullptr;
    const auto after =
        std::upper_bound(c.begin(), c.end(), t, [](double v, const TTimedChord& x) { return v < x.StartMs; });
    // The pointer leads into timeline.Chords, so it holds only as long as that vector is
    // unchanged.
    return after == c.begin() ? &c.front() : &*(after - 1);
}

} // namespace vendrel
