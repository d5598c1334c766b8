/*
 * Keeps the recent songs in memory and rewrites their file whole after each change. Add and Clear
 * edit FSongs and then call Changed, which writes the file before it calls OnChange, so a listener
 * runs after the write.
 */
#include "session/RecentFiles.h"

#include "session/SongQueue.h"
#include "platform/DesktopRecent.h"

#include <algorithm>
#include <cctype>

namespace vendrel {

RecentFiles::RecentFiles(std::string File, std::string DesktopList)
    : FFile(std::move(File)), FDesktopList(std::move(DesktopList))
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
    if (!FDesktopList.empty())
        AddToDesktopRecent(FDesktopList, Path, MimeTypeOf(Path));
    if (!FSongs.empty() && FSongs.front() == Path)
        return;
    // Erasing the old entry before inserting keeps each path once: with A, B, C in the list,
    // adding C gives C, A, B.
    std::erase(FSongs, Path);
    FSongs.insert(FSongs.begin(), Path);
    if (FSongs.size() > Capacity)
        FSongs.resize(Capacity);
    Changed();
}

std::string RecentFiles::MimeTypeOf(const std::string& Path)
{
    std::string Tail = Path.size() >= 4 ? Path.substr(Path.size() - 4) : std::string();
    // std::tolower is undefined for negative char values, so bytes of non-ASCII names go through
    // unsigned char first.
    for (char& C : Tail)
        C = char(std::tolower(static_cast<unsigned char>(C)));
    return Tail == ".rmi" ? "audio/x-rmid" : "audio/midi";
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
