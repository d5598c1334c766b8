/*
 * Gathers the lyric or text meta events of every track, orders them by tick and cuts their bytes
 * into view lines, keeping each syllable as a range within its line. The events are first
 * collected as raw bytes, because one encoding is judged from all of them together before the
 * first is decoded. The placer then takes them in order and keeps one open line, which a line
 * break or the final Finish moves into the result.
 */
#include "engine/SongLyricPlaces.h"

#include "lyrics/LyricEncoding.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

#include <algorithm>
#include <cstring>

namespace {

struct TRawSyllable {
    int32_t Tick;
    std::string Bytes;
};

// ExtData[0] is the meta type, so the text starts one byte later and is one byte shorter than
// DataLength. The caller must have checked that ExtData is set and DataLength is at least 1, or
// the length would wrap around. The text stops at its first zero byte.
std::string EventText(const TTrackEvent& e)
{
    const char* text = reinterpret_cast<const char*>(e.Data.ExtData + 1);
    const std::size_t length = e.DataLength - 1u;
    const void* zero = std::memchr(text, 0, length);
    return std::string(text, zero ? static_cast<const char*>(zero) - text : length);
}

// Collects the texts into lines and places.
class TPlacer {
public:
    TPlacer(vendrel::TLyricEncoding encoding, bool slashesAnywhere)
        : FEncoding(encoding), FSlashesAnywhere(slashesAnywhere)
    {
    }

    void Add(int32_t tick, const std::string& bytes)
    {
        // A slash at the very start closes the line of the events before it: "lo" followed by
        // "/We" leaves "lo" at the end of one line and starts the next with "We".
        std::size_t from = 0;
        if (!bytes.empty() && IsSlash(bytes[0])) {
            EndLine();
            from = 1;
        }
        std::size_t i = from;
        for (; i < bytes.size(); ++i) {
            if (bytes[i] != '\r' && bytes[i] != '\n' && !(FSlashesAnywhere && IsSlash(bytes[i])))
                continue;
            Piece(tick, bytes.substr(from, i - from));
            EndLine();
            // A CR LF pair is taken as one break. In "a\r\nb" the break is found at 1, i moves on
            // to 2, and the next piece starts at 3.
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            from = i + 1;
        }
        // What follows the last break stays in the open line, so the next event can continue it.
        if (from < bytes.size())
            Piece(tick, bytes.substr(from));
    }

    // Closes the line still open and moves the result out, so it is called once, after the last
    // Add.
    TLyricTimelineSource Finish()
    {
        EndLine();
        return std::move(FSource);
    }

private:
    static bool IsSlash(char c) { return c == '/' || c == '\\'; }

    void Piece(int32_t tick, const std::string& bytes)
    {
        if (bytes.empty())
            return;
        const std::string text = vendrel::DecodeLyric(bytes, FEncoding);
        // The range is measured in the decoded text, not in the event's bytes: "Hel" and then "lo"
        // take 0 to 3 and 3 to 5. The line number stays 0 until EndLine knows it.
        const std::size_t begin = FLine.size();
        FLine += text;
        FPlaces.push_back({tick, 0, begin, FLine.size()});
    }

    void EndLine()
    {
        // With nothing gathered no line is added, so breaks in a row leave no blank lines.
        if (FPlaces.empty() && FLine.empty())
            return;
        const int line = static_cast<int>(FSource.Lines.size());
        for (TSyllablePlace& p : FPlaces) {
            p.Line = line;
            FSource.Syllables.push_back(p);
        }
        FSource.Lines.push_back(std::move(FLine));
        // A moved-from string has no specified content, so it is cleared before the next line uses
        // it.
        FLine.clear();
        FPlaces.clear();
    }

    vendrel::TLyricEncoding FEncoding;
    bool FSlashesAnywhere;   // text events: "/" and backslash end a line wherever they stand
    TLyricTimelineSource FSource;
    std::string FLine;
    std::vector<TSyllablePlace> FPlaces;
};

} // namespace

TLyricTimelineSource SongLyricPlaces(const TMidiData& song, uint8_t source)
{
    // Any other source gives 0, which keeps the loop below from running and leaves the result
    // empty.
    const uint8_t wanted = source == 1 ? ::MetaLyric : source == 2 ? ::MetaText : 0;
    std::vector<TRawSyllable> raw;
    for (int32_t t = 0; wanted && t < song.TrackCount(); ++t) {
        const TMidiTrackStream* track = song.GetTrack(t);
        for (int32_t i = 0; track && i < track->EventCount; ++i) {
            const TTrackEvent* e = track->GetEvent(i);
            if (e->Data.Status != StatusMeta || !e->Data.ExtData || e->DataLength < 1 || e->Data.ExtData[0] != wanted)
                continue;
            std::string text = EventText(*e);
            if (wanted == ::MetaText && !text.empty() && text[0] == '@')
                continue;
            raw.push_back({e->Time, std::move(text)});
        }
    }
    // Stable, so events on the same tick keep their track order, and their order within a track.
    std::stable_sort(raw.begin(), raw.end(), [](const TRawSyllable& a, const TRawSyllable& b) { return a.Tick < b.Tick; });
    // A karaoke file's words begin with the first text holding a backslash; what comes
    // before it (title, information, "DURATION: 46") is no lyric.
    if (wanted == ::MetaText) {
        const auto start = std::find_if(raw.begin(), raw.end(), [](const TRawSyllable& r) {
            return r.Bytes.find('\\') != std::string::npos;
        });
        if (start != raw.end())
            raw.erase(raw.begin(), start);
    }

    std::vector<std::string> texts;
    for (const TRawSyllable& r : raw)
        texts.push_back(r.Bytes);
    TPlacer placer(vendrel::LyricEncodingOf(texts), wanted == ::MetaText);
    for (const TRawSyllable& r : raw)
        placer.Add(r.Tick, r.Bytes);
    return placer.Finish();
}
