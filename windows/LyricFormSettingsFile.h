#pragma once
// The lyric window's place kept in the settings file's "LyricForm" section
// ("Top", "Left", "Height", "Width"), and the encodings chosen by hand for songs
// in a section of their own, for TShowLyricForm's settings link.
//
//   TLyricFormSettingsFile Place(ProgramSettingsPath());
//   Links.Settings = &Place;               // must outlive the lyric windows
//
// Each Load reads the file afresh and each Save rewrites it whole with the other
// sections kept. Window thread.

#include "session/Settings.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"

#include <string>

class TLyricFormSettingsFile : public TLyricFormSettings {
public:
    explicit TLyricFormSettingsFile(std::string Path) : FFile(std::move(Path)) {}

    // A missing file, section or key, or a value that is not a number, gives the
    // default (Top 0, Left 0, Height 220, Width DefaultWidth). Never throws.
    TLyricFormPlace Load(int DefaultWidth) override;
    // Throws EReplaceFile "Unable to write to <path>: <reason>".
    void Save(const TLyricFormPlace& Place) override;
    // The section holds a "Top" or a "Left". Never throws.
    bool HasPlace() override;

    // Section "LyricEncoding": "Song1" (the latest choice) to "Song200", each
    // "<encoding> <song path>". Reading never throws; a damaged entry is no choice.
    std::string SongEncoding(const std::string& SongFileName) override;
    // Throws EReplaceFile as Save does.
    void SaveSongEncoding(const std::string& SongFileName, const std::string& Encoding) override;

    const std::string& Path() const { return FFile.Path(); }

private:
    vendrel::SettingsFile FFile;
};
