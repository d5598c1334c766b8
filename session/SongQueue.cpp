#include "session/SongQueue.h"

#include "session/StateFile.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <algorithm>

namespace vendrel {

namespace {

bool Keepable(const std::string& Path)
{
    return !Path.empty() && Path.find_first_of("\r\n") == std::string::npos;
}

std::vector<std::string> Keepables(const std::vector<std::string>& Paths)
{
    std::vector<std::string> Kept;
    for (const std::string& P : Paths)
        if (Keepable(P))
            Kept.push_back(P);
    return Kept;
}

} // namespace

SongQueue::SongQueue(std::string File) : FFile(std::move(File))
{
    if (!FFile.empty())
        FSongs = ReadPathList(FFile, "song queue", &FLoadNotice);
}

std::string SongQueue::StateFolder()
{
    return XdgBaseDir("XDG_STATE_HOME", ".local/state") + "/vendrel";
}

std::string SongQueue::DefaultPath()
{
    return StateFolder() + "/queue";
}

std::vector<std::string> SongQueue::ReadPathList(const std::string& File, const std::string& What,
                                                 std::string* Notice)
{
    StateFileText Read = ReadStateFile(File, What);
    if (Notice)
        *Notice = Read.Notice;
    std::vector<std::string> Paths;
    for (std::string& Line : Read.Lines)
        if (Keepable(Line))
            Paths.push_back(std::move(Line));
    return Paths;
}

bool SongQueue::WritePathList(const std::string& File, const std::vector<std::string>& Paths)
{
    std::string Text;
    for (const std::string& P : Paths)
        if (Keepable(P))
            Text += P + "\n";
    try {
        const std::size_t Slash = File.rfind('/');
        if (Slash != std::string::npos && Slash > 0)
            MakeFolders(File.substr(0, Slash), 0700);
        ReplaceFile(File, Text);
        return true;
    } catch (const EReplaceFile&) {
        return false;
    }
}

void SongQueue::Changed()
{
    if (!FFile.empty())
        WritePathList(FFile, FSongs);
    if (OnChange)
        OnChange();
}

void SongQueue::Add(const std::vector<std::string>& Songs)
{
    const auto Kept = Keepables(Songs);
    if (Kept.empty())
        return;
    FSongs.insert(FSongs.end(), Kept.begin(), Kept.end());
    Changed();
}

void SongQueue::AddFront(const std::vector<std::string>& Songs)
{
    const auto Kept = Keepables(Songs);
    if (Kept.empty())
        return;
    FSongs.insert(FSongs.begin(), Kept.begin(), Kept.end());
    Changed();
}

void SongQueue::PutFront(const std::vector<std::string>& Songs)
{
    std::vector<std::string> Front;
    for (const std::string& Song : Keepables(Songs))
        if (std::find(Front.begin(), Front.end(), Song) == Front.end())
            Front.push_back(Song);
    if (Front.empty())
        return;
    std::erase_if(FSongs, [&](const std::string& Song) {
        return std::find(Front.begin(), Front.end(), Song) != Front.end();
    });
    FSongs.insert(FSongs.begin(), Front.begin(), Front.end());
    Changed();
}

std::optional<std::string> SongQueue::TakeFirst()
{
    return TakeAt(0);
}

std::optional<std::string> SongQueue::TakeAt(std::size_t Index)
{
    if (Index >= FSongs.size())
        return std::nullopt;
    std::string Song = std::move(FSongs[Index]);
    FSongs.erase(FSongs.begin() + std::ptrdiff_t(Index));
    Changed();
    return Song;
}

void SongQueue::Remove(std::size_t Index)
{
    TakeAt(Index);
}

void SongQueue::Move(std::size_t From, std::size_t To)
{
    if (From >= FSongs.size() || To >= FSongs.size() || From == To)
        return;
    std::string Song = std::move(FSongs[From]);
    FSongs.erase(FSongs.begin() + std::ptrdiff_t(From));
    FSongs.insert(FSongs.begin() + std::ptrdiff_t(To), std::move(Song));
    Changed();
}

void SongQueue::Clear()
{
    if (FSongs.empty())
        return;
    FSongs.clear();
    Changed();
}

} // namespace vendrel
