// The stage view's page layout with a font of known widths: the size that fits the
// longest shown line, the limits, and the rows of a line too wide at the minimum.

#include "lyrics/LyricStageLayout.h"
#include "lyrics/LyricStageSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;

namespace {

// Every character (not byte) 10 pixels wide at the reference size of 100 pixels.
double TenPerCharacter(std::string_view s)
{
    double w = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            w += 10;
    return w;
}

TStageArea Area(double width, double height, double minPx = 24, double maxPx = 400)
{
    TStageArea a;
    a.Width = width;
    a.Height = height;
    a.MinFontPx = minPx;
    a.MaxFontPx = maxPx;
    return a;
}

std::vector<std::string> RowTexts(const std::vector<std::string>& lines, const TStageLayout& layout)
{
    std::vector<std::string> texts;
    for (const TStageRow& r : layout.Rows)
        texts.push_back(lines[r.Line].substr(r.Begin, r.End - r.Begin));
    return texts;
}

} // namespace

TEST(LyricStageLayout, TheLongestShownLineFillsNinetyPercentWithinTheLimits)
{
    const std::vector<std::string> lines = {std::string(30, 'a'), std::string(20, 'b'), std::string(10, 'c'),
                                            "  " + std::string(10, 'd') + "   "};
    struct Case {
        std::vector<int> Shown;
        TStageArea Area;
        double FontPx;
    } cases[] = {
        {{0, 1}, Area(1000, 1000), 300},      // 30 characters: 900 px at 300 px
        {{1, 2}, Area(1000, 1000), 400},      // 20 characters would allow 450: the height allows 400
        {{2}, Area(1000, 1000, 24, 350), 350}, // the largest size
        {{3}, Area(1000, 1000, 24, 1000), 800}, // outer blanks take no room; one row of 1.25 in 1000
        {{0, 1, 2, 3}, Area(1000, 400), 80},  // four rows of 1.25 in 400
        {{0}, Area(1000, 1000, 500), 500},    // never below the minimum (then it wraps)
        {{0}, Area(0, 1000, 30), 30},         // no room at all: the minimum
    };
    for (const Case& c : cases) {
        const TStageLayout layout = LayoutStage(lines, c.Shown, c.Area, TenPerCharacter, 100);
        EXPECT_DOUBLE_EQ(layout.FontPx, c.FontPx) << "first shown line " << c.Shown.front();
    }

    const TStageLayout page = LayoutStage(lines, {3, 7, -1}, Area(1000, 1000), TenPerCharacter, 100);
    EXPECT_EQ(page.Rows, (std::vector<TStageRow>{{3, 2, 12}})) << "lines out of range are left out, blanks trimmed";
    EXPECT_TRUE(LayoutStage(lines, {}, Area(1000, 1000), TenPerCharacter, 100).Rows.empty());
}

TEST(LyricStageLayout, ALineTooWideAtTheMinimumWrapsAtWordsAndNeverInsideACharacter)
{
    struct Case {
        std::string Line;
        double MinPx;
        std::vector<std::string> Rows;
    } cases[] = {
        // At 200 px a character is 20 px: 45 fit in 900.
        {"Twinkle twinkle little star how I wonder what you are up above the world so high", 200,
         {"Twinkle twinkle little star how I wonder what", "you are up above the world so high"}},
        // A word longer than a row is cut where the row is full.
        {std::string(60, 'x'), 200, {std::string(45, 'x'), std::string(15, 'x')}},
        // Two-byte characters are cut between characters, not bytes.
        {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 2000,
         {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "\xC3\xA4\xC3\xA4"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = {c.Line};
        const TStageLayout layout = LayoutStage(lines, {0}, Area(1000, 10000, c.MinPx, 5000), TenPerCharacter, 100);
        EXPECT_EQ(RowTexts(lines, layout), c.Rows) << c.Line;
        EXPECT_DOUBLE_EQ(layout.FontPx, c.MinPx) << c.Line;
    }

    // Blanks only: one empty row, kept in its place.
    const std::vector<std::string> blanks = {"   ", "ab"};
    const TStageLayout page = LayoutStage(blanks, {0, 1}, Area(1000, 10000), TenPerCharacter, 100);
    EXPECT_EQ(RowTexts(blanks, page), (std::vector<std::string>{"", "ab"}));
}

TEST(LyricStageSettings, ValuesComeBackIntoTheirRanges)
{
    TLyricStageSettings s;
    s.Lines = 9;
    s.OffsetMs = -5000;
    s.Screen = -3;
    s.Sung = 0xFF123456;
    const TLyricStageSettings n = Normalised(s);
    EXPECT_EQ(n.Lines, StageMaxLines);
    EXPECT_EQ(n.OffsetMs, StageMinOffsetMs);
    EXPECT_EQ(n.Screen, 0);
    EXPECT_EQ(n.Sung, 0x123456u);
    s.Lines = 1;
    EXPECT_EQ(Normalised(s).Lines, StageMinLines);
    EXPECT_EQ(Normalised(TLyricStageSettings{}), TLyricStageSettings{});

    struct Case {
        int From, Steps, To;
    } cases[] = {{0, 1, 10}, {0, -1, -10}, {1995, 1, 2000}, {-2000, -1, -2000}, {0, 1000000000, 2000}};
    for (const Case& c : cases)
        EXPECT_EQ(StepOffset(c.From, c.Steps), c.To) << c.From << " by " << c.Steps;
}

TEST(LyricStageLayout, TheLineThatSetsTheSizeIsNeverWrappedByRounding)
{
    // Widths that do not divide evenly: the fitted size times the widest width
    // comes out a hair above the limit for some of them.
    const auto odd = [](std::string_view s) { return 13.37 * double(s.size()); };
    int wrapped = 0;
    for (double width : {1920.0, 1366.0, 1280.0, 1000.3}) {
        for (std::size_t n = 1; n <= 80; ++n) {
            const std::vector<std::string> lines = {std::string(n, 'w') + " " + std::string(n, 'v'), "short"};
            const TStageLayout layout = LayoutStage(lines, {0, 1}, Area(width, 100000, 1, 100000), odd, 100);
            if (layout.Rows.size() != 2)
                ++wrapped;
        }
    }
    EXPECT_EQ(wrapped, 0) << "pages whose widest line wrapped although its size was chosen to fit it";
}
