#pragma once
// Where the stage view puts one page of lines: the font size and the rows. The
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

#include <cstddef>
#include <functional>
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

} // namespace vendrel
