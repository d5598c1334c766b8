#pragma once
// RecentFiles: the last songs opened, newest first, at most Capacity (10) of them,
// each path once. Offered in the Load button's menu and in the queue window; kept
// in the user's state folder ($XDG_STATE_HOME/vendrel/recent), one path a line,
// written after every change.
//
//   vendrel::RecentFiles Recent(vendrel::RecentFiles::DefaultPath());
//   Recent.Add("/songs/a.kar");      // a.kar first, an older entry of it dropped
//
// Window thread only. A file that cannot be read is set aside (session/StateFile.h)
// and the list starts empty; one that cannot be written keeps the list in memory.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vendrel {

class RecentFiles {
public:
    static constexpr std::size_t Capacity = 10;

    // Reads the list kept in File ("" keeps none: memory only).
    explicit RecentFiles(std::string File);

    const std::vector<std::string>& Songs() const { return FSongs; }
    // "" or the one line for the user saying where the file that could not be read went.
    const std::string& LoadNotice() const { return FLoadNotice; }
    // Path becomes the newest; the oldest beyond Capacity is dropped. Empty paths
    // and paths holding a line break are left out.
    void Add(const std::string& Path);
    void Clear();

    std::function<void()> OnChange;

    static std::string DefaultPath();

private:
    void Changed();

    std::string FFile;
    std::string FLoadNotice;
    std::vector<std::string> FSongs;
};

} // namespace vendrel
