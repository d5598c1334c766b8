/*
 * Keeps practice values and lyric encodings in two separate lists, newest first, and converts them
 * to and from lines of text. Remembering removes the song's old entry, inserts the new one at the
 * front and cuts the list at its capacity. Text writes in list order and ReadLines appends in file
 * order, so recency survives a save and a load without being stored. Load also decides whether a
 * file that gave nothing must be set aside before a later Save replaces it.
 */
#include "session/SongMemory.h"

#include "session/IniFile.h"
#include "session/StateFile.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstdio>

namespace vendrel {

namespace {

constexpr const char* FormatLine = "vendrel song memory 1";
constexpr int MinTempoPercent = 1;
constexpr int MaxTempoPercent = 1000;
constexpr int MaxTranspose = 127;
constexpr std::size_t MaxFileBytes = MaxStateFileBytes;
constexpr const char* EncodingTag = "encoding\t";

bool Keepable(const std::string& Song)
{
    return !Song.empty() && Song.find_first_of("\r\n") == std::string::npos;
}

// An invalid loop such as bars 5 to 3 becomes -1 and -1. IsDefault compares every field, so a
// leftover bar number would otherwise keep a song whose values are all its own.
SongPractice Clamped(SongPractice P)
{
    P.TempoPercent = std::clamp(P.TempoPercent, MinTempoPercent, MaxTempoPercent);
    P.Transpose = std::clamp(P.Transpose, -MaxTranspose, MaxTranspose);
    if (!P.HasLoop()) {
        P.LoopFirstBar = -1;
        P.LoopLastBar = -1;
    }
    return P;
}

// The fields of one line, split at its first five tabs; the rest is the path.
bool ParseLine(const std::string& Line, std::string& Song, SongPractice& P)
{
    std::string Fields[5];
    std::size_t From = 0;
    for (std::string& Field : Fields) {
        const std::size_t Tab = Line.find('\t', From);
        // Fewer than five tabs means no path follows, so the line fails. On false, Song and P may
        // be partly filled and are not to be used.
        if (Tab == std::string::npos)
            return false;
        Field = Line.substr(From, Tab - From);
        From = Tab + 1;
    }
    Song = Line.substr(From);
    int Mutes = 0;
    if (Song.empty() || !IniFile::ParseInteger(Fields[0], P.TempoPercent)
        || !IniFile::ParseInteger(Fields[1], P.Transpose) || !IniFile::ParseInteger("0x" + Fields[2], Mutes)
        || !IniFile::ParseInteger(Fields[3], P.LoopFirstBar) || !IniFile::ParseInteger(Fields[4], P.LoopLastBar))
        return false;
    // Bit Ch is channel Ch + 1: "0201" has bits 0 and 9 set and mutes channels 1 and 10. Higher
    // bits are ignored.
    for (std::size_t Ch = 0; Ch < 16; ++Ch)
        P.Mutes[Ch] = (Mutes >> Ch) & 1;
    P = Clamped(P);
    return true;
}

} // namespace

SongMemory::SongMemory(std::string Path, std::size_t Capacity) : FPath(std::move(Path)), FCapacity(Capacity) {}

std::string SongMemory::DefaultPath()
{
    return WithTrailingSlash(XdgBaseDir("XDG_STATE_HOME", ".local/state")) + "vendrel/song-memory.txt";
}

std::optional<SongPractice> SongMemory::Find(const std::string& Song) const
{
    for (const Entry& E : FSongs)
        if (E.Song == Song)
            return E.Practice;
    return std::nullopt;
}

void SongMemory::Forget(const std::string& Song)
{
    std::erase_if(FSongs, [&](const Entry& E) { return E.Song == Song; });
}

void SongMemory::Remember(const std::string& Song, const SongPractice& Practice)
{
    // Forgetting comes before the checks, so default values also drop what was kept earlier, and a
    // known song moves to the front instead of appearing twice.
    Forget(Song);
    const SongPractice P = Clamped(Practice);
    if (P.IsDefault() || !Keepable(Song))
        return;
    FSongs.insert(FSongs.begin(), Entry{Song, P});
    // The list grew by one at most, so this drops the last entry, the least recently remembered.
    if (FSongs.size() > FCapacity)
        FSongs.resize(FCapacity);
}

std::string SongMemory::LyricEncoding(const std::string& Song) const
{
    // Stored encodings are never empty, so an empty answer reliably means none is kept; ReadLines
    // uses it as its duplicate test.
    for (const auto& [S, Encoding] : FEncodings)
        if (S == Song)
            return Encoding;
    return std::string();
}

void SongMemory::RememberLyricEncoding(const std::string& Song, const std::string& Encoding)
{
    std::erase_if(FEncodings, [&](const auto& E) { return E.first == Song; });
    // The encoding's name stands before the path in its line, so a tab in it would be read as the
    // start of the path.
    if (Encoding.empty() || Encoding.find_first_of("\t\r\n") != std::string::npos || !Keepable(Song))
        return;
    FEncodings.insert(FEncodings.begin(), {Song, Encoding});
    if (FEncodings.size() > EncodingCapacity)
        FEncodings.resize(EncodingCapacity);
}

std::string SongMemory::Text() const
{
    std::string Text = std::string(FormatLine) + "\n";
    for (const Entry& E : FSongs) {
        int Mutes = 0;
        for (std::size_t Ch = 0; Ch < 16; ++Ch)
            Mutes |= int(E.Practice.Mutes[Ch]) << Ch;
        // Room enough: clamped values such as 1000, -127, ffff and two ten-digit bars, with their
        // tabs, take 37 characters. The path has no length limit and is appended outside the
        // buffer.
        char Fields[80];
        std::snprintf(Fields, sizeof Fields, "%d\t%d\t%04x\t%d\t%d\t", E.Practice.TempoPercent, E.Practice.Transpose,
                      unsigned(Mutes), E.Practice.LoopFirstBar, E.Practice.LoopLastBar);
        Text += Fields + E.Song + "\n";
    }
    for (const auto& [Song, Encoding] : FEncodings)
        Text += EncodingTag + Encoding + "\t" + Song + "\n";
    return Text;
}

void SongMemory::SetText(const std::string& Text)
{
    ReadLines(TextLines(Text));
}

std::size_t SongMemory::ReadLines(const std::vector<std::string>& Lines)
{
    FSongs.clear();
    FEncodings.clear();
    std::size_t Unread = 0;
    for (const std::string& Line : Lines) {
        // The format line, or another first line a later version may write, is no
        // song; a file without one is read all the same.
        if (Line == FormatLine || Line.find_first_not_of(" \t") == std::string::npos)
            continue;
        // Tested before ParseLine, which would count the line as unread. An encoding line that
        // lacks its name or path is skipped without being counted.
        if (Line.rfind(EncodingTag, 0) == 0) {
            const std::size_t Start = std::char_traits<char>::length(EncodingTag);
            const std::size_t Tab = Line.find('\t', Start);
            if (Tab == std::string::npos || Tab == Start)
                continue;
            const std::string Song = Line.substr(Tab + 1);
            // The file runs newest first, so the first line for a song wins and whatever comes
            // after the list is full is older.
            if (Keepable(Song) && LyricEncoding(Song).empty() && FEncodings.size() < EncodingCapacity)
                FEncodings.emplace_back(Song, Line.substr(Start, Tab - Start));
            continue;
        }
        std::string Song;
        SongPractice P;
        if (!ParseLine(Line, Song, P)) {
            ++Unread;
            continue;
        }
        // As with the encodings, the first line wins. One holding only default values did read, so
        // it is neither kept nor counted as unread.
        if (!P.IsDefault() && !Find(Song) && FSongs.size() < FCapacity)
            FSongs.push_back(Entry{Song, P});
    }
    return Unread;
}

void SongMemory::Load()
{
    StateFileText Read = ReadStateFile(FPath, "song memory", MaxFileBytes);
    FLoadNotice = Read.Notice;
    // The count matters only when both lists end up empty: a file with just the format line gives
    // 0 and stays in place, while one good song is enough to keep a file with damaged lines.
    const std::size_t Unread = ReadLines(Read.Lines);
    // Nothing of it reads: it is kept aside rather than replaced by the next save.
    if (FSongs.empty() && FEncodings.empty() && Unread > 0)
        FLoadNotice = SetStateFileAside(FPath, "song memory", "no line of it is a song's");
}

void SongMemory::Save() const
{
    // A bare file name has no folder to make. New folders are open to their owner only.
    const std::string Folder = FolderOfFile(FPath);
    if (!Folder.empty())
        MakeFolders(Folder, 0700);
    ReplaceFile(FPath, Text());
}

} // namespace vendrel
