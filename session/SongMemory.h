#pragma once
// SongMemory: what the player remembers of each song the user has practised, so a
// song opens again as it was left: its tempo percent, transposition, channel mutes
// and A-B loop; and, apart from those, the lyric encoding chosen by hand for a
// song. The most recently used songs come first; beyond Capacity (the encodings:
// EncodingCapacity) the oldest are forgotten. A song whose values are all its own
// is not kept.
//
//   SongMemory Memory(SongMemory::DefaultPath());
//   Memory.Load();                                  // missing or damaged: empty
//   if (auto P = Memory.Find("/songs/a.kar")) ...   // the values kept for it
//   Memory.Remember("/songs/a.kar", Practice);      // now the most recent
//   Memory.RememberLyricEncoding("/songs/a.kar", "windows-1251");
//   Memory.Save();                                  // EReplaceFile when it cannot
//
// The file is text, one song a line, most recent first, after a first line naming
// the format: tempo percent, transposition, the muted channels as four hex digits
// (bit N for channel N + 1), A and B bar (from 0, -1 none), then the path, each
// after a tab. The path comes last so it may hold tabs; a path holding a line
// break cannot be kept. An encoding is a line "encoding", its name and the path,
// after tabs, below the songs' values. Line ends may be LF, CR LF or CR, a UTF-8
// byte order mark and a first line other than the format line are skipped, and so
// are lines that do not read; a file of which nothing reads, a binary or an
// oversized one is set aside (session/StateFile.h) instead of being replaced. No Qt;
// window thread.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vendrel {

// A song's practice values.
struct SongPractice {
    int TempoPercent = 100;         // percent of the song's own tempo, 1..1000
    int Transpose = 0;              // semitones, -127..127
    std::array<bool, 16> Mutes{};   // entry N - 1 for channel N
    int LoopFirstBar = -1;          // A-B loop: first and last bar played, from 0;
    int LoopLastBar = -1;           // -1 for none (then both are -1)

    bool HasLoop() const { return LoopFirstBar >= 0 && LoopLastBar >= LoopFirstBar; }
    // All values are the song's own: nothing to remember.
    bool IsDefault() const { return *this == SongPractice{}; }
    bool operator==(const SongPractice&) const = default;
};

class SongMemory {
public:
    static constexpr std::size_t DefaultCapacity = 500;
    static constexpr std::size_t EncodingCapacity = 200;

    // Nothing remembered yet; Path is the file Load and Save use.
    explicit SongMemory(std::string Path, std::size_t Capacity = DefaultCapacity);

    // $XDG_STATE_HOME/vendrel/song-memory.txt, or ~/.local/state/vendrel/... .
    static std::string DefaultPath();
    const std::string& Path() const { return FPath; }

    // --- the songs, by path (compared as bytes)
    std::optional<SongPractice> Find(const std::string& Song) const;
    // Keeps Practice for Song as the most recent; values out of range are clamped
    // (a loop without a valid pair of bars is dropped). Default values, an empty
    // path or one holding a line break forget the song instead.
    void Remember(const std::string& Song, const SongPractice& Practice);
    void Forget(const std::string& Song);
    std::size_t Count() const { return FSongs.size(); }

    // --- the lyric encoding chosen by hand for a song (a name as LyricEncodingName
    // gives it), kept apart from its practice values: "" for none
    std::string LyricEncoding(const std::string& Song) const;
    // Keeps Encoding for Song as the most recent choice; "" forgets the choice (as
    // do an empty path or one holding a line break, and a name holding a tab).
    void RememberLyricEncoding(const std::string& Song, const std::string& Encoding);

    // --- the file
    // Replaces what is remembered by the file's content; a missing file reads as
    // empty, one that cannot be read is set aside and reads as empty. Never throws.
    void Load();
    // "" or the one line for the user saying where the last Load put the file aside.
    const std::string& LoadNotice() const { return FLoadNotice; }
    // Writes the whole file (its folder is made when missing). Throws EReplaceFile
    // "Unable to write to <path>: <reason>"; the old file then stays as it was.
    void Save() const;

    // The file's text, and reading it (what Load and Save do with the file).
    std::string Text() const;
    void SetText(const std::string& Text);

private:
    struct Entry {
        std::string Song;
        SongPractice Practice;
    };
    // Takes the songs of the file's lines; the number of lines that did not read.
    std::size_t ReadLines(const std::vector<std::string>& Lines);

    std::string FPath;
    std::string FLoadNotice;
    std::size_t FCapacity;
    std::vector<Entry> FSongs;   // most recent first
    std::vector<std::pair<std::string, std::string>> FEncodings;   // song, encoding; most recent first
};

} // namespace vendrel
