#pragma once
// The lyric window's place kept in the settings file's "LyricForm" section
// ("Top", "Left", "Height", "Width"), and the encodings chosen by hand for songs
// in the song memory (beside each song's practice values), for TShowLyricForm's
// settings link. Choices made before the memory kept them, in the settings file's
// "LyricEncoding" section, are still read; a new choice for such a song replaces
// its entry there.
//
//   TLyricFormSettingsFile Place(ProgramSettingsPath(), &Controller.Memory());
//   Links.Settings = &Place;               // must outlive the lyric windows
//
// Each Load reads the file afresh and each Save rewrites it whole with the other
// sections kept. Window thread.

#include "session/Settings.h"
#include "session/SongMemory.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"

#include <string>
namespace vendrel {

class TLyricFormSettingsFile : public TLyricFormSettings {
public:
    // Memory: where the encodings go (not owned, outlives this); nullptr keeps them
    // in the settings file's section alone.
    explicit TLyricFormSettingsFile(std::string Path, SongMemory* Memory = nullptr)
        : FFile(std::move(Path)), FMemory(Memory)
    {
    }

    // A missing file, section or key, or a value that is not a number, gives the
    // default (Top 0, Left 0, Height 220, Width DefaultWidth). Never throws.
    TLyricFormPlace Load(int DefaultWidth) override;
    // Throws EReplaceFile "Unable to write to <path>: <reason>".
    void Save(const TLyricFormPlace& Place) override;
    // The section holds a "Top" or a "Left". Never throws.
    bool HasPlace() override;

    // The memory's choice, else the section "LyricEncoding": "Song1" (the latest
    // choice) to "Song200", each "<encoding> <song path>". Reading never throws; a
    // damaged entry is no choice.
    std::string SongEncoding(const std::string& SongFileName) override;
    // Into the memory (and out of the section). Throws EReplaceFile as Save does.
    void SaveSongEncoding(const std::string& SongFileName, const std::string& Encoding) override;

    // "LyricForm" "MarkNext" (0 or 1). Reading never throws; saving throws as Save does.
    bool MarkNextSyllable() override;
    void SaveMarkNextSyllable(bool On) override;

    const std::string& Path() const { return FFile.Path(); }

private:
    std::string SectionEncoding(const std::string& SongFileName);
    // Writes the section's choices with SongFileName's set to Encoding ("" none).
    void SaveSectionEncoding(const std::string& SongFileName, const std::string& Encoding);

    vendrel::SettingsFile FFile;
    SongMemory* FMemory;
};

} // namespace vendrel
