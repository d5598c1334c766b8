/*
 * Maps the settings structs to sections and keys of one ini file and works out where that file
 * lies. A load fills a fresh IniFile from disk and hands it to the matching Read function. A save
 * goes through SaveSections, which loads the present file, lets a Write function set its own keys
 * and saves the result whole. No settings values are held between calls; only the path is, chosen
 * once by ProgramSettingsPath through ChooseSettingsPath. SaveSections and ReadProblem share the
 * test Unreadable, so what the user is told agrees with what saves do.
 */
#include "session/Settings.h"

#include "session/IniFile.h"
#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace vendrel {

namespace {

constexpr int MinFontSize = 1;
constexpr int MaxFontSize = 500;
constexpr int MinGainPercent = 1;
constexpr int MaxGainPercent = 400;
const char* const AudioDrivers[] = {"", "pipewire", "pulseaudio", "jack", "alsa"};

// Whether a load's reason means a settings file is there that could not be read
// (no permission, too long, a read error), as opposed to none being there: nothing
// at the path, or a folder or other non-file, which a save then fails to replace
// and says so.
bool Unreadable(int Reason)
{
    return Reason != 0 && Reason != ENOENT && Reason != ENOTDIR && Reason != EISDIR && Reason != EINVAL;
}

// Load has to come before WriteSections: the keys already in the file are then in Ini and go back
// out with the changed ones. A missing file (ENOENT) does not stop the save, which is how the
// first one creates the file.
void SaveSections(const std::string& Path, auto&& WriteSections)
{
    IniFile Ini;
    if (Unreadable(Ini.Load(Path)))
        return;   // a file we cannot read is one we must not replace
    WriteSections(Ini);
    const std::string Folder = FolderOfFile(Path);
    if (!Folder.empty())
        MakeFolders(Folder, 0700);
    Ini.Save(Path);
}

} // namespace

// Each read passes the field's present value as the fallback, so the defaults stand in one place,
// the struct's initialisers. A new key needs its line here and the same section and key name in
// WritePlayerSettings.
PlayerSettings ReadPlayerSettings(const IniFile& Ini, bool RegisterByDefault)
{
    PlayerSettings S;
    // Has to be set before the "RegisterFileTypes" key is read below, since that read takes the
    // field as its fallback.
    S.RegisterFileTypes = RegisterByDefault;
    S.Top = Ini.ReadInteger("Position", "Top", S.Top);
    S.Left = Ini.ReadInteger("Position", "Left", S.Left);
    S.OutputPort = Ini.ReadInteger("Midi", "Out", S.OutputPort);
    S.OutClient = Ini.ReadString("Midi", "OutClient", S.OutClient);
    S.OutPortName = Ini.ReadString("Midi", "OutPort", S.OutPortName);
    S.Sound.SoundFont = Ini.ReadString("Midi", "SoundFont", S.Sound.SoundFont);
    const std::string Driver = Ini.ReadString("Midi", "AudioDriver", S.Sound.AudioDriver);
    // The comparison is exact, case included: "jack" is taken, while "Jack" matches no entry and
    // leaves the default driver.
    for (const char* Known : AudioDrivers)
        if (Driver == Known)
            S.Sound.AudioDriver = Driver;
    // A gain out of range is dropped, not clamped: 500 gives the default 100, not 400. The player
    // volume and the font size below are treated the same way.
    const int Gain = Ini.ReadInteger("Midi", "Gain", S.Sound.GainPercent);
    if (Gain >= MinGainPercent && Gain <= MaxGainPercent)
        S.Sound.GainPercent = Gain;
    S.Sound.Reverb = Ini.ReadBool("Midi", "Reverb", S.Sound.Reverb);
    S.Sound.Chorus = Ini.ReadBool("Midi", "Chorus", S.Sound.Chorus);
    // Only the exact text "player" selects the player's own volume; a missing key or another word
    // means the system's.
    S.PlayerVolumeOnly = Ini.ReadString("Midi", "Volume", "system") == "player";
    const int PlayerVolume = Ini.ReadInteger("Midi", "PlayerVolume", S.PlayerVolume);
    if (PlayerVolume >= 0 && PlayerVolume <= 65535)
        S.PlayerVolume = PlayerVolume;
    S.MidiFileName = Ini.ReadString("Pfad", "Midi", S.MidiFileName);
    // Colours pass through the file as signed integers, and the casts keep all 32 bits: 0xFFFFFFFF
    // is written as -1 and becomes 0xFFFFFFFF again here.
    S.StartColor = std::uint32_t(Ini.ReadInteger("Color", "Start", int(S.StartColor)));
    S.EndColor = std::uint32_t(Ini.ReadInteger("Color", "End", int(S.EndColor)));
    S.AutoStart = Ini.ReadBool("Start", "Auto", S.AutoStart);
    S.RegisterFileTypes = Ini.ReadBool("Start", "RegisterFileTypes", S.RegisterFileTypes);
    S.AutoShow = Ini.ReadBool("Show", "Auto", S.AutoShow);
    S.LyricFont.Name = Ini.ReadString("Songtext", "Font", S.LyricFont.Name);
    const int Size = Ini.ReadInteger("Songtext", "FontSize", S.LyricFont.Size);
    if (Size >= MinFontSize && Size <= MaxFontSize)
        S.LyricFont.Size = Size;
    S.LyricFont.Color = std::uint32_t(Ini.ReadInteger("Songtext", "FontColor", int(S.LyricFont.Color)));
    return S;
}

// Values go out as they stand; the range checks are in ReadPlayerSettings and take effect at the
// next load.
void WritePlayerSettings(IniFile& Ini, const PlayerSettings& S)
{
    Ini.WriteInteger("Position", "Top", S.Top);
    Ini.WriteInteger("Position", "Left", S.Left);
    Ini.WriteInteger("Midi", "Out", S.OutputPort);
    Ini.WriteString("Midi", "OutClient", S.OutClient);
    Ini.WriteString("Midi", "OutPort", S.OutPortName);
    Ini.WriteString("Midi", "SoundFont", S.Sound.SoundFont);
    Ini.WriteString("Midi", "AudioDriver", S.Sound.AudioDriver);
    Ini.WriteInteger("Midi", "Gain", S.Sound.GainPercent);
    Ini.WriteBool("Midi", "Reverb", S.Sound.Reverb);
    Ini.WriteBool("Midi", "Chorus", S.Sound.Chorus);
    Ini.WriteString("Midi", "Volume", S.PlayerVolumeOnly ? "player" : "system");
    Ini.WriteInteger("Midi", "PlayerVolume", S.PlayerVolume);
    Ini.WriteString("Pfad", "Midi", S.MidiFileName);
    Ini.WriteInteger("Color", "Start", int(S.StartColor));
    Ini.WriteInteger("Color", "End", int(S.EndColor));
    Ini.WriteBool("Start", "Auto", S.AutoStart);
    Ini.WriteBool("Start", "RegisterFileTypes", S.RegisterFileTypes);
    Ini.WriteBool("Show", "Auto", S.AutoShow);
    Ini.WriteString("Songtext", "Font", S.LyricFont.Name);
    Ini.WriteInteger("Songtext", "FontSize", S.LyricFont.Size);
    Ini.WriteInteger("Songtext", "FontColor", int(S.LyricFont.Color));
}

LyricFormSettings ReadLyricFormSettings(const IniFile& Ini, int DefaultWidth)
{
    LyricFormSettings S;
    S.Top = Ini.ReadInteger("LyricForm", "Top", S.Top);
    S.Left = Ini.ReadInteger("LyricForm", "Left", S.Left);
    S.Height = Ini.ReadInteger("LyricForm", "Height", S.Height);
    S.Width = Ini.ReadInteger("LyricForm", "Width", DefaultWidth);
    return S;
}

void WriteLyricFormSettings(IniFile& Ini, const LyricFormSettings& S)
{
    Ini.WriteInteger("LyricForm", "Top", S.Top);
    Ini.WriteInteger("LyricForm", "Left", S.Left);
    Ini.WriteInteger("LyricForm", "Height", S.Height);
    Ini.WriteInteger("LyricForm", "Width", S.Width);
}

TLyricStageSettings ReadLyricStageSettings(const IniFile& Ini)
{
    TLyricStageSettings S;
    S.Background = std::uint32_t(Ini.ReadInteger("LyricStage", "Background", int(S.Background)));
    S.Text = std::uint32_t(Ini.ReadInteger("LyricStage", "Text", int(S.Text)));
    S.Sung = std::uint32_t(Ini.ReadInteger("LyricStage", "Sung", int(S.Sung)));
    S.Lines = Ini.ReadInteger("LyricStage", "Lines", S.Lines);
    S.Screen = Ini.ReadInteger("LyricStage", "Screen", S.Screen);
    S.OffsetMs = Ini.ReadInteger("LyricStage", "Offset", S.OffsetMs);
    S.SecondSung = std::uint32_t(Ini.ReadInteger("LyricStage", "SecondSung", int(S.SecondSung)));
    S.Outline = Ini.ReadBool("LyricStage", "Outline", S.Outline);
    return Normalised(S);
}

void WriteLyricStageSettings(IniFile& Ini, const TLyricStageSettings& S)
{
    Ini.WriteInteger("LyricStage", "Background", int(S.Background));
    Ini.WriteInteger("LyricStage", "Text", int(S.Text));
    Ini.WriteInteger("LyricStage", "Sung", int(S.Sung));
    Ini.WriteInteger("LyricStage", "Lines", S.Lines);
    Ini.WriteInteger("LyricStage", "Screen", S.Screen);
    Ini.WriteInteger("LyricStage", "Offset", S.OffsetMs);
    Ini.WriteInteger("LyricStage", "SecondSung", int(S.SecondSung));
    Ini.WriteBool("LyricStage", "Outline", S.Outline);
}

TRequestSettings ReadRequestSettings(const IniFile& Ini)
{
    TRequestSettings S;
    S.On = Ini.ReadBool("Requests", "On", S.On);
    // Unlike the gain, the port and the countdown are clamped to the nearest limit: port 70000
    // becomes 65535, port 0 becomes 1, and a countdown of 45 becomes 30.
    S.Port = std::clamp(Ini.ReadInteger("Requests", "Port", S.Port), 1, 65535);
    S.AutoAdmit = Ini.ReadBool("Requests", "AutoAdmit", S.AutoAdmit);
    S.CountdownSeconds = std::clamp(Ini.ReadInteger("Requests", "Countdown", S.CountdownSeconds), 0, 30);
    S.Rotation = Ini.ReadBool("Requests", "Rotation", S.Rotation);
    S.HostPasswordHash = Ini.ReadString("Requests", "HostPassword", "");
    return S;
}

void WriteRequestSettings(IniFile& Ini, const TRequestSettings& S)
{
    Ini.WriteBool("Requests", "On", S.On);
    Ini.WriteInteger("Requests", "Port", S.Port);
    Ini.WriteBool("Requests", "AutoAdmit", S.AutoAdmit);
    Ini.WriteInteger("Requests", "Countdown", S.CountdownSeconds);
    Ini.WriteBool("Requests", "Rotation", S.Rotation);
    Ini.WriteString("Requests", "HostPassword", S.HostPasswordHash);
}

TRequestSettings SettingsFile::LoadRequests() const
{
    IniFile Ini;
    // The reason Load returns is dropped here and in the other loads; ReadProblem is where the
    // user learns of a file that cannot be read.
    Ini.Load(FPath);
    return ReadRequestSettings(Ini);
}

void SettingsFile::SaveRequests(const TRequestSettings& Settings) const
{
    SaveSections(FPath, [&](IniFile& Ini) { WriteRequestSettings(Ini, Settings); });
}

PlayerSettings SettingsFile::LoadPlayer(bool RegisterByDefault) const
{
    IniFile Ini;
    Ini.Load(FPath);
    return ReadPlayerSettings(Ini, RegisterByDefault);
}

LyricFormSettings SettingsFile::LoadLyricForm(int DefaultWidth) const
{
    IniFile Ini;
    Ini.Load(FPath);
    return ReadLyricFormSettings(Ini, DefaultWidth);
}

TLyricStageSettings SettingsFile::LoadLyricStage() const
{
    IniFile Ini;
    Ini.Load(FPath);
    return ReadLyricStageSettings(Ini);
}

void SettingsFile::SavePlayer(const PlayerSettings& Settings) const
{
    SaveSections(FPath, [&](IniFile& Ini) { WritePlayerSettings(Ini, Settings); });
}

void SettingsFile::SaveLyricForm(const LyricFormSettings& Settings) const
{
    SaveSections(FPath, [&](IniFile& Ini) { WriteLyricFormSettings(Ini, Settings); });
}

void SettingsFile::SaveLyricStage(const TLyricStageSettings& Settings) const
{
    SaveSections(FPath, [&](IniFile& Ini) { WriteLyricStageSettings(Ini, Settings); });
}

void SettingsFile::SaveRegisterFileTypes(bool On) const
{
    // Sets one key in the loaded file instead of going through WritePlayerSettings, which would
    // need a full PlayerSettings and rewrite the other values too.
    SaveSections(FPath, [&](IniFile& Ini) { Ini.WriteBool("Start", "RegisterFileTypes", On); });
}

std::string SettingsFile::ReadProblem() const
{
    std::string Text;
    // Reads the file anew, so the answer is about its state now and not at an earlier load. The
    // text itself is not used, only the reason.
    const int Reason = ReadSmallFileReason(FPath, Text);
    if (!Unreadable(Reason))
        return std::string();
    return "The settings file " + FPath + " cannot be read (" + SystemErrorText(Reason) +
           "). The program starts with its default settings and saves none.";
}

std::string ProgramDir()
{
    return FolderOfFile(ProgramFilePath());
}

std::string UserConfigDir()
{
    return WithTrailingSlash(XdgBaseDir("XDG_CONFIG_HOME", ".config")) + "vendrel/";
}

bool FolderWritable(const std::string& Folder)
{
    return CanReplaceFilesIn(Folder);
}

bool IsPortableFolder(const std::string& ProgramFolder, const std::string& Home)
{
    namespace fs = std::filesystem;
    if (ProgramFolder.empty())
        return false;
    // The marker is looked for before the installed folders are compared, so it makes even a copy
    // in /usr/bin portable.
    if (PathLookUpError(WithTrailingSlash(ProgramFolder) + PortableMarkerFileName) == 0)
        return true;
    std::error_code Error;
    // Follows links in the part of the path that exists. Where /bin is a link to /usr/bin, a
    // program started from either folder is thus found to be installed. If resolving fails, the
    // path is only tidied as text.
    auto Resolved = [&](const std::string& Folder) {
        const fs::path P = fs::weakly_canonical(fs::path(Folder), Error);
        return Error ? fs::path(Folder).lexically_normal() : P;
    };
    const fs::path Program = Resolved(ProgramFolder);
    std::vector<std::string> Installed;
    // The empty prefix stands for the root and gives /bin, /sbin and /games. Four prefixes with
    // three subfolders make 12 folders, and Home/bin below is the 13th.
    for (const std::string& Prefix : {std::string(), std::string("/usr"), std::string("/usr/local"), Home + "/.local"})
        for (const char* Sub : {"/bin", "/sbin", "/games"})
            Installed.push_back(Prefix + Sub);
    Installed.push_back(Home + "/bin");
    for (const std::string& Folder : Installed)
        if (Resolved(Folder) == Program || fs::path(Folder).lexically_normal() == fs::path(ProgramFolder).lexically_normal())
            return false;
    return true;
}

bool InBuildTree(const std::string& ProgramFolder)
{
    if (ProgramFolder.empty())
        return false;
    std::string Folder = WithTrailingSlash(ProgramFolder);
    // Up = 0 tests the folder itself and 1 to 3 the folders above it. From /src/build/app/ the
    // second try is /src/build/app/../CMakeCache.txt, which the system resolves to the one in
    // /src/build.
    for (int Up = 0; Up <= 3; ++Up) {
        if (PathLookUpError(Folder + "CMakeCache.txt") == 0)
            return true;
        Folder += "../";
    }
    return false;
}

std::string ChooseSettingsPath(const std::string& ProgramFolder, const std::string& ConfigFolder)
{
    // A portable copy in a folder that cannot be written does not stop here: it goes on to the
    // config folder like an installed program, and its settings file may be carried over below.
    if (!ProgramFolder.empty() && IsPortableFolder(ProgramFolder, HomeDir()) && FolderWritable(ProgramFolder))
        return WithTrailingSlash(ProgramFolder) + SettingsFileName;
    const std::string Config = WithTrailingSlash(ConfigFolder) + SettingsFileName;
    // Only ENOENT, nothing at that path, lets the carry-over go on. A file already there, or a
    // look-up that fails for another reason, ends here, so the older file beside the program does
    // not replace newer settings.
    if (ProgramFolder.empty() || PathLookUpError(Config) != ENOENT)
        return Config;
    const std::string Beside = WithTrailingSlash(ProgramFolder) + SettingsFileName;
    std::string Text;
    // With no readable file beside the program there is nothing to carry over, and the config path
    // is the answer even though no file is there yet.
    if (!ReadSmallFile(Beside, Text))
        return Config;
    try {
        // The folder has to exist before ReplaceFile can put a file into it. An EReplaceFile from
        // either step leads to the file beside the program, so its values are still read in this
        // run.
        MakeFolders(ConfigFolder, 0700);
        ReplaceFile(Config, Text);
    } catch (const EReplaceFile&) {
        return Beside;
    }
    return Config;
}

const std::string& ProgramSettingsPath()
{
    // The static is initialised at the first call, even when threads race for it, so the possible
    // copy in ChooseSettingsPath runs once. Later changes to the environment or the folders do not
    // move the path while the process runs.
    static const std::string Path = ChooseSettingsPath(ProgramDir(), UserConfigDir());
    return Path;
}

} // namespace vendrel
