// The program vendrel: the player window, or one of the command-line reports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "session/FileTypes.h"
#include "app/PlayerMain.h"
#include "session/Settings.h"
#include "cli/LibraryCommand.h"
#include "cli/RenderCommand.h"
#include "cli/SongReport.h"
#include "platform/MidiDevices.h"

namespace {

void PrintHelp()
{
    std::printf(
        "Usage: vendrel [--] [FILE...]\n"
        "       vendrel --info FILE...\n"
        "       vendrel --devices\n"
        "       vendrel --render FILE --out OUT.wav [--format F] [--tempo-percent P]\n"
        "               [--transpose N] [--mute 1,2,10] [--soundfont SF2] [--timing T]\n"
        "       vendrel --unregister\n"
        "       vendrel --library-add DIR [--pattern P] | --library-remove DIR | --library-scan\n"
        "       vendrel --search WORDS...\n"
        "\n"
        "Plays Standard MIDI Files and karaoke files (.mid, .kar, .rmi).\n"
        "\n"
        "Options:\n"
        "  --info FILE...  print a JSON report of each song, one line per file\n"
        "  --devices       list the MIDI output devices\n"
        "  --unregister    remove the desktop entry and file-type defaults the player wrote\n"
        "                  for this user, and register no more at start\n"
        "  --render FILE   render the song with the built-in synthesizer (44.1 kHz stereo)\n"
        "    --out OUT     the sound file to write: its extension chooses the format\n"
        "                  (.wav, .flac, .ogg, .mp3 where supported); \"-\" is standard\n"
        "                  output; a FIFO or a character device is written in place\n"
        "    --format F    wav, flac, ogg or mp3, whatever OUT's extension says\n"
        "    --tempo-percent P  play at P percent of the song's tempo (default 100)\n"
        "    --transpose N      transpose by N semitones (-127 to 127)\n"
        "    --mute 1,2,10      mute the listed channels (1 to 16)\n"
        "    --soundfont SF2    the SoundFont to play with (default: the system's\n"
        "                       General MIDI SoundFont)\n"
        "    --timing T         fluidsynth (default): every event in the block FluidSynth's\n"
        "                       own renderer plays it in; exact: at the sample of its\n"
        "                       moment in the song, as the player window plays it\n"
        "  --library-add DIR   add a folder of songs to the library and scan it\n"
        "    --pattern P       how its file names read: auto (default), artist-title,\n"
        "                      title-artist or title\n"
        "  --library-remove DIR  remove a folder and its songs from the library\n"
        "  --library-scan  rescan the library's folders and print one summary line\n"
        "  --search WORDS  print the library's songs matching all WORDS (prefixes; case\n"
        "                  and accents ignored) as JSON lines, best first\n"
        "  --help          show this help and exit\n"
        "  --version       show the version and exit\n"
        "  --              the arguments after it are songs, even when they begin with \"-\"\n"
        "\n"
        "Without an option the player window opens with the songs named (or the song open\n"
        "when it last closed); a second start hands its songs to the running player.\n"
        "Qt's window options (-platform NAME, -display DISPLAY, -style STYLE, ...) go\n"
        "before the songs.\n");
}

// --info FILE...: one JSON line per file on stdout; 0 when every file loaded, else 1.
int RunInfo(int count, char** files)
{
    if (count == 0) {
        std::fprintf(stderr, "vendrel: --info needs at least one FILE; see --help\n");
        return 2;
    }
    bool allLoaded = true;
    for (int i = 0; i < count; ++i) {
        const vendrel::SongInfo info = vendrel::ReadSongInfo(files[i]);
        allLoaded = allLoaded && info.Loaded;
        std::printf("%s\n", vendrel::SongInfoJson(info).c_str());
    }
    return std::fflush(stdout) == 0 && allLoaded ? 0 : 1;
}

// --devices: one line per MIDI output device, "number<TAB>product name". Opens
// nothing, so it needs neither a display nor a sound server.
int RunDevices()
{
    const int count = vendrel::MidiOutGetNumDevs();
    for (int i = 0; i < count; ++i) {
        std::string name;
        if (vendrel::MidiOutGetDevCaps(i, name))
            std::printf("%d\t%s\n", i, name.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// --unregister: removes the desktop entry, icon and file-type defaults the player
// wrote for this user, and turns the registration off so the next start leaves them
// alone ([Start] RegisterFileTypes=0).
int RunUnregister()
{
    try {
        vendrel::UnregisterFileTypes(vendrel::UserXdgFolders());
        vendrel::SettingsFile(vendrel::ProgramSettingsPath()).SaveRegisterFileTypes(false);
    } catch (const Exception& e) {
        std::fprintf(stderr, "vendrel: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vendrel %s\n", VENDREL_VERSION);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--info") == 0)
        return RunInfo(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "--devices") == 0)
        return RunDevices();
    if (argc >= 2 && std::strcmp(argv[1], "--unregister") == 0)
        return RunUnregister();
    if (argc >= 2 && vendrel::IsLibraryCommand(argv[1]))
        return vendrel::RunLibraryCommand(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--render") == 0 || std::strncmp(argv[i], "--render=", 9) == 0)
            return vendrel::RunRenderCommand(std::vector<std::string>(argv + 1, argv + argc), stderr);
    }
    // A first argument that looks like an option but is none is an error, never a
    // song; "--" ends the options, so a song whose name begins with '-' follows it.
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] != '\0' && std::strcmp(argv[1], "--") != 0 &&
        !vendrel::IsWindowSystemOption(argv[1])) {
        std::fprintf(stderr, "vendrel: unknown option %s\nUsage: vendrel [--] [FILE...]; see vendrel --help\n", argv[1]);
        return 2;
    }
    return vendrel::RunPlayerWindow(argc, argv);
}
