#include "cli/SongReport.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/Exceptions.h"
#include "engine/cmpMidiIterator.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/LyricScan.h"
#include "lyrics/MelodyChannel.h"
#include "lyrics/SongTitle.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

namespace {

// What the lyric window would learn from the song: the scan made from the loaded
// song's meta events, which for a song the loader accepted is the scan of its file.
// SyllableTicks gets the moments of the syllables the lyric shows.
void LyricsInto(SongInfo& info, const TMidiData& song, std::vector<int32_t>& syllableTicks)
{
    TLyricLayout scan = LyricLayoutOf(song);
    const TSongTitle title = SongTitleOf(scan.Headers, scan.Encoding, info.File);
    info.Title = title.Title;
    info.Artist = title.Artist;
    info.LyricSource = scan.Source.Source;
    info.ShowChords = scan.Source.ShowChords;
    info.FirstChord = scan.FirstChord;
    const bool hasText = !scan.Syllables.empty();
    for (const TLyricSyllable& s : scan.Syllables)
        if (s.Line >= 0)
            syllableTicks.push_back(s.Tick);
    const TLyricEncoding encoding = scan.Encoding;
    if (info.LyricSource == LyricSourceNone) {
        // The window shows the text file beside the song, when there is one.
        if (ReadLyricTextFile(LyricTextFileName(info.File), scan))
            info.LyricEncoding = LyricEncodingName(scan.Encoding);
    } else if (hasText) {
        info.LyricEncoding = LyricEncodingName(encoding);
    }
    info.LyricVoices = scan.Voices;
    info.LyricLines = std::move(scan.Lines);
}

// Lines already decoded to UTF-8.
std::string JsonLines(const std::vector<std::string>& lines)
{
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += ',';
        out += JsonQuote(lines[i]);
    }
    return out + "]";
}

std::string JsonInstruments(const std::vector<TChannelProgram>& instruments);

// 0..1 to 3 decimals, "." whatever the locale: "0.875", "1.000".
std::string FormatShare(double share)
{
    const long thousandths = std::lround(std::clamp(share, 0.0, 1.0) * 1000);
    std::string digits = std::to_string(1000 + thousandths);   // "1875"
    return std::string(1, char('0' + thousandths / 1000)) + "." + digits.substr(1);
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

std::string JsonInstruments(const std::vector<TChannelProgram>& instruments)
{
    std::string out = "[";
    for (const TChannelProgram& p : instruments) {
        if (out.size() > 1)
            out += ',';
        out += JsonObject()
                   .Number("channel", p.Channel)
                   .Number("program", p.Program)
                   .String("name", GmInstrumentName(p.Channel, p.Program))
                   .Text();
    }
    return out + "]";
}

} // namespace

std::string JsonQuote(const std::string& bytes)
{
    // Valid UTF-8 stays as it is and other bytes read as Windows-1252, as the
    // lyric view decodes; then JSON's escapes. C0, DEL and C1 (U+0080..U+009F,
    // two bytes C2 80..C2 9F in UTF-8) are escaped so the line stays printable.
    static const char Hex[] = "0123456789abcdef";
    const std::string text = DecodeLyric(bytes, TLyricEncoding::Utf8);
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned escaped = 0x100;   // none
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            escaped = c;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            escaped = static_cast<unsigned char>(text[++i]);
        }
        if (escaped != 0x100) {
            out += "\\u00";
            out += Hex[(escaped >> 4) & 0xF];
            out += Hex[escaped & 0xF];
        } else {
            out += char(c);
        }
    }
    return out + '"';
}

int32_t BeatsPerMinute(int32_t usPerQuarter)
{
    if (usPerQuarter <= 0)
        return 0;
    // Exact integer rounding: no binary fraction can make a half look like a non-half.
    const int32_t q = 60000000 / usPerQuarter;
    const int32_t r = 60000000 % usPerQuarter;
    if (2 * int64_t(r) > usPerQuarter || (2 * int64_t(r) == usPerQuarter && q % 2 != 0))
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
        // One read of the file: a summary of each track (its counts, its first
        // programs, the events the position and the lyric scan read), never the
        // whole event store.
        TMidiData song;
        song.LoadKind = TTrackLoad::Summary;
        song.FileName = fileName;
        song.SetActive(true);

        info.Format = song.Format();
        info.PPQN = song.PPQN();
        for (int i = 0; i < song.TrackCount(); ++i) {
            const TMidiTrackStream* track = song.GetTrack(i);
            info.Events.push_back(track->FileEventCount);
            info.Channels.push_back(track->Channel);
            info.Patches.push_back(track->Patch);
        }

        // The player window's open sequence: to the end for length and bars, then
        // back to 0:0:0 for the starting tempo.
        TMidiPosition position;
        position.SetMidiData(&song);
        info.EndTick = position.GetSongEnd();
        position.GotoEnd();
        info.LengthMs = position.Time();
        info.Bars = static_cast<int32_t>(static_cast<uint32_t>(position.Bar()) + 1u);
        position.SetBarBeatTick(0, 0, 0);
        info.TempoUs = position.Tempo();
        info.TempoMs = info.TempoUs / 1000;
        info.Bpm = BeatsPerMinute(info.TempoUs);
        info.Instruments = FirstPrograms(song);
        info.Loaded = true;
        std::vector<int32_t> syllableTicks;
        LyricsInto(info, song, syllableTicks);
        if (!syllableTicks.empty()) {
            // The melody needs every note: the whole song, read only for a song with
            // a lyric, after the summary is gone.
            song.SetActive(false);
            TMidiData whole;
            whole.FileName = fileName;
            whole.SetActive(true);
            const TMelodyChoice melody = FindMelodyChannel(syllableTicks, SongNotes(whole), info.PPQN);
            info.MelodyChannel = melody.Channel;
            info.MelodyTrack = melody.Track;
            info.MelodyShare = melody.Found() ? melody.Share() : 0.0;
        }
    } catch (const Exception& e) {
        info = SongInfo{};
        info.File = fileName;
        info.Error = e.ScriptText();
        info.ErrorId = e.Id().empty() ? "other" : e.Id();
        info.ErrorDetail = e.ScriptMessage();
    } catch (const std::exception& e) {
        info = SongInfo{};
        info.File = fileName;
        info.Error = info.ErrorDetail = e.what();
        info.ErrorId = "other";
    }
    return info;
}

std::string SongInfoJson(const SongInfo& info)
{
    JsonObject json;
    json.String("file", info.File);
    if (!info.Loaded)
        return json.String("error", info.Error)
            .String("error_id", info.ErrorId)
            .String("error_detail", info.ErrorDetail)
            .Text();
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
        .Number("tempo_us", info.TempoUs)
        .Number("bpm", info.Bpm)
        .Raw("instruments", JsonInstruments(info.Instruments))
        .String("title", info.Title);
    if (!info.Artist.empty())
        json.String("artist", info.Artist);
    if (!info.LyricError.empty())
        return json.String("lyric_error", info.LyricError).Text();
    return json.Number("lyric_source", info.LyricSource)
        .Raw("show_chords", info.ShowChords ? "true" : "false")
        .Raw("first_chord", info.FirstChord ? JsonQuote(DecodeLyric(*info.FirstChord)) : "null")
        .Raw("lyric_encoding", info.LyricEncoding.empty() ? "null" : JsonQuote(info.LyricEncoding))
        .Raw("lyric_lines", JsonLines(info.LyricLines))
        .Number("lyric_voices", info.LyricVoices)
        .Raw("melody_channel", info.MelodyChannel >= 0 ? std::to_string(info.MelodyChannel + 1) : "null")
        .Raw("melody_track", info.MelodyChannel >= 0 ? std::to_string(info.MelodyTrack) : "null")
        .Raw("melody_share", info.MelodyChannel >= 0 ? FormatShare(info.MelodyShare) : "null")
        .Text();
}

} // namespace vendrel
