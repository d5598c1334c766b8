#pragma once
// SongQueue: the songs waiting to play after the current one, in order. The
// player opens the first of them when a song ends (Cycle up), on Page Down and
// when one is chosen in the queue window. The queue is kept in a file of the
// user's state folder ($XDG_STATE_HOME/vendrel/queue, else
// ~/.local/state/vendrel/queue), one absolute path a line, written after every
// change, so it survives a restart. A song may carry the name of the singer who
// asked for it (a karaoke night, session/KaraokeNight.h): the file keeps it on
// the line after its path, behind a tab (no path begins with one).
//
//   vendrel::SongQueue Queue(vendrel::SongQueue::DefaultPath());
//   Queue.Add({"/songs/b.kar", "/songs/c.mid"});
//   if (auto Next = Queue.TakeFirst()) Open(*Next);
//
// Window thread only. A file that cannot be read (a binary, an oversized or an
// unreadable one) is set aside (session/StateFile.h) and the queue starts empty;
// one that cannot be written keeps the queue in memory (it is lost at the end only).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vendrel {

class SongQueue {
public:
    // Reads the queue kept in File ("" keeps none: memory only).
    explicit SongQueue(std::string File);

    const std::vector<std::string>& Songs() const { return FSongs; }
    // "" or the one line for the user saying where the file that could not be read went.
    const std::string& LoadNotice() const { return FLoadNotice; }
    bool Empty() const { return FSongs.empty(); }
    // The singer of song Index ("" for none, or past the end).
    const std::string& Singer(std::size_t Index) const;

    // --- changes (each one saves the file and calls OnChange); empty paths and
    // paths holding a line break are left out; indexes past the end do nothing
    void Add(const std::vector<std::string>& Songs);        // behind the others
    void AddFront(const std::vector<std::string>& Songs);   // before the others, in their order
    // Before the others, in their order, each once: a song already queued moves
    // there instead of being queued again (a start naming the same songs again).
    void PutFront(const std::vector<std::string>& Songs);
    std::optional<std::string> TakeFirst();                 // nothing when empty
    std::optional<std::string> TakeAt(std::size_t Index);
    void Remove(std::size_t Index);
    void Move(std::size_t From, std::size_t To);            // To is the index it ends at
    void Clear();
    // Song behind the others, sung by Singer (cleaned by CleanSingerName).
    void AddFor(const std::string& Song, const std::string& Singer);
    // Puts the songs in the order Order gives (Order[i]: the index that becomes
    // i); an Order that is no permutation of the indexes does nothing.
    void Reorder(const std::vector<std::size_t>& Order);

    std::function<void()> OnChange;

    // The queue's file in the user's state folder.
    static std::string DefaultPath();
    // The user's state folder of the program ($XDG_STATE_HOME/vendrel ...).
    static std::string StateFolder();

    // One path a line, as the queue and the recent files keep them (LF or CR LF, a
    // byte order mark skipped). What names the file in Notice, which is set to ""
    // or to where a file that could not be read was set aside.
    static std::vector<std::string> ReadPathList(const std::string& File, const std::string& What,
                                                 std::string* Notice = nullptr);
    // False when File could not be written (its folder is made when missing).
    static bool WritePathList(const std::string& File, const std::vector<std::string>& Paths);

private:
    void Changed();

    std::string FFile;
    std::string FLoadNotice;
    std::vector<std::string> FSongs;
    std::vector<std::string> FSingers;   // beside FSongs, same length
};

// A singer's name as it may be kept and shown: control characters and tabs out,
// blanks at the ends trimmed, at most MaxSingerName bytes (a whole UTF-8 letter).
inline constexpr std::size_t MaxSingerName = 40;
std::string CleanSingerName(const std::string& Name);

} // namespace vendrel
