/*
 * Holds singer names in a list and transpositions in a map keyed by name and song, and converts
 * both to and from tab-separated text. SetText feeds each parsed line to RememberName or
 * RememberTranspose, so a loaded file meets the same cleaning, clamping and duplicate checks as a
 * live call. Load and Save only move that text between memory and FPath, and an empty path turns
 * the file off.
 */
#include "session/SingerMemory.h"

#include "platform/AtomicFile.h"
#include "session/SongQueue.h"

#include <algorithm>
#include <charconv>

namespace vendrel {

namespace {

constexpr const char* Header = "vendrel singers 1";
constexpr int MaxSemitones = 24;

// Returns fewer than Fields parts when tabs run out, so callers check the count. With 3 fields,
// "-2<tab>Ann<tab>/a<tab>b.kar" gives "-2", "Ann" and "/a<tab>b.kar".
std::vector<std::string> SplitTabs(const std::string& Line, std::size_t Fields)
{
    // The last field takes the rest, tabs and all.
    std::vector<std::string> Parts;
    std::size_t From = 0;
    while (Parts.size() + 1 < Fields) {
        const std::size_t Tab = Line.find('\t', From);
        if (Tab == std::string::npos)
            break;
        Parts.push_back(Line.substr(From, Tab - From));
        From = Tab + 1;
    }
    Parts.push_back(Line.substr(From));
    return Parts;
}

// A line break inside the path would split its record in two when the text is read back.
bool KeepableSong(const std::string& Song)
{
    return !Song.empty() && Song.find_first_of("\r\n") == std::string::npos;
}

} // namespace

TSingerMemory::TSingerMemory(std::string Path) : FPath(std::move(Path)) {}

std::string TSingerMemory::DefaultPath()
{
    return SongQueue::StateFolder() + "/singers.txt";
}

void TSingerMemory::RememberName(const std::string& Name)
{
    const std::string Clean = CleanSingerName(Name);
    if (!Clean.empty() && std::find(FNames.begin(), FNames.end(), Clean) == FNames.end())
        FNames.push_back(Clean);
}

std::optional<int> TSingerMemory::Transpose(const std::string& Name, const std::string& Song) const
{
    const auto It = FTransposes.find({CleanSingerName(Name), Song});
    if (It == FTransposes.end())
        return std::nullopt;
    return It->second;
}

void TSingerMemory::RememberTranspose(const std::string& Name, const std::string& Song, int Semitones)
{
    const std::string Clean = CleanSingerName(Name);
    if (Clean.empty() || !KeepableSong(Song))
        return;
    // The singer is kept even when Semitones is 0 and no transposition gets stored.
    RememberName(Clean);
    Semitones = std::clamp(Semitones, -MaxSemitones, MaxSemitones);
    // Zero is stored as absence, so Transpose answers nullopt for it.
    if (Semitones == 0)
        FTransposes.erase({Clean, Song});
    else
        FTransposes[{Clean, Song}] = Semitones;
}

std::string TSingerMemory::Text() const
{
    std::string Text = std::string(Header) + "\n";
    // Names go before the transpositions because reading a T line also remembers its singer; the
    // other way round, the map's sorted order would replace the order they first sang in.
    for (const std::string& Name : FNames)
        Text += "S\t" + Name + "\n";
    for (const auto& [Key, Semitones] : FTransposes)
        Text += "T\t" + std::to_string(Semitones) + "\t" + Key.first + "\t" + Key.second + "\n";
    return Text;
}

void TSingerMemory::SetText(const std::string& Text)
{
    // Cleared before the header check, so foreign text leaves the memory empty.
    FNames.clear();
    FTransposes.clear();
    std::size_t From = 0;
    bool First = true;
    while (From < Text.size()) {
        std::size_t End = Text.find('\n', From);
        if (End == std::string::npos)
            End = Text.size();
        std::string Line = Text.substr(From, End - From);
        From = End + 1;
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (First) {
            if (Line != Header)
                return;
            First = false;
            continue;
        }
        if (Line.rfind("S\t", 0) == 0) {
            RememberName(Line.substr(2));
        } else if (Line.rfind("T\t", 0) == 0) {
            const auto Parts = SplitTabs(Line.substr(2), 3);
            if (Parts.size() != 3)
                continue;
            int Semitones = 0;
            const auto [End2, Error] = std::from_chars(Parts[0].data(), Parts[0].data() + Parts[0].size(), Semitones);
            // from_chars stops at the first character that is no digit, so "2x" parses as 2 and
            // only the end check refuses it. Overflow comes back as an error.
            if (Error != std::errc() || End2 != Parts[0].data() + Parts[0].size())
                continue;
            RememberTranspose(Parts[1], Parts[2], Semitones);
        }
    }
}

void TSingerMemory::Load()
{
    std::string Content;
    if (FPath.empty() || !ReadSmallFile(FPath, Content)) {
        SetText({});
        return;
    }
    SetText(Content);
}

void TSingerMemory::Save() const
{
    if (FPath.empty())
        return;
    const std::size_t Slash = FPath.rfind('/');
    // A file directly under "/" has its slash at 0 and needs no folder made.
    if (Slash != std::string::npos && Slash > 0)
        MakeFolders(FPath.substr(0, Slash), 0700);
    ReplaceFile(FPath, Text());
}

} // namespace vendrel
