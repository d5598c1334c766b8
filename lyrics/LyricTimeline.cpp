/*
 * Answers what the stage view shows at a moment by searching the timeline's time-ordered vectors,
 * keeping no state between calls. A binary search for the next syllable to start underlies the
 * sung syllable, the page line and the count-in. The end of a syllable's fill is worked out in one
 * place, so page turns, partial fills and count-in waits agree on it. The searches need ascending
 * times; unsorted syllables, beats or chords would give wrong answers.
 */
#include "lyrics/LyricTimeline.h"

#include <algorithm>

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

bool HasVisibleText(const std::string& line)
{
    return line.find_first_not_of(" \t") != std::string::npos;
}

} // namespace

double DisplayTimeMs(double songMs, int offsetMs, int tempoPercent)
{
    const double scale = tempoPercent > 0 ? tempoPercent / 100.0 : 1.0;
    // At 150 percent, an offset of 200 real ms takes 300 ms off the song time.
    return songMs - offsetMs * scale;
}

int SungSyllable(const TLyricTimeline& timeline, double t)
{
    // Of several syllables starting together, this gives the last; with none started, 0 - 1 gives
    // -1.
    return static_cast<int>(NextSyllable(timeline, t)) - 1;
}

double SyllableEndMs(const TLyricTimeline& timeline, int index)
{
    if (!InRange(timeline, index))
        return 0;
    const double start = timeline.Syllables[index].StartMs;
    double end = start + SyllableFillCapMs;
    if (InRange(timeline, index + 1))
        end = std::min(end, timeline.Syllables[index + 1].StartMs);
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
    // Tested before the division: when start equals end, one of the two returns is always taken,
    // so nothing divides by zero.
    if (t >= end)
        return 1;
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
    // The last syllable has no successor, so its line stays up after it has filled.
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
        // Raising the end to this syllable's start counts the blanks before it as sung; the
        // maximum keeps the fill from moving back.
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
    const TTimedSyllable& s = timeline.Syllables[next];
    // Before the first syllable the wait runs from song time 0.
    const double waitFrom = next > 0 ? SyllableEndMs(timeline, static_cast<int>(next) - 1) : 0.0;
    if (s.StartMs - waitFrom <= CountInGapMs)
        return 0;
    const int beats = std::clamp(s.BeatsPerBar, 1, MaxCountInBeats);
    // The beats strictly before the syllable (a syllable on a beat is that beat's
    // "one"), after the wait began.
    const auto& b = timeline.BeatMs;
    const auto last = std::lower_bound(b.begin(), b.end(), s.StartMs);
    // Searching only up to last keeps the distance between them from going negative.
    const auto afterWait = std::upper_bound(b.begin(), last, waitFrom);
    const auto first = last - std::min<std::ptrdiff_t>(beats, last - afterWait);
    if (first == last || t < *first)
        return 0;
    const auto passed = std::upper_bound(first, last, t);
    // With beats every 500 ms from 0, four to the bar and a first syllable at 4000, first is the
    // beat at 2000: t = 2000 leaves three beats, so 4 dots, and t = 3500 leaves none, so 1.
    return static_cast<int>(last - passed) + 1;
}

const TTimedChord* ChordAt(const TLyricTimeline& timeline, double t)
{
    const auto& c = timeline.Chords;
    if (!timeline.ShowChords || c.empty())
        return nullptr;
    const auto after =
        std::upper_bound(c.begin(), c.end(), t, [](double v, const TTimedChord& x) { return v < x.StartMs; });
    // The pointer leads into the timeline's own vector and holds only while Chords is unchanged.
    return after == c.begin() ? &c.front() : &*(after - 1);
}

} // namespace vendrel
