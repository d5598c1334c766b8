#include "session/RecentFiles.h"

#include "session/SongQueue.h"

#include <algorithm>

namespace vendrel {

RecentFiles::RecentFiles(std::string File) : FFile(std::move(File))
{
    if (!FFile.empty())
        FSongs = SongQueue::ReadPathList(FFile, "recent files", &FLoadNotice);
    if (FSongs.size() > Capacity)
        FSongs.resize(Capacity);
}

std::string RecentFiles::DefaultPath()
{
    return SongQueue::StateFolder() + "/recent";
}

void RecentFiles::Add(const std::string& Path)
{
    if (Path.empty() || Path.find_first_of("\r\n") != std::string::npos)
        return;
    if (!FSongs.empty() && FSongs.front() == Path)
        return;
    std::erase(FSongs, Path);
    FSongs.insert(FSongs.begin(), Path);
    if (FSongs.size() > Capacity)
        FSongs.resize(Capacity);
    Changed();
}

void RecentFiles::Clear()
{
    if (FSongs.empty())
        return;
    FSongs.clear();
    Changed();
}

void RecentFiles::Changed()
{
    if (!FFile.empty())
        SongQueue::WritePathList(FFile, FSongs);
    if (OnChange)
        OnChange();
}

} // namespace vendrel
