/*
 * Maps inotify watch descriptors to folder names, so that the raw events read from the kernel come
 * out as a list of changed folders. Add and Remove keep the map and the kernel's watches in step;
 * Changes drains the queue and drops the entry of a folder that has itself gone.
 */
#include "platform/FolderWatch.h"

#include <algorithm>
#include <sys/inotify.h>
#include <unistd.h>

namespace vendrel {

namespace {

constexpr uint32_t Mask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatch::FolderWatch() : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

bool FolderWatch::Add(const std::string& folder)
{
    if (!FFd)
        return false;
    const int wd = ::inotify_add_watch(FFd.Get(), folder.c_str(), Mask);
    if (wd < 0)
        return false;
    // The kernel gives a folder watched already its old descriptor again, so a second Add leaves
    // one entry, under the path given last.
    FFolders[wd] = folder;
    return true;
}

void FolderWatch::Remove(const std::string& folder)
{
    for (auto it = FFolders.begin(); it != FFolders.end(); ++it)
        if (it->second == folder) {
            ::inotify_rm_watch(FFd.Get(), it->first);
            FFolders.erase(it);
            return;
        }
}

void FolderWatch::Clear()
{
    for (const auto& [wd, folder] : FFolders)
        ::inotify_rm_watch(FFd.Get(), wd);
    FFolders.clear();
}

std::vector<std::string> FolderWatch::Folders() const
{
    std::vector<std::string> out;
    for (const auto& [wd, folder] : FFolders)
        out.push_back(folder);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> FolderWatch::Changes()
{
    std::vector<std::string> changed;
    if (!FFd)
        return changed;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(FFd.Get(), buffer, sizeof buffer);
        if (n <= 0)
            break;   // EAGAIN: nothing more waiting
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Moves on before the lookup, so that a skipped event is passed too; len counts the
            // name with its padding.
            at += ssize_t(sizeof(inotify_event) + e->len);
            // Events queued before a Remove can still arrive; their descriptor is no longer in the
            // map.
            const auto found = FFolders.find(e->wd);
            if (found == FFolders.end())
                continue;
            if (std::find(changed.begin(), changed.end(), found->second) == changed.end())
                changed.push_back(found->second);
            if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // IN_IGNORED means the kernel has dropped the watch already. A moved folder would
                // still be watched under its old name, so that watch is ended here.
                if (!(e->mask & IN_IGNORED))
                    ::inotify_rm_watch(FFd.Get(), e->wd);
                FFolders.erase(found);
            }
        }
    }
    return changed;
}

} // namespace vendrel
