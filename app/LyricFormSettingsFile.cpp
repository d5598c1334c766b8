/*
 * Copies the place field by field between the lyric window's struct and the settings file's,
 * Height before Width both ways.
 */
#include "app/LyricFormSettingsFile.h"

TLyricFormPlace TLyricFormSettingsFile::Load(int DefaultWidth)
{
    const vendrel::LyricFormSettings S = FFile.LoadLyricForm(DefaultWidth);
    return TLyricFormPlace{S.Top, S.Left, S.Height, S.Width};
}

void TLyricFormSettingsFile::Save(const TLyricFormPlace& Place)
{
    FFile.SaveLyricForm(vendrel::LyricFormSettings{Place.Top, Place.Left, Place.Height, Place.Width});
}
