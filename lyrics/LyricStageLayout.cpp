#include "lyrics/LyricStageLayout.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Not the middle of a UTF-8 sequence.
bool StartsCharacter(const std::string& s, std::size_t i) { return i >= s.size() || (s[i] & 0xC0) != 0x80; }

TStageRow Trimmed(const std::string& text, int line, std::size_t begin, std::size_t end)
{
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return {line, begin, end};
}

// Rows of line Line at font size Px: as many words on each row as fit Limit.
void WrapLine(const std::string& text, int line, double px, double limit, const TTextWidth& widthAtRef,
              double refPx, std::vector<TStageRow>& rows)
{
    const auto width = [&](const TStageRow& r) {
        return widthAtRef(std::string_view(text).substr(r.Begin, r.End - r.Begin)) * px / refPx;
    };
    TStageRow rest = Trimmed(text, line, 0, text.size());
    if (rest.Begin == rest.End) {
        rows.push_back(rest);
        return;
    }
    while (rest.Begin < rest.End) {
        if (width(rest) <= limit) {
            rows.push_back(rest);
            return;
        }
        // The longest head that fits, ending before a blank; else the longest that
        // fits at all, at least one character.
        std::size_t wordCut = 0, charCut = 0;
        for (std::size_t cut = rest.Begin + 1; cut < rest.End; ++cut) {
            if (!StartsCharacter(text, cut))
                continue;
            const TStageRow head = Trimmed(text, line, rest.Begin, cut);
            if (head.End > head.Begin && width(head) > limit)
                break;
            if (IsBlank(text[cut]) && !IsBlank(text[cut - 1]))
                wordCut = cut;
            charCut = cut;
        }
        std::size_t cut = wordCut ? wordCut : charCut;
        if (cut == 0) {   // not even one character fits: take one anyway
            cut = rest.Begin + 1;
            while (!StartsCharacter(text, cut))
                ++cut;
        }
        rows.push_back(Trimmed(text, line, rest.Begin, cut));
        rest = Trimmed(text, line, cut, rest.End);
    }
}

} // namespace

TStageLayout LayoutStage(const std::vector<std::string>& lines, const std::vector<int>& shown,
                         const TStageArea& area, const TTextWidth& widthAtRef, double refPx)
{
    TStageLayout layout;
    std::vector<int> used;
    for (int line : shown)
        if (line >= 0 && static_cast<std::size_t>(line) < lines.size())
            used.push_back(line);
    if (used.empty())
        return layout;

    const double limit = area.Width * area.FitWidth;
    // The size is chosen so the widest line fills the limit exactly; its width at
    // that size may come out a rounding error above it, which must not wrap it.
    const double wrapLimit = limit * (1 + 1e-9);
    double px = area.MaxFontPx;
    if (area.Width <= 0 || area.Height <= 0 || refPx <= 0) {
        px = area.MinFontPx;
    } else {
        double widest = 0;
        for (int line : used) {
            const std::string& text = lines[line];
            const TStageRow r = Trimmed(text, line, 0, text.size());
            widest = std::max(widest, widthAtRef(std::string_view(text).substr(r.Begin, r.End - r.Begin)));
        }
        if (widest > 0)
            px = std::min(px, limit / widest * refPx);
        px = std::min(px, area.Height / (area.RowHeight * used.size()));
    }
    px = std::max(px, area.MinFontPx);

    // Only a line too wide at the minimum size wraps; its rows may then run past
    // the height, as the readable minimum comes first.
    for (int line : used)
        WrapLine(lines[line], line, px, wrapLimit, widthAtRef, refPx, layout.Rows);
    layout.FontPx = px;
    return layout;
}

namespace {

bool Visible(const std::string& line) { return line.find_first_not_of(" \t") != std::string::npos; }

struct TLineTimes {
    double Start = std::numeric_limits<double>::infinity();
    double End = -std::numeric_limits<double>::infinity();
    double LastStart = -std::numeric_limits<double>::infinity();
    bool Sung() const { return End >= Start; }
};

} // namespace

std::vector<TStageEntry> StageEntries(const TLyricTimeline& timeline, int slots)
{
    slots = std::clamp(slots, 1, 8);
    const int lineCount = int(timeline.Lines.size());
    std::vector<TLineTimes> times(timeline.Lines.size());
    for (int i = 0; i < int(timeline.Syllables.size()); ++i) {
        const TTimedSyllable& s = timeline.Syllables[i];
        if (s.Line < 0 || s.Line >= lineCount)
            continue;
        TLineTimes& t = times[s.Line];
        t.Start = std::min(t.Start, s.StartMs);
        t.LastStart = std::max(t.LastStart, s.StartMs);
        t.End = std::max(t.End, SyllableEndMs(timeline, i));
    }

    std::vector<TStageEntry> entries;
    for (int line = 0; line < lineCount; ++line) {
        if (timeline.LineVoice(line) != 0 || !Visible(timeline.Lines[line]))
            continue;
        TStageEntry e;
        e.Line = line;
        if (line + 1 < lineCount && timeline.LineVoice(line + 1) != 0)
            e.Partner = line + 1;
        e.Slot = int(entries.size()) % slots;
        e.Page = int(entries.size()) / slots;
        entries.push_back(e);
    }
    if (!timeline.Timed()) {
        for (TStageEntry& e : entries)
            e.StartMs = e.EndMs = 0;
        return entries;
    }

    // Each entry's singing; the last syllables' starts keep a line that is still to
    // be finished on screen.
    std::vector<double> lastStart(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        TLineTimes t = times[entries[k].Line];
        if (entries[k].Partner >= 0) {
            const TLineTimes& p = times[entries[k].Partner];
            t.Start = std::min(t.Start, p.Start);
            t.End = std::max(t.End, p.End);
            t.LastStart = std::max(t.LastStart, p.LastStart);
        }
        if (t.Sung()) {
            entries[k].StartMs = t.Start;
            entries[k].EndMs = t.End;
            lastStart[k] = t.LastStart;
        } else {
            entries[k].StartMs = entries[k].EndMs = lastStart[k] = std::numeric_limits<double>::quiet_NaN();
        }
    }
    // A line nobody sings passes with the next sung one (after the last: with the last).
    double next = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t k = entries.size(); k-- > 0;) {
        if (std::isnan(entries[k].StartMs)) {
            entries[k].StartMs = entries[k].EndMs = lastStart[k] = next;
        } else {
            next = entries[k].StartMs;
        }
    }
    double previous = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (std::isnan(entries[k].StartMs))
            entries[k].StartMs = entries[k].EndMs = lastStart[k] = previous;
        previous = entries[k].EndMs;
    }

    for (std::size_t k = std::size_t(slots); k < entries.size(); ++k) {
        const std::size_t before = k - std::size_t(slots);
        // At the latest once the one before is sung; earlier for the lead, but the
        // one before keeps at least half of its last syllable's fill on screen.
        const double latest = entries[before].EndMs;
        const double earliest = lastStart[before] + (latest - lastStart[before]) * StageKeepLastShare;
        double show = std::clamp(entries[k].StartMs - StageLeadMs, std::min(earliest, latest), latest);
        show = std::max(show, entries[before].ShowMs);
        entries[k].ShowMs = show;
        entries[before].HideMs = show;
    }
    return entries;
}

std::vector<int> ShownEntries(const std::vector<TStageEntry>& entries, int slots, double t)
{
    slots = std::clamp(slots, 1, 8);
    std::vector<int> shown(std::size_t(slots), -1);
    for (int slot = 0; slot < slots; ++slot) {
        // The entries of a slot show one after another: the last one shown by T.
        int lo = 0, hi = (int(entries.size()) - slot + slots - 1) / slots;   // entries slot + j * slots, j < hi
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (entries[std::size_t(slot + mid * slots)].ShowMs <= t)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0)
            shown[std::size_t(slot)] = slot + (lo - 1) * slots;
    }
    return shown;
}

double StagePageFontPx(const std::vector<std::string>& lines, const std::vector<TStageEntry>& entries, int page,
                       int slots, const TStageArea& area, const TTextWidth& widthAtRef, double refPx)
{
    slots = std::clamp(slots, 1, 8);
    double widest = 0;
    int rows = 0;
    for (const TStageEntry& e : entries) {
        if (e.Page != page)
            continue;
        rows = std::max(rows, e.Partner >= 0 ? 2 : 1);
        for (int line : {e.Line, e.Partner}) {
            if (line < 0 || std::size_t(line) >= lines.size())
                continue;
            const TStageRow r = Trimmed(lines[line], line, 0, lines[line].size());
            widest = std::max(widest, widthAtRef(std::string_view(lines[line]).substr(r.Begin, r.End - r.Begin)));
        }
    }
    if (rows == 0)
        return 0;
    if (area.Width <= 0 || area.Height <= 0 || refPx <= 0)
        return area.MinFontPx;
    double px = area.MaxFontPx;
    if (widest > 0)
        px = std::min(px, area.Width * area.FitWidth / widest * refPx);
    px = std::min(px, area.Height / slots / (area.RowHeight * rows));
    return std::max(px, area.MinFontPx);
}

std::vector<TChordPlace> PlaceChords(const TLyricTimeline& timeline, const std::vector<TStageEntry>& entries)
{
    std::vector<TChordPlace> places(timeline.Chords.size());
    std::size_t k = 0;
    for (std::size_t c = 0; c < timeline.Chords.size(); ++c) {
        const double at = timeline.Chords[c].StartMs;
        while (k + 1 < entries.size() && entries[k + 1].StartMs - ChordEarlyMs <= at)
            ++k;
        if (entries.empty() || at < entries[k].StartMs - ChordEarlyMs || at > entries[k].EndMs)
            continue;
        const TTimedSyllable* over = nullptr;
        for (const TTimedSyllable& s : timeline.Syllables) {
            if (s.Line != entries[k].Line)
                continue;
            if (!over || s.StartMs - ChordEarlyMs <= at)
                over = &s;
            if (s.StartMs - ChordEarlyMs > at)
                break;
        }
        if (!over)
            continue;   // a line only its second voice sings: no first-voice syllable to stand over
        places[c] = {int(k), over->Begin};
    }
    return places;
}

} // namespace vendrel
