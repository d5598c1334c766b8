/*
 * Turns one song file into the data for its index row. The loaded song is measured by moving a
 * position to its end and back to its start, then the same loaded data is scanned for the lyric,
 * with a text file beside the song as fallback. A failure on the way replaces the partly filled
 * row by one that carries only the file's stamp and an error.
 */
#include "session/LibrarySongReader.h"

#include "common/Exceptions.h"
#include "engine/cmpMidiIterator.h"
#include "lyrics/LyricScan.h"
#include "song/cmpMidiData.h"

#include <cctype>
#include <exception>

namespace vendrel {

namespace {

// Rounds to the nearest whole number: 700000 us gives 60350000 / 700000 = 86, where plain division
// would give 85. Zero or negative input gives 0.
int32_t Bpm(int32_t usPerQuarter) { return usPerQuarter > 0 ? (60000000 + usPerQuarter / 2) / usPerQuarter : 0; }

// Empty lines add no blank: "la", "", "lo" become "la lo". The result is empty only when every
// line is, which the caller takes as no lyric.
std::string JoinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        if (!text.empty())
            text += ' ';
        text += line;
    }
    return text;
}

} // namespace

bool IsLibrarySongFile(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot + 1);
    // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 names can
    // be where char is signed.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == "mid" || ext == "midi" || ext == "kar" || ext == "rmi" || ext == "riff";
}

TLibraryRead ReadLibrarySong(const std::string& path, int64_t size, int64_t mtimeNs, const TMelodyChannelFinder& melody)
{
    TLibraryRead read;
    TLibrarySong& song = read.Entry.Song;
    song.Path = path;
    song.Size = size;
    song.MtimeNs = mtimeNs;
    try {
        TMidiData data;
        data.FileName = path;
        data.SetActive(true);
        TMidiPosition position;
        position.SetMidiData(&data);
        // Time at the end is the length; the position must then go back to bar 0, or the tempo
        // read below would be the one at the end.
        position.GotoEnd();
        song.LengthMs = position.Time();
        position.SetBarBeatTick(0, 0, 0);
        song.TempoMs = (position.Tempo() + 500) / 1000;   // the tempo map keeps us per quarter
        song.Bpm = Bpm(position.Tempo());

        // The lyric from the song just loaded: the file is read once.
        {
            TLyricLayout lyric = LyricLayoutOf(data);
            read.Headers = std::move(lyric.Headers);
            read.Encoding = lyric.Encoding;
            song.Voices = lyric.Voices;
            if (melody)
                song.MelodyChannel = melody(data, lyric);
            if (lyric.Source.Source == LyricSourceNone) {
                // This layout supplies only text and its encoding name; the headers, and the
                // encoding that decodes them, stay those of the song itself.
                TLyricLayout text;
                if (ReadLyricTextFile(LyricTextFileName(path), text) && !text.Lines.empty()) {
                    read.Entry.LyricText = JoinedLines(text.Lines);
                    song.LyricEncoding = LyricEncodingName(text.Encoding);
                    song.Voices = 1;
                }
            } else {
                // A second voice's words have lines of their own: found too.
                read.Entry.LyricText = JoinedLines(lyric.Lines);
                if (!read.Entry.LyricText.empty())
                    song.LyricEncoding = LyricEncodingName(lyric.Encoding);
            }
            if (read.Entry.LyricText.empty())
                song.Voices = 0;   // texts that show nothing are no lyric
        }
        song.HasLyric = !read.Entry.LyricText.empty();
        song.LyricLanguage = DecodeLyric(read.Headers.Language, read.Encoding);
    } catch (const std::exception& e) {
        // The failure may come after some fields were filled, so the row starts afresh; only path,
        // size and time are put back, which lets the next scan skip the file while it is
        // unchanged.
        song = TLibrarySong{};
        song.Path = path;
        song.Size = size;
        song.MtimeNs = mtimeNs;
        // The error's own text, as the library keeps it (without the place in the file).
        const auto* error = dynamic_cast<const Exception*>(&e);
        song.Error = error ? error->Text() : e.what();
        read.Entry.LyricText.clear();
        read.Headers = {};
        // An empty Error marks a song that loaded, so a failure without a message needs some text.
        if (song.Error.empty())
            song.Error = "unreadable";
    }
    return read;
}

} // namespace vendrel
