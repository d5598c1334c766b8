/*
 * Reads a song file into a SongInfo and writes such a record as one line of JSON. ReadSongInfo
 * loads the song, takes its track figures, length and starting tempo, and then runs the lyric
 * scan. How far that got decides which fields SongInfoJson writes. Strings pass through JsonQuote,
 * which reads bytes that are not UTF-8 as Windows-1252, so any file name or message gives
 * well-formed output.
 */
#include "engine/SongReport.h"

#include <exception>

#include "common/Exceptions.h"
#include "engine/cmpMidiIterator.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"
#include "lyrics/midiRead.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points,
// as the system's own conversion does.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so 0xE9 is U+00E9 without a
// table.
char32_t FromCp1252(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) ? Cp1252High[b - 0x80] : char32_t(b);
}

// Length of the well-formed UTF-8 sequence at s[i] (no overlongs, no surrogates,
// nothing above U+10FFFF), or 0 when the bytes there are not one.
size_t Utf8SequenceAt(const std::string& s, size_t i, char32_t& cp)
{
    // Plain char may be signed; without the cast a byte such as 0xC3 could compare as negative and
    // miss every range below.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    size_t n;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // Each branch sets the sequence length, the lead byte's payload bits and the smallest code
        // point that needs this length. 0xC0 and 0xC1 could only begin overlong forms, and 0xF5
        // and up only values above U+10FFFF, so they fall through to 0.
        n = 2; cp = b0 & 0x1F; min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3; cp = b0 & 0x0F; min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4; cp = b0 & 0x07; min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is rejected before its missing bytes are read; i
    // must be inside the string.
    if (s.size() - i < n)
        return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. On a
        // later failure cp holds a partial value, so the caller must not use it when the result is
        // 0.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum catches the overlongs the lead byte lets through: E0 80 AF decodes to 0x2F,
    // below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Expects a valid code point and checks nothing itself. U+00E9 takes the two-byte branch: 0xC0 | 3
// and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendJsonChar(std::string& out, char32_t cp)
{
    static const char Hex[] = "0123456789abcdef";
    switch (cp) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    // C0 must be escaped; DEL and C1 are escaped too so the line stays printable.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
        out += "\\u00";
        out += Hex[(cp >> 4) & 0xF];
        out += Hex[cp & 0xF];
        return;
    }
    AppendUtf8(out, cp);
}

// The lyric scan as the window runs it, with the reader's message box recording
// into LyricError instead of showing anything.
void ScanLyricsInto(SongInfo& info)
{
    // The hook is installed while the members are initialised and put back by the destructor, so
    // it is also restored when an exception leaves the scan. Message stands before Previous so
    // that it exists before the hook can write to it. The hook holds this object's address, so the
    // box must not be copied or moved.
    struct RecordingBox {
        std::string Message;
        midiRead::TMessageBoxHook Previous =
            midiRead::SetMessageBoxHook([this](const std::string& m) { Message = m; });
        ~RecordingBox() { midiRead::SetMessageBoxHook(std::move(Previous)); }
    } box;
    try {
        const TLyricScan scan = ScanLyrics(info.File);
        info.LyricSource = scan.Source.Source;
        info.ShowChords = scan.Source.ShowChords;
        info.FirstChord = scan.FirstChord;
        info.LyricLines = scan.Lines;
    } catch (const EAbort&) {
        // Only an abort ends here, and the song's other figures stay valid. Any other exception
        // passes on to ReadSongInfo, which gives up the whole record.
        info.LyricError = box.Message;
    }
}

std::string JsonLines(const std::vector<std::string>& lines)
{
    // Judged once over all lines, so that every line is decoded the same way.
    const TLyricEncoding encoding = LyricEncodingOf(lines);
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += ',';
        out += JsonQuote(DecodeLyric(lines[i], encoding));
    }
    return out + "]";
}

template <class T>
std::string JsonArray(const std::vector<T>& values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(values[i]);
    }
    return out + "]";
}

// Builds {"key":value,...} in the order the fields are added.
class JsonObject {
public:
    // The json text is inserted as it stands and must already be valid JSON. An empty FText means
    // no field has been added yet, which decides between the opening brace and a comma.
    JsonObject& Raw(const char* key, const std::string& json)
    {
        FText += FText.empty() ? "{" : ",";
        FText += JsonQuote(key);
        FText += ':';
        FText += json;
        return *this;
    }
    JsonObject& String(const char* key, const std::string& bytes) { return Raw(key, JsonQuote(bytes)); }
    JsonObject& Number(const char* key, long long value) { return Raw(key, std::to_string(value)); }
    std::string Text() const { return FText.empty() ? "{}" : FText + "}"; }

private:
    std::string FText;
};

} // namespace

std::string JsonQuote(const std::string& bytes)
{
    std::string out = "\"";
    out.reserve(bytes.size() + 2);
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        size_t n = Utf8SequenceAt(bytes, i, cp);
        // Only the one byte that fails is read as Windows-1252, and decoding resumes right after
        // it, so text mixing both encodings comes through. In 63 61 66 E9 the last byte opens a
        // sequence that has no room left, and becomes U+00E9.
        if (n == 0) {
            cp = FromCp1252(static_cast<unsigned char>(bytes[i]));
            n = 1;
        }
        AppendJsonChar(out, cp);
        i += n;
    }
    return out + "\"";
}

// Rounds 60000 / msPerQuarter to the nearest whole number, a half going to the even neighbour:
// 8000 ms is 7.5 and gives 8, 24000 ms is 2.5 and gives 2. A tempo of zero or less gives 0 instead
// of a division by zero.
int32_t BeatsPerMinute(int32_t msPerQuarter)
{
    if (msPerQuarter <= 0)
        return 0;
    // Exact integer rounding: no binary fraction can make a half look like a non-half.
    const int32_t q = 60000 / msPerQuarter;
    const int32_t r = 60000 % msPerQuarter;
    if (2 * r > msPerQuarter || (2 * r == msPerQuarter && q % 2 != 0))
        return q + 1;
    return q;
}

SongInfo ReadSongInfo(const std::string& fileName)
{
    SongInfo info;
    info.File = fileName;
    try {
        // The container takes an empty name for "a new song"; here it names no file.
        if (fileName.empty())
            throw EFOpenError::ForFile(fileName);
        TMidiData song;
        song.FileName = fileName;
        song.SetActive(true);

        info.Format = song.Format();
        info.PPQN = song.PPQN();
        for (int i = 0; i < song.TrackCount(); ++i) {
            const TMidiTrackStream* track = song.GetTrack(i);
            info.Events.push_back(track->EventCount);
            info.Channels.push_back(track->Channel);
            info.Patches.push_back(track->Patch);
        }

        // The player window's open sequence: to the end for length and bars, then
        // back to 0:0:0 for the starting tempo.
        TMidiPosition position;
        position.SetMidiData(&song);
        info.EndTick = position.GetSongEnd();
        // Time and Bar below are read at the song's end, so both must be taken before the position
        // goes back.
        position.GotoEnd();
        info.LengthMs = position.Time();
        // Bars count from 0, so an end in bar 11 means 12 bars. The sum is unsigned because the
        // bar number of an out-of-range song may be the largest int32_t, where a signed addition
        // would overflow.
        info.Bars = static_cast<int32_t>(static_cast<uint32_t>(position.Bar()) + 1u);
        // Moving back resets the tempo map and applies the first track's events at tick 0 again,
        // so a tempo set there counts and later changes do not.
        position.SetBarBeatTick(0, 0, 0);
        info.TempoMs = position.Tempo();
        info.Bpm = BeatsPerMinute(info.TempoMs);
        // Set before the lyric scan, so a song whose lyric scan aborts is still reported as
        // loaded.
        info.Loaded = true;
        ScanLyricsInto(info);
    } catch (const std::exception& e) {
        // Figures read before the failure are dropped, so a failed record carries only the file
        // name and the message.
        info = SongInfo{};
        info.File = fileName;
        info.Error = e.what();
    }
    return info;
}

// The object takes one of three shapes: file and error when the song did not load, the song's
// figures and lyric_error when the lyric scan failed with a message, or the figures and the lyric
// fields.
std::string SongInfoJson(const SongInfo& info)
{
    JsonObject json;
    json.String("file", info.File);
    if (!info.Loaded)
        return json.String("error", info.Error).Text();
    json.Number("format", info.Format)
        .Number("ppqn", info.PPQN)
        .Number("tracks", static_cast<long long>(info.Events.size()))
        .Raw("events", JsonArray(info.Events))
        .Raw("channels", JsonArray(info.Channels))
        .Raw("patches", JsonArray(info.Patches))
        .Number("end_tick", info.EndTick)
        .Number("length_ms", info.LengthMs)
        .Number("bars", info.Bars)
        .Number("tempo_ms", info.TempoMs)
        .Number("bpm", info.Bpm);
    if (!info.LyricError.empty())
        return json.String("lyric_error", info.LyricError).Text();
    // A song without a chord gets null here. The chord is decoded by itself, apart from the
    // encoding chosen for the lyric lines.
    return json.Number("lyric_source", info.LyricSource)
        .Raw("show_chords", info.ShowChords ? "true" : "false")
        .Raw("first_chord", info.FirstChord ? JsonQuote(DecodeLyric(*info.FirstChord)) : "null")
        .Raw("lyric_lines", JsonLines(info.LyricLines))
        .Text();
}

} // namespace vendrel
