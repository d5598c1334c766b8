#include "lyrics/StageTitle.h"

#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vendrel {

namespace {

constexpr uint8_t MetaTextEvent = 0x01;
constexpr uint8_t MetaTrackName = 0x03;

std::string Trimmed(std::string_view s)
{
    const std::size_t from = s.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos)
        return {};
    const std::size_t to = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(from, to - from + 1));
}

bool IsKaraokeFile(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == "kar";
}

// The text of a meta event of Type, up to a zero byte; false for any other event.
bool MetaText(const TTrackEvent& e, uint8_t type, std::string_view& text)
{
    if (e.Data.Status != StatusMeta || !e.Data.ExtData || e.DataLength < 1 || e.Data.ExtData[0] != type)
        return false;
    text = std::string_view(reinterpret_cast<const char*>(e.Data.ExtData + 1), e.DataLength - 1u);
    text = text.substr(0, text.find('\0'));
    return true;
}

bool IsTitleLine(std::string_view text) { return text.size() > 2 && text[0] == '@' && (text[1] == 'T' || text[1] == 't'); }

} // namespace

std::string StageTitleOf(const TMidiData& song, const std::string& fileName, TLyricEncoding encoding)
{
    std::string_view text;
    if (IsKaraokeFile(fileName)) {
        for (int32_t t = 0; t < song.TrackCount(); ++t) {
            const TMidiTrackStream* track = song.GetTrack(t);
            for (int32_t i = 0; track && i < track->EventCount; ++i) {
                const TTrackEvent& e = *track->GetEvent(i);
                if ((MetaText(e, MetaTextEvent, text) || MetaText(e, MetaTrackName, text)) && IsTitleLine(text)) {
                    std::string title = Trimmed(DecodeLyric(text.substr(2), encoding));
                    if (!title.empty())
                        return title;
                }
            }
        }
    }
    if (const TMidiTrackStream* first = song.GetTrack(0)) {
        for (int32_t i = 0; i < first->EventCount; ++i) {
            if (!MetaText(*first->GetEvent(i), MetaTrackName, text))
                continue;
            if (IsTitleLine(text))
                text.remove_prefix(2);
            std::string name = Trimmed(DecodeLyric(text, encoding));
            if (!name.empty())
                return name;
        }
    }
    return fileName;
}

} // namespace vendrel
