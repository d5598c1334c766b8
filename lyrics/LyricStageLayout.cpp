#include "lyrics/LyricStageLayout.h"

#include <algorithm>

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

} // namespace vendrel
