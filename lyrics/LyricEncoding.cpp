/*
 * Turns lyric bytes of a known or guessed encoding into UTF-8. One constant table gives each
 * encoding its name, script and iconv converter; the name lookups, the menu list and the decoder
 * all read it. Detection tries a byte-order mark, then UTF-8 validity, then uchardet, whose answer
 * is mapped to a table encoding or given up for Windows-1252. Decoding splits three ways: UTF-16
 * by hand, encodings with a converter through iconv, and UTF-8 and Windows-1252 in a byte loop.
 * Converter and detector handles live for one call, so calls share nothing but constants.
 */
#include "lyrics/LyricEncoding.h"

#include <uchardet/uchardet.h>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <type_traits>

namespace vendrel {

namespace {

// A null Converter has to be matched by code in DecodeLyric: UTF-16 has its own branch, and the
// byte loop there knows only UTF-8 and Windows-1252.
struct TEncodingInfo {
    TLyricEncoding Encoding;
    const char* Name;       // ours, lower case
    const char* Converter;  // iconv's name; nullptr: decoded here
    const char* Script;     // what a reader knows it by
};

// Row order is the order LyricEncodings returns and differs from the enum's, so rows are found by
// search, not by index. Windows-1252 must stay second, because InfoOf falls back on that position.
constexpr TEncodingInfo Encodings[] = {
    {TLyricEncoding::Utf8, "utf-8", nullptr, "Unicode"},
    {TLyricEncoding::Windows1252, "windows-1252", nullptr, "Western"},
    {TLyricEncoding::Windows1250, "windows-1250", "CP1250", "Central European"},
    {TLyricEncoding::Windows1251, "windows-1251", "CP1251", "Cyrillic"},
    {TLyricEncoding::Koi8R, "koi8-r", "KOI8-R", "Russian"},
    {TLyricEncoding::Windows1253, "windows-1253", "CP1253", "Greek"},
    {TLyricEncoding::Windows1254, "windows-1254", "CP1254", "Turkish"},
    {TLyricEncoding::Windows1257, "windows-1257", "CP1257", "Baltic"},
    {TLyricEncoding::Windows1255, "windows-1255", "CP1255", "Hebrew"},
    {TLyricEncoding::Windows1256, "windows-1256", "CP1256", "Arabic"},
    {TLyricEncoding::Windows874, "windows-874", "CP874", "Thai"},
    {TLyricEncoding::ShiftJis, "shift_jis", "CP932", "Japanese"},
    {TLyricEncoding::EucJp, "euc-jp", "EUC-JP", "Japanese"},
    {TLyricEncoding::Gb18030, "gb18030", "GB18030", "Simplified Chinese"},
    {TLyricEncoding::Big5, "big5", "BIG5", "Traditional Chinese"},
    {TLyricEncoding::EucKr, "euc-kr", "CP949", "Korean"},
    {TLyricEncoding::Utf16, "utf-16", nullptr, "Unicode"},
};

const TEncodingInfo& InfoOf(TLyricEncoding encoding)
{
    for (const TEncodingInfo& i : Encodings)
        if (i.Encoding == encoding)
            return i;
    // Reached only by a value with no row, such as a new enumerator not yet added to the table; it
    // is then named and treated as Windows-1252.
    return Encodings[1];
}

// What uchardet names, as one of ours. Close relatives are taken as the Windows
// code page that contains them; anything else counts as unsure.
std::optional<TLyricEncoding> FromDetector(std::string_view name)
{
    struct Alias {
        const char* Detected;
        TLyricEncoding Encoding;
    };
    // The comparison is exact, case included. A detector name spelled differently finds no row,
    // and DetectLyricEncoding then settles on Windows-1252.
    static constexpr Alias Aliases[] = {
        {"ISO-8859-1", TLyricEncoding::Windows1252}, {"ISO-8859-15", TLyricEncoding::Windows1252},
        {"WINDOWS-1252", TLyricEncoding::Windows1252}, {"WINDOWS-1250", TLyricEncoding::Windows1250},
        {"ISO-8859-2", TLyricEncoding::Windows1250}, {"WINDOWS-1251", TLyricEncoding::Windows1251},
        {"KOI8-R", TLyricEncoding::Koi8R}, {"WINDOWS-1253", TLyricEncoding::Windows1253},
        {"ISO-8859-7", TLyricEncoding::Windows1253}, {"WINDOWS-1254", TLyricEncoding::Windows1254},
        {"ISO-8859-9", TLyricEncoding::Windows1254}, {"WINDOWS-1257", TLyricEncoding::Windows1257},
        {"ISO-8859-13", TLyricEncoding::Windows1257}, {"TIS-620", TLyricEncoding::Windows874},
        {"WINDOWS-874", TLyricEncoding::Windows874}, {"ISO-8859-11", TLyricEncoding::Windows874},
        {"SHIFT_JIS", TLyricEncoding::ShiftJis}, {"EUC-JP", TLyricEncoding::EucJp},
        {"GB18030", TLyricEncoding::Gb18030}, {"GB2312", TLyricEncoding::Gb18030},
        {"GBK", TLyricEncoding::Gb18030}, {"BIG5", TLyricEncoding::Big5},
        {"EUC-KR", TLyricEncoding::EucKr}, {"UHC", TLyricEncoding::EucKr},
        {"WINDOWS-1255", TLyricEncoding::Windows1255}, {"ISO-8859-8", TLyricEncoding::Windows1255},
        {"WINDOWS-1256", TLyricEncoding::Windows1256}, {"ISO-8859-6", TLyricEncoding::Windows1256},
        {"UTF-8", TLyricEncoding::Utf8},
    };
    for (const Alias& a : Aliases)
        if (name == a.Detected)
            return a.Encoding;
    return std::nullopt;
}

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points, as
// the system's own conversion does.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80..0x9F need the table: 0x80 takes entry 0, U+20AC, while 0xE9 is already its own code
// point, U+00E9.
char32_t FromCp1252(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? Cp1252High[b - 0x80] : char32_t(b);
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are
// not one.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The caller must keep i below s.size(); this read is not checked, and the subtraction further
    // down relies on it too.
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t n;
    char32_t cp;
    // The smallest code point that needs this many bytes. E0 80 80 would decode to 0, below 0x800,
    // and is refused as overlong.
    char32_t min;
    // C0 and C1 are left out because they could only start overlong forms; leads above F4 would go
    // past U+10FFFF.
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
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 << 6 | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Handles code points below 0x10000 only; larger ones must go through AppendCodePoint. U+20AC
// becomes E2 82 AC.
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


// Adds the four-byte form that UTF-16 surrogate pairs need. Lone surrogates must be replaced
// before the call, since nothing here rejects them and the output would not be valid UTF-8.
void AppendCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x10000) {
        AppendUtf8(out, cp);
        return;
    }
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
}

constexpr char32_t Replacement = 0xFFFD;

std::string DecodeUtf16(std::string_view bytes)
{
    bool big = false;
    TLyricEncoding bom;
    // Testing for exactly 2 leaves a UTF-8 mark, which is 3 long, in place. Without a UTF-16 mark
    // the units are read little-endian.
    if (ByteOrderMark(bytes, &bom) == 2) {
        big = static_cast<unsigned char>(bytes[0]) == 0xFE;
        bytes.remove_prefix(2);
    }
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) {
        const unsigned a = static_cast<unsigned char>(bytes[i]);
        const unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        return char32_t(big ? (a << 8 | b) : (b << 8 | a));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // The low half must be complete, so i + 3 has to be inside the text; a high surrogate at
        // the very end falls through to the replacement.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step of 2
                // with the loop's own skips both units.
                AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate uses up only its own two bytes, so the unit after it is still read
        // as a character.
        AppendCodePoint(out, (u >= 0xD800 && u <= 0xDFFF) ? Replacement : u);
    }
    if (i < bytes.size())   // half a unit at the end
        AppendCodePoint(out, Replacement);
    return out;
}

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Through iconv; a byte sequence that is no character becomes U+FFFD and the
// conversion goes on after its first byte.
std::string DecodeWithIconv(std::string_view bytes, const char* converter)
{
    const iconv_t raw = iconv_open("UTF-8", converter);
    // iconv_open reports failure as -1, not null. Falling back to Windows-1252 cannot recurse back
    // here, as that row has no converter.
    if (raw == reinterpret_cast<iconv_t>(-1))
        return DecodeLyric(bytes, TLyricEncoding::Windows1252);
    // Takes ownership only after the check above, otherwise the closer would be run on the failure
    // value.
    const std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    // iconv moves both pointers and lowers both counts as it goes. After an error they stand at
    // the offending byte, with everything before it already written.
    while (inLeft > 0) {
        if (iconv(raw, &in, &inLeft, &to, &toLeft) != std::size_t(-1))
            break;
        if (errno == E2BIG) {   // cannot happen with four bytes per input byte, but never overrun
            // Resizing may move the buffer, so the write position is kept as an offset and the
            // pointer rebuilt from it.
            const std::size_t used = out.size() - toLeft;
            out.resize(out.size() * 2);
            to = out.data() + used;
            toLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL (cut off at the end): one byte is no character.
        if (toLeft < 3)
            break;
        // These three bytes are U+FFFD in UTF-8. Skipping a single input byte lets a valid
        // character right after a bad lead byte survive.
        std::memcpy(to, "\xEF\xBF\xBD", 3);
        to += 3;
        toLeft -= 3;
        ++in;
        --inLeft;
    }
    // A null input makes iconv write out anything it still holds back; this has to come before the
    // unused tail is cut off.
    iconv(raw, nullptr, nullptr, &to, &toLeft);
    out.resize(out.size() - toLeft);
    return out;
}

} // namespace

const std::vector<TLyricEncoding>& LyricEncodings()
{
    // Built on the first call, which C++ makes safe between threads, and kept to the end of the
    // program, so the returned reference stays valid.
    static const std::vector<TLyricEncoding> all = [] {
        std::vector<TLyricEncoding> v;
        for (const TEncodingInfo& i : Encodings)
            v.push_back(i.Encoding);
        return v;
    }();
    return all;
}

const char* LyricEncodingName(TLyricEncoding encoding)
{
    return InfoOf(encoding).Name;
}

std::string LyricEncodingLabel(TLyricEncoding encoding)
{
    const TEncodingInfo& info = InfoOf(encoding);
    return std::string(info.Name) + " (" + info.Script + ")";
}

std::optional<TLyricEncoding> LyricEncodingFromName(std::string_view name)
{
    for (const TEncodingInfo& i : Encodings) {
        const std::string_view ours = i.Name;
        if (ours.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < ours.size() && same; ++k) {
            char c = name[k];
            // Folds ASCII letters only, independent of locale; the table's names are lower case
            // already, so "Shift_JIS" matches "shift_jis".
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            same = c == ours[k];
        }
        if (same)
            return i.Encoding;
    }
    return std::nullopt;
}

std::size_t ByteOrderMark(std::string_view bytes, TLyricEncoding* encoding)
{
    TLyricEncoding found = TLyricEncoding::Utf8;
    std::size_t length = 0;
    // substr shortens itself on short input, so texts of fewer than three bytes simply compare
    // unequal.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        length = 3;
    } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        found = TLyricEncoding::Utf16;
        length = 2;
    }
    // Without a mark the caller's variable stays untouched and may be uninitialised; test the
    // returned length before reading it.
    if (length > 0 && encoding)
        *encoding = found;
    return length;
}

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

// One text ending in C3 and the next starting with A9 give Windows1252, though joined they would
// be valid. An empty list gives Utf8.
TLyricEncoding LyricEncodingOf(const std::vector<std::string>& texts)
{
    // Texts are checked one by one: a sequence never spans two lines.
    for (const std::string& t : texts)
        if (!IsValidUtf8(t))
            return TLyricEncoding::Windows1252;
    return TLyricEncoding::Utf8;
}

TLyricEncoding DetectLyricEncoding(std::string_view bytes)
{
    TLyricEncoding bom;
    if (ByteOrderMark(bytes, &bom) > 0)
        return bom;
    if (IsValidUtf8(bytes))
        return TLyricEncoding::Utf8;
    struct Closer {
        void operator()(uchardet_t d) const { uchardet_delete(d); }
    };
    // uchardet_t is itself a pointer type, so its pointee is named here to let unique_ptr hold the
    // handle and delete it on every return.
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, Closer> detector(uchardet_new());
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return TLyricEncoding::Windows1252;
    // Must precede asking for the charset: the detector settles its answer when told the data has
    // ended.
    uchardet_data_end(detector.get());
    // The string belongs to the detector, so it is mapped to an enum value while the detector is
    // alive. An empty name means no guess and matches no alias.
    const char* name = uchardet_get_charset(detector.get());
    const std::optional<TLyricEncoding> detected = FromDetector(name ? name : "");
    // UTF-8 was ruled out above; the detector saying so is a guess about broken text.
    if (!detected || *detected == TLyricEncoding::Utf8)
        return TLyricEncoding::Windows1252;
    return *detected;
}

std::string DecodeLyric(std::string_view bytes, TLyricEncoding encoding)
{
    if (encoding == TLyricEncoding::Utf16)
        return DecodeUtf16(bytes);
    if (const char* converter = InfoOf(encoding).Converter) {
        // Plain ASCII reads the same in all of them; most syllables are.
        bool ascii = true;
        // ASCII-only text skips opening a converter and falls to the loop below, which copies such
        // bytes unchanged.
        for (char c : bytes)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (!ascii)
            return DecodeWithIconv(bytes, converter);
    }
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = encoding == TLyricEncoding::Utf8 ? Utf8SequenceAt(bytes, i) : 0;
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // Consumes one byte and tries again at the next, so a sequence cut off after C3 shows
            // as U+00C3 and the text after it still decodes as UTF-8.
            AppendUtf8(out, FromCp1252(static_cast<unsigned char>(bytes[i])));
            ++i;
        }
    }
    return out;
}

// Chooses between UTF-8 and Windows-1252 only; text in another encoding needs DetectLyricEncoding
// and the two-argument form.
std::string DecodeLyric(std::string_view bytes)
{
    return DecodeLyric(bytes, LyricEncodingOf(bytes));
}

} // namespace vendrel
