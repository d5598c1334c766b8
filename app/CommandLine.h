#pragma once
// The program's command line, read by QCommandLineParser: which mode the program
// runs in (the window, --info, --devices, --render, --unregister, --help, --version)
// and the values it was given (the window's --requests among them); the song library's --library-add, --library-remove,
// --library-scan and --search too. Options may stand anywhere before a "--"; every
// argument after it is a song, even one that begins with "-". "-h" is --help.
//
//   const ProgramCommand c = ParseCommandLine({"vendrel", "a.kar", "--", "-odd.mid"});
//   // c.Mode == ProgramMode::Window, c.Files == {"a.kar", "-odd.mid"}
//
// Qt's own window options (-platform NAME, -style S, ...) are not known here: the
// application object takes them out of the arguments. So the first reading, before
// that object exists, leaves unknown options of the window mode in Unknown; the
// window reads its arguments again once Qt has taken its own, and only then is an
// unknown option an error (WindowOptionsTaken).
//
// Pure functions of their arguments; any thread.

#include "cli/LibraryCommand.h"
#include "cli/RenderCommand.h"

#include <string>
#include <vector>

namespace vendrel {

enum class ProgramMode { Window, Help, Version, Info, Devices, Unregister, Render, Library, Usage };

struct ProgramCommand {
    ProgramMode Mode = ProgramMode::Window;
    std::vector<std::string> Files;     // Window and Info: the songs, in order
    RenderArguments Render;             // Render: the values of its options
    LibraryArguments Library;           // Library: the command and its values
    int RequestPort = 0;                // Window: --requests [ADDRESS:]PORT (0: not given)
    std::string RequestAddress;         // its ADDRESS ("" for every address)
    std::vector<std::string> Unknown;   // Window before Qt took its options: the unknown ones, as written
    std::string Error;                  // Usage: the text for the error stream (exit code 2)
};

// Args: the whole command line, the program's name first.
ProgramCommand ParseCommandLine(const std::vector<std::string>& Args, bool WindowOptionsTaken = false);

// `[ADDRESS:]PORT` of --requests: the port (1..65535), or 0 when Text is none; the
// address before the last ':' ("" without one) in Address.
int RequestPortOf(const std::string& Text, std::string* Address = nullptr);

// The text of --help.
std::string HelpText();

} // namespace vendrel
