#pragma once
// TSingerMemory: the regulars of karaoke nights. It keeps the names of the singers
// who sang (so the queue window offers them again) and, per singer and song, the
// transposition they sang it in, put back when that singer sings it again.
//
//   TSingerMemory Regulars(TSingerMemory::DefaultPath());
//   Regulars.Load();
//   if (auto Semitones = Regulars.Transpose("Ann", "/songs/a.kar")) ...
//   Regulars.RememberTranspose("Ann", "/songs/a.kar", -2);
//   Regulars.Save();
//
// The file is text: a first line naming the format, then "S<tab>name" for a
// singer and "T<tab>semitones<tab>name<tab>path" for a song (the path last so it
// may hold tabs). Names are CleanSingerName's. Lines that do not read are skipped.
// No Qt; window thread.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vendrel {

class TSingerMemory {
public:
    // Nothing remembered yet; Path is the file Load and Save use ("" for none).
    explicit TSingerMemory(std::string Path);

    // $XDG_STATE_HOME/vendrel/singers.txt, or ~/.local/state/vendrel/... .
    static std::string DefaultPath();

    // The singers remembered, in the order they first sang.
    const std::vector<std::string>& Names() const { return FNames; }
    void RememberName(const std::string& Name);

    // Semitones (-24..24; clamped) Name sang Song in; 0 forgets it (the song's own key).
    std::optional<int> Transpose(const std::string& Name, const std::string& Song) const;
    void RememberTranspose(const std::string& Name, const std::string& Song, int Semitones);

    // Missing or foreign file: nothing remembered. Never throws.
    void Load();
    // Throws EReplaceFile when the file cannot be written.
    void Save() const;
    std::string Text() const;
    void SetText(const std::string& Text);

private:
    std::string FPath;
    std::vector<std::string> FNames;
    std::map<std::pair<std::string, std::string>, int> FTransposes;   // (name, song)
};

} // namespace vendrel
