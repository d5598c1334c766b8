#pragma once
// The lyric window's place kept in the settings file's "LyricForm" section
// ("Top", "Left", "Height", "Width"), for TShowLyricForm's settings link.
//
//   TLyricFormSettingsFile Place(ProgramSettingsPath());
//   Links.Settings = &Place;               // must outlive the lyric windows
//
// Each Load reads the file afresh and each Save rewrites it whole with the other
// sections kept. Window thread.

#include "app/Settings.h"
#include "lyrics/QuorvanShowLyricSoloPlayer.h"

#include <string>

class TLyricFormSettingsFile : public TLyricFormSettings {
public:
    explicit TLyricFormSettingsFile(std::string Path) : FFile(std::move(Path)) {}

    // A missing file, section or key, or a value that is not a number, gives the
    // default (Top 0, Left 0, Height 220, Width DefaultWidth). Never throws.
    TLyricFormPlace Load(int DefaultWidth) override;
    // Throws EReplaceFile "Unable to write to <path>: <reason>".
    void Save(const TLyricFormPlace& Place) override;

    const std::string& Path() const { return FFile.Path(); }

private:
    vendrel::SettingsFile FFile;
};
