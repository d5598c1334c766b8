#pragma once
// The player's settings file "QuorvanSoloMidiPlayer.ini": its values as plain
// structs with their defaults, the mapping to sections and keys, and where the
// file lives. The windows copy the fields in and out; nothing here knows a window.
//
//   SettingsFile File(ProgramSettingsPath());
//   PlayerSettings S = File.LoadPlayer();         // defaults for whatever is missing
//   S.Top = 120;
//   File.SavePlayer(S);                           // other sections of the file stay
//
// Where: in the user's config folder ($XDG_CONFIG_HOME or ~/.config, subfolder
// "vendrel"); beside the program file only for a portable copy (see
// IsPortableFolder) whose folder is writable. A file beside an installed program
// (earlier versions wrote one into a writable bin/) is carried into the config
// folder the first time, so no one loses their settings. The choice is made once
// per process.
//
// A settings file that is there but cannot be read (no permission, over 4 MiB, a
// read error) is never replaced: the program runs with the defaults, saves
// nothing, and the main window says so once (ReadProblem). A folder or other
// non-file at the path is no settings file: saves fail on it and say why.

#include "lyrics/LyricStageSettings.h"

#include <cstdint>
#include <string>

namespace vendrel {

class IniFile;

inline constexpr const char* SettingsFileName = "QuorvanSoloMidiPlayer.ini";
// A file of this name beside the program makes it a portable copy wherever it lies.
inline constexpr const char* PortableMarkerFileName = "vendrel.portable";

// The lyric text's font. Colours here are 24-bit, red in the low byte (Color24).
struct LyricFontSettings {
    std::string Name = "Arial";
    int Size = 15;                   // points
    std::uint32_t Color = 65535;     // yellow
    bool operator==(const LyricFontSettings&) const = default;
};

// The built-in synthesizer's sound, in the "Midi" section; taken at the next Start.
struct SoundSettings {
    std::string SoundFont;          // "SoundFont": a SoundFont file; "" the system's General MIDI one
    std::string AudioDriver;        // "AudioDriver": "" automatic, else pipewire, pulseaudio, jack or alsa
    int GainPercent = 100;          // "Gain": percent of the synthesizer's usual loudness, 1..400
    bool Reverb = true;             // "Reverb"
    bool Chorus = true;             // "Chorus"
    bool operator==(const SoundSettings&) const = default;
};

// The main window's sections, one field per key, in the file's order.
struct PlayerSettings {
    int Top = 0;                         // "Position" "Top", screen pixels
    int Left = 0;                        // "Position" "Left"
    int OutputPort = 0;                  // "Midi" "Out": device number, -1 none selected
    // "Midi" "OutClient", "OutPort": the ALSA sequencer client and port names of an
    // external device "Out" names, so it is found again when its number changed.
    std::string OutClient;
    std::string OutPortName;
    SoundSettings Sound;                 // the rest of "Midi", but for the volume:
    // "Midi" "Volume": what the volume box drives, "system" (the system's master
    // volume) or "player" (this player's sound alone); and "Midi" "PlayerVolume",
    // the player's own volume 0..65535, which "player" restores at the start.
    bool PlayerVolumeOnly = false;
    int PlayerVolume = 65535;
    std::string MidiFileName;            // "Pfad" "Midi": the song open at the close
    std::uint32_t StartColor = 9211020;  // "Color" "Start": grey 140,140,140
    std::uint32_t EndColor = 11842740;   // "Color" "End": grey 180,180,180
    bool AutoStart = false;              // "Start" "Auto"
    // "Start" "RegisterFileTypes": 0 leaves the desktop's file types alone; missing,
    // on for an installed program and off for one run from its build folder.
    bool RegisterFileTypes = true;
    bool AutoShow = false;               // "Show" "Auto"
    LyricFontSettings LyricFont;         // "Songtext" "Font", "FontSize", "FontColor"
    bool operator==(const PlayerSettings&) const = default;
};

// The lyric window's section "LyricForm", in pixels.
struct LyricFormSettings {
    int Top = 0;
    int Left = 0;
    int Height = 220;
    int Width = 0;  // default: the main window's current width, given when reading
    bool operator==(const LyricFormSettings&) const = default;
};

// The stage lyric view's section "LyricStage": "Background", "Text", "Sung"
// (colours), "Lines", "Screen", "Offset" (ms), as TLyricStageSettings holds them.

// --- mapping to the file's sections and keys
// A missing key or a value that is not a number gives the field's default; so does
// a font size outside 1..500 points, which no font dialog offers and a damaged
// file must not turn into a gigantic font, a gain outside 1..400 % and an audio
// driver not named above. RegisterByDefault is RegisterFileTypes when the key is missing.
PlayerSettings ReadPlayerSettings(const IniFile& Ini, bool RegisterByDefault = true);
// Every key, section by section in the order above ("Position" first).
void WritePlayerSettings(IniFile& Ini, const PlayerSettings& Settings);
LyricFormSettings ReadLyricFormSettings(const IniFile& Ini, int DefaultWidth);
void WriteLyricFormSettings(IniFile& Ini, const LyricFormSettings& Settings);
// Values outside their ranges are brought back into them (Normalised).
TLyricStageSettings ReadLyricStageSettings(const IniFile& Ini);

// A karaoke night's section "Requests": "On" (the phones' request server, off by
// default), "Port", "AutoAdmit" (requests go in without the host's approval),
// "Countdown" (s before a singer's song, 0-30), "Rotation", and "HostPassword":
// the host password's salted hash (windows/HostPassword.h), never the password.
struct TRequestSettings {
    bool On = false;
    int Port = 8080;              // 1..65535
    bool AutoAdmit = true;
    int CountdownSeconds = 10;    // 0..30
    bool Rotation = false;
    std::string HostPasswordHash; // "" for none: the page offers no host actions
    bool operator==(const TRequestSettings&) const = default;
};
TRequestSettings ReadRequestSettings(const IniFile& Ini);
void WriteRequestSettings(IniFile& Ini, const TRequestSettings& Settings);
void WriteLyricStageSettings(IniFile& Ini, const TLyricStageSettings& Settings);

// The file on disk. Each load reads it afresh, each save reads it, changes its own
// sections and replaces the file whole, so the main window's and the lyric
// window's saves keep each other's values. Window thread.
class SettingsFile {
public:
    explicit SettingsFile(std::string Path) : FPath(std::move(Path)) {}
    const std::string& Path() const { return FPath; }

    // Never throw: a missing, damaged or unreadable file gives the defaults.
    PlayerSettings LoadPlayer(bool RegisterByDefault = true) const;
    LyricFormSettings LoadLyricForm(int DefaultWidth) const;
    TLyricStageSettings LoadLyricStage() const;
    TRequestSettings LoadRequests() const;

    // Create the file's folder when it is missing. Throw EReplaceFile
    // "Unable to write to <path>: <reason>"; the old file stays as it was. A file
    // that is there but cannot be read is left alone: these write nothing then.
    void SavePlayer(const PlayerSettings& Settings) const;
    void SaveLyricForm(const LyricFormSettings& Settings) const;
    void SaveLyricStage(const TLyricStageSettings& Settings) const;
    void SaveRequests(const TRequestSettings& Settings) const;
    // Only "Start" "RegisterFileTypes" (vendrel --unregister turns it off).
    void SaveRegisterFileTypes(bool On) const;

    // Empty when the file reads, is not there yet or is no file; else, for the
    // user, why the settings there are not used: "The settings file <path> cannot be read
    // (<reason>). The program starts with its default settings and saves none."
    std::string ReadProblem() const;

private:
    std::string FPath;
};

// --- where the file lives
// The folder of the running program file, with a trailing '/'; empty when the
// system does not say.
std::string ProgramDir();
// The user's config folder for this program, with a trailing '/':
// $XDG_CONFIG_HOME/vendrel/ when that is an absolute path, else ~/.config/vendrel/.
std::string UserConfigDir();
// Whether this process may create and replace files in Folder.
bool FolderWritable(const std::string& Folder);
// Whether ProgramFolder holds a portable copy: it has the marker file
// (PortableMarkerFileName), or it is none of the folders where installed programs
// lie, the bin, sbin and games folders of /, /usr, /usr/local and Home/.local, and
// Home/bin (compared with links resolved). The build folder is portable so.
bool IsPortableFolder(const std::string& ProgramFolder, const std::string& Home);
// Whether ProgramFolder is a build folder: a CMake cache (CMakeCache.txt) in it or
// in one of the three folders above it.
bool InBuildTree(const std::string& ProgramFolder);
// ProgramFolder + SettingsFileName for a portable copy (IsPortableFolder, with
// HomeDir()) in a writable folder, else ConfigFolder + SettingsFileName. Both
// folders end in '/'. In the second case, when the config folder holds no settings
// file yet and the program folder holds one that reads, its text is first written
// to the config folder's (made 0700), so the values the installation came with, or
// an earlier version saved there, carry over; when that cannot be written, the
// program folder's file is the answer (it reads; a save then shows why it fails).
std::string ChooseSettingsPath(const std::string& ProgramFolder, const std::string& ConfigFolder);
// The choice for this process, made at the first call and kept.
const std::string& ProgramSettingsPath();

} // namespace vendrel
