/*
 * Keeps the lyric window's place, its mark-next flag and the encodings chosen for songs. The place
 * goes through FFile's own calls; the other values are read and written with an IniFile loaded
 * afresh in the method that needs it. A song's encoding is sought in FMemory first and in the
 * file's section second, and saving with a memory also clears the section's entry. Readers that
 * load the file here answer with a default when that throws, while savers let the exception reach
 * the caller.
 */
#include "windows/LyricFormSettingsFile.h"

#include "session/IniFile.h"
#include "platform/AtomicFile.h"

#include <filesystem>
#include <utility>
#include <vector>

using namespace vendrel;

namespace {

constexpr const char* EncodingSection = "LyricEncoding";
constexpr int KeptSongs = 200;

using TChoices = std::vector<std::pair<std::string, std::string>>;   // song, encoding

// Splits at the first blank, so a song path may hold blanks but an encoding may not: "CP1251
// /songs/my song.kar" gives the song "/songs/my song.kar" with "CP1251". Missing, blanked or
// half-empty entries are skipped, and the rest keep their order, newest first.
TChoices ReadChoices(const vendrel::IniFile& Ini)
{
    TChoices choices;
    for (int i = 1; i <= KeptSongs; ++i) {
        const std::string entry = Ini.ReadString(EncodingSection, "Song" + std::to_string(i), "");
        const std::size_t blank = entry.find(' ');
        if (blank == std::string::npos || blank == 0 || blank + 1 == entry.size())
            continue;
        choices.emplace_back(entry.substr(blank + 1), entry.substr(0, blank));
    }
    return choices;
}

} // namespace

TLyricFormPlace TLyricFormSettingsFile::Load(int DefaultWidth)
{
    const vendrel::LyricFormSettings S = FFile.LoadLyricForm(DefaultWidth);
    return TLyricFormPlace{S.Top, S.Left, S.Height, S.Width};
}

void TLyricFormSettingsFile::Save(const TLyricFormPlace& Place)
{
    FFile.SaveLyricForm(vendrel::LyricFormSettings{Place.Top, Place.Left, Place.Height, Place.Width});
}

bool TLyricFormSettingsFile::HasPlace()
{
    try {
        vendrel::IniFile Ini;
        Ini.Load(FFile.Path());
        return Ini.ValueExists("LyricForm", "Top") || Ini.ValueExists("LyricForm", "Left");
    } catch (...) {
        return false;
    }
}

std::string TLyricFormSettingsFile::SongEncoding(const std::string& SongFileName)
{
    if (FMemory) {
        if (std::string Chosen = FMemory->LyricEncoding(SongFileName); !Chosen.empty())
            return Chosen;
    }
    return SectionEncoding(SongFileName);
}

// The memory is saved before the section is touched, so when that save throws, the older entry is
// still there to read.
void TLyricFormSettingsFile::SaveSongEncoding(const std::string& SongFileName, const std::string& Encoding)
{
    if (!FMemory) {
        SaveSectionEncoding(SongFileName, Encoding);
        return;
    }
    FMemory->RememberLyricEncoding(SongFileName, Encoding);
    FMemory->Save();
    // A choice from before the memory kept them would come back as the fallback.
    if (!SectionEncoding(SongFileName).empty())
        SaveSectionEncoding(SongFileName, std::string());
}

std::string TLyricFormSettingsFile::SectionEncoding(const std::string& SongFileName)
{
    try {
        vendrel::IniFile Ini;
        Ini.Load(FFile.Path());
        for (const auto& [song, encoding] : ReadChoices(Ini))
            if (song == SongFileName)
                return encoding;
    } catch (...) {
    }
    return {};
}

// The song's old entry goes and the new one is put in front: with songs A, B, C, a new choice for
// B gives B, A, C. Numbering restarts at 1, which closes gaps, and a 201st choice falls off the
// end.
void TLyricFormSettingsFile::SaveSectionEncoding(const std::string& SongFileName, const std::string& Encoding)
{
    vendrel::IniFile Ini;
    Ini.Load(FFile.Path());
    TChoices choices = ReadChoices(Ini);
    std::erase_if(choices, [&](const auto& c) { return c.first == SongFileName; });
    if (!Encoding.empty())
        choices.insert(choices.begin(), {SongFileName, Encoding});
    for (int i = 1; i <= KeptSongs; ++i) {
        const std::string key = "Song" + std::to_string(i);
        // Slots past the last choice are blanked only where the key exists, so a short list does
        // not fill the file with empty keys.
        if (std::size_t(i) <= choices.size())
            Ini.WriteString(EncodingSection, key, choices[i - 1].second + " " + choices[i - 1].first);
        else if (Ini.ValueExists(EncodingSection, key))
            Ini.WriteString(EncodingSection, key, "");
    }
    // A bare file name has no parent folder, so there is nothing to make. Mode 0700 keeps a newly
    // made folder to its owner.
    const std::string folder = std::filesystem::path(FFile.Path()).parent_path().string();
    if (!folder.empty())
        vendrel::MakeFolders(folder, 0700);
    Ini.Save(FFile.Path());
}

bool TLyricFormSettingsFile::MarkNextSyllable()
{
    try {
        vendrel::IniFile Ini;
        Ini.Load(FFile.Path());
        return Ini.ReadInteger("LyricForm", "MarkNext", 0) != 0;
    } catch (...) {
        return false;
    }
}

void TLyricFormSettingsFile::SaveMarkNextSyllable(bool On)
{
    vendrel::IniFile Ini;
    Ini.Load(FFile.Path());
    Ini.WriteInteger("LyricForm", "MarkNext", On ? 1 : 0);
    const std::string folder = std::filesystem::path(FFile.Path()).parent_path().string();
    if (!folder.empty())
        vendrel::MakeFolders(folder, 0700);
    Ini.Save(FFile.Path());
}
