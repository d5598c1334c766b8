#pragma once
// Watches folders for changes to the files in them (Linux inotify, one watch per
// folder): a file written and closed, made, removed, renamed in or out, or its
// attributes changed. A watch on a folder does not reach its sub-folders: add each.
//
//   FolderWatch W;
//   W.Add("/songs"); W.Add("/songs/disc1");
//   poll W.Descriptor() for reading (a QSocketNotifier), then:
//   for (const std::string& Folder : W.Changes()) ...   // folders where something changed
//
// One thread at a time. Without inotify (Valid false) nothing is ever reported.

#include "platform/FileDescriptor.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vendrel {

class FolderWatch {
public:
    FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Valid() const { return bool(FFd); }
    // Readable when changes are waiting; -1 when not Valid.
    int Descriptor() const { return FFd.Get(); }

    // False when the folder cannot be watched (gone, no permission, the user's
    // watch limit reached). A folder watched already stays watched, nothing missed.
    bool Add(const std::string& Folder);
    void Remove(const std::string& Folder);
    // Every watch removed.
    void Clear();
    std::vector<std::string> Folders() const;

    // Reads what is waiting without blocking: each folder with a change once, in the
    // order first seen. A watched folder that is itself removed or moved is reported
    // and no longer watched.
    std::vector<std::string> Changes();

private:
    FileDescriptor FFd;
    std::unordered_map<int, std::string> FFolders;   // watch descriptor -> folder
};

} // namespace vendrel
