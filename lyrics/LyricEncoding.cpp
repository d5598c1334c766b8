#include "lyrics/LyricEncoding.h"

namespace vendrel {

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points, as
// the system's own conversion does.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t FromCp1252(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? Cp1252High[b - 0x80] : char32_t(b);
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are
// not one.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t n;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2; cp = b0 & 0x1F; min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3; cp = b0 & 0x0F; min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4; cp = b0 & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - i < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {   // Windows-1252 gives nothing beyond the BMP
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

TLyricEncoding LyricEncodingOf(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? TLyricEncoding::Utf8 : TLyricEncoding::Windows1252;
}

TLyricEncoding LyricEncodingOf(const std::vector<std::string>& texts)
{
    // Texts are checked one by one: a sequence never spans two lines.
    for (const std::string& t : texts)
        if (!IsValidUtf8(t))
            return TLyricEncoding::Windows1252;
    return TLyricEncoding::Utf8;
}

std::string DecodeLyric(std::string_view bytes, TLyricEncoding encoding)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = encoding == TLyricEncoding::Utf8 ? Utf8SequenceAt(bytes, i) : 0;
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            AppendUtf8(out, FromCp1252(static_cast<unsigned char>(bytes[i])));
            ++i;
        }
    }
    return out;
}

std::string DecodeLyric(std::string_view bytes)
{
    return DecodeLyric(bytes, LyricEncodingOf(bytes));
}

} // namespace vendrel
