/*
 * Trims, upper-cases and parses byte strings, and checks whether a regular file exists. The text
 * helpers pass their input through ToShort before anything else, so bytes after the 255th cannot
 * affect a result. Characters are compared by byte value instead of through the C library's
 * locale-dependent classification. The functions share no state and may be called in any order.
 */
#include "common/ShortStrings.h"

#include <sys/stat.h>

#include <cstdint>

namespace vendrel {

std::string ToShort(const std::string& S)
{
    return S.size() > ShortStringMax ? S.substr(0, ShortStringMax) : S;
}

std::string TrimLeadingSpaces(const std::string& S)
{
    std::string s = ToShort(S);
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

void TrimTrailingSpaces(std::string& S)
{
    // The cut comes before the trim, so 255 spaces followed by a word end up as an empty string.
    S = ToShort(S);
    std::size_t i = S.find_last_not_of(' ');
    S.erase(i == std::string::npos ? 0 : i + 1);
}

// Tabs go last, so spaces that a tab shielded from the trim survive: a tab, a space and "a" give "
// a".
std::string TrimSpacesAndTabs(const std::string& S)
{
    std::string s = TrimLeadingSpaces(S);
    TrimTrailingSpaces(s);
    std::string out;
    for (char c : s)
        if (c != '\t')
            out += c;
    return out;
}

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

} // namespace

// Inside the text only spaces are dropped; a tab between two words stays, so " a b\tc " becomes
// "ab\tc".
std::string StripBlanks(const std::string& S, int MaxLength)
{
    std::string s = ToShort(S);
    std::size_t first = 0;
    while (first < s.size() && IsBlank(static_cast<unsigned char>(s[first])))
        ++first;
    std::size_t last = s.size();
    while (last > first && IsBlank(static_cast<unsigned char>(s[last - 1])))
        --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i)
        if (s[i] != ' ')
            out += s[i];
    // Tested before the casts below, which would turn a negative length into a huge one.
    if (MaxLength < 0)
        return std::string();
    if (out.size() > static_cast<std::size_t>(MaxLength))
        out.resize(static_cast<std::size_t>(MaxLength));
    return out;
}

std::string UpperCaseGerman(const std::string& S)
{
    std::string out;
    for (char ch : ToShort(S)) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0xE4: out += char(0xC4); break;   // ä -> Ä (Windows)
        case 0xF6: out += char(0xD6); break;   // ö -> Ö
        case 0xFC: out += char(0xDC); break;   // ü -> Ü
        case 0x84: out += char(0x8E); break;   // ä -> Ä (DOS)
        case 0x94: out += char(0x99); break;   // ö -> Ö
        case 0x81: out += char(0x9A); break;   // ü -> Ü
        case 0xDF:                             // ß (Windows)
        case 0xE1: out += "SS"; break;         // ß (DOS)
        default:
            out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : ch;
        }
    }
    return out;
}

bool ShortFileExists(const std::string& Name)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as one.
    return !Name.empty() && ::stat(Name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string IntToShort(long long N) { return std::to_string(N); }

namespace {

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

int ParseLeadingInt(const std::string& S)
{
    const std::string s = ToShort(S);
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        // Needs the character after the "0" as well, so a lone "0" is left to the decimal loop.
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Accumulate in 64 bits and stop before the value leaves the 32-bit range, so
    // "99999999999" reads as its longest in-range leading part.
    const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : INT32_MAX;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        int d = base == 16 ? HexValue(static_cast<unsigned char>(s[i]))
                           : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
        if (d < 0)
            break;
        // Cannot overflow: value is at most 2^31 here, and 16 times that plus 15 fits easily in 64
        // bits.
        int64_t next = value * base + d;
        // "99999999999" stops after nine digits and gives 999999999. "-2147483648" is read whole
        // because the negative limit is one larger, while "2147483648" loses its last digit and
        // gives 214748364.
        if (next > limit)
            break;
        value = next;
    }
    // Negated while still 64 bits wide, so 2147483648 becomes the smallest int without overflow.
    return static_cast<int>(negative ? -value : value);
}

} // namespace vendrel
