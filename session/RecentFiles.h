#pragma once
// RecentFiles: the last songs opened, newest first, at most Capacity (10) of them,
// each path once. Offered in the Load button's menu and in the queue window; kept
// in the user's state folder ($XDG_STATE_HOME/vendrel/recent), one path a line,
// written after every change. Each song added joins the desktop's recently used
// files as well (platform/DesktopRecent.h), so file choosers and docks offer it.
//
//   vendrel::RecentFiles Recent(vendrel::RecentFiles::DefaultPath(), vendrel::DesktopRecentPath());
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

    // Reads the list kept in File ("" keeps none: memory only). DesktopList: the
    // desktop's recently-used.xbel that Add writes too ("" none).
    explicit RecentFiles(std::string File, std::string DesktopList = std::string());

    const std::vector<std::string>& Songs() const { return FSongs; }
    // "" or the one line for the user saying where the file that could not be read went.
    const std::string& LoadNotice() const { return FLoadNotice; }
    // Path becomes the newest; the oldest beyond Capacity is dropped. Empty paths
    // and paths holding a line break are left out. The desktop's list hears of
    // every song added, also of one already the newest here.
    void Add(const std::string& Path);
    void Clear();

    std::function<void()> OnChange;

    static std::string DefaultPath();
    // The MIME type the desktop's list gives a song: audio/x-rmid for .rmi, else audio/midi.
    static std::string MimeTypeOf(const std::string& Path);

private:
    void Changed();

    std::string FFile;
    std::string FDesktopList;
    std::string FLoadNotice;
    std::vector<std::string> FSongs;
};

} // namespace vendrel
