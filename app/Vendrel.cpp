// The program vendrel: the player window, or one of the command-line reports.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/PlayerMain.h"
#include "cli/LibraryCommand.h"
#include "cli/RenderCommand.h"
#include "cli/SongReport.h"
#include "platform/MidiDevices.h"
#include "session/FileTypes.h"
#include "session/Settings.h"

using namespace vendrel;

namespace {

// --info FILE...: one JSON line per file on stdout; 0 when every file loaded, else 1.
int RunInfo(const std::vector<std::string>& files)
{
    if (files.empty()) {
        std::fprintf(stderr, "vendrel: --info needs at least one FILE; see --help\n");
        return 2;
    }
    bool allLoaded = true;
    for (const std::string& file : files) {
        const vendrel::SongInfo info = vendrel::ReadSongInfo(file);
        allLoaded = allLoaded && info.Loaded;
        std::printf("%s\n", vendrel::SongInfoJson(info).c_str());
    }
    return std::fflush(stdout) == 0 && allLoaded ? 0 : 1;
}

// --devices: one line per MIDI output device, "number<TAB>product name". Opens
// nothing, so it needs neither a display nor a sound server.
int RunDevices()
{
    const int count = vendrel::MidiOutputCount();
    for (int i = 0; i < count; ++i) {
        if (const std::optional<std::string> name = vendrel::MidiOutputName(i))
            std::printf("%d\t%s\n", i, name->c_str());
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
    // Read before any window system exists: the reports need none. The window
    // mode reads its arguments again once Qt has taken its own options.
    const std::vector<std::string> args(argv, argv + argc);
    vendrel::ProgramCommand command = vendrel::ParseCommandLine(args);
    if (command.Mode == vendrel::ProgramMode::Window && !command.Unknown.empty() &&
        !vendrel::WindowSystemReachable(args))
        command = vendrel::ParseCommandLine(args, true);
    switch (command.Mode) {
    case vendrel::ProgramMode::Help:
        std::fputs(vendrel::HelpText().c_str(), stdout);
        return 0;
    case vendrel::ProgramMode::Version:
        std::printf("vendrel %s\n", VENDREL_VERSION);
        return 0;
    case vendrel::ProgramMode::Usage:
        std::fputs(command.Error.c_str(), stderr);
        return 2;
    case vendrel::ProgramMode::Info:
        return RunInfo(command.Files);
    case vendrel::ProgramMode::Devices:
        return RunDevices();
    case vendrel::ProgramMode::Unregister:
        return RunUnregister();
    case vendrel::ProgramMode::Render:
        return vendrel::RunRenderCommand(command.Render, stderr);
    case vendrel::ProgramMode::Library:
        return vendrel::RunLibraryCommand(command.Library, stdout, stderr);
    case vendrel::ProgramMode::Window:
        break;
    }
    return vendrel::RunPlayerWindow(argc, argv);
}
