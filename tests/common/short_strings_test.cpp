/*
 * Holds the string helpers to fixed inputs and results: trimming, blank removal, upper-casing,
 * number parsing and a file check. TrimTrailingSpaces edits its argument in place, while the other
 * text helpers return their result. Each test stands alone, with no shared state.
 */
#include "common/ShortStrings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace vendrel;

namespace {

TEST(ShortStrings, TrimmingTable)
{
    struct Case {
        std::string in, leading, spacesAndTabs;
    } cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"  a b  ", "a b  ", "a b"},
        {"\t a\tb \t", "\t a\tb \t", " ab "},   // spaces at the ends sit behind tabs, so they stay
        {" \tx", "\tx", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrimLeadingSpaces(c.in), c.leading) << '"' << c.in << '"';
        EXPECT_EQ(TrimSpacesAndTabs(c.in), c.spacesAndTabs) << '"' << c.in << '"';
    }
    // Trimming stops at the tab: the two last spaces go, while the space before the tab stays.
    std::string s = "ab \t  ";
    TrimTrailingSpaces(s);
    EXPECT_EQ(s, "ab \t");
}

TEST(ShortStrings, LongInputIsCutTo255First)
{
    std::string longText(300, 'x');
    EXPECT_EQ(TrimLeadingSpaces(longText).size(), 255u);
    // A space at byte 256 is gone before trimming, so the cut text has no trailing space.
    std::string s(254, 'y');
    // The text is now 257 bytes. The cut keeps the letters and one space, which the trim removes;
    // uncut, the z would shield both spaces.
    s += "  z";
    TrimTrailingSpaces(s);
    EXPECT_EQ(s, std::string(254, 'y'));
}

TEST(ShortStrings, StripBlanks)
{
    EXPECT_EQ(StripBlanks("\r\n  C:\\My Songs\\a b.mid \t\r\n", 255), "C:\\MySongs\\ab.mid");
    // The limit counts kept characters: three raw ones would give only "1".
    EXPECT_EQ(StripBlanks(" 1 2 3 4 ", 3), "123");
    EXPECT_EQ(StripBlanks("a\tb", 10), "a\tb");   // inner tabs stay, only spaces go
    EXPECT_EQ(StripBlanks("abc", 0), "");
}

TEST(ShortStrings, UpperCaseGerman)
{
    EXPECT_EQ(UpperCaseGerman("abz09"), "ABZ09");
    EXPECT_EQ(UpperCaseGerman("\xE4\xF6\xFC"), "\xC4\xD6\xDC");
    EXPECT_EQ(UpperCaseGerman("\x84\x94\x81"), "\x8E\x99\x9A");
    // The literal is split because a hex escape swallows following hex digits, and e is one.
    EXPECT_EQ(UpperCaseGerman("Stra\xDF" "e"), "STRASSE");
    EXPECT_EQ(UpperCaseGerman("gro\xE1"), "GROSS");
    EXPECT_EQ(UpperCaseGerman("\xE9"), "\xE9");
}

TEST(ShortStrings, ParseLeadingInt)
{
    // Text without a leading number gives 0. Digits are taken while the value fits an int: eleven
    // nines give nine of them, as ten would exceed 2147483647.
    struct Case {
        std::string in;
        int value;
    } cases[] = {
        {"140", 140}, {"  42", 42}, {"-7", -7}, {"+5", 5}, {"12abc", 12}, {"x", 0}, {"", 0},
        {"99 ", 99}, {"$1F", 31}, {"0x10", 16}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}, {"99999999999", 999999999}, {"1.5", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLeadingInt(c.in), c.value) << '"' << c.in << '"';
}

TEST(ShortStrings, FileExistsAndIntToShort)
{
    auto dir = std::filesystem::temp_directory_path();
    EXPECT_FALSE(ShortFileExists(dir.string()));          // a folder is no file
    EXPECT_FALSE(ShortFileExists(""));
    EXPECT_FALSE(ShortFileExists((dir / "vendrel-no-such-file").string()));
    auto file = dir / "vendrel-short-strings-test.txt";
    std::FILE* f = std::fopen(file.c_str(), "w");
    // ASSERT ends the test here, since fclose must not be given a null pointer.
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(ShortFileExists(file.string()));
    std::filesystem::remove(file);
    EXPECT_EQ(IntToShort(-120), "-120");
    EXPECT_EQ(IntToShort(0), "0");
}

} // namespace
