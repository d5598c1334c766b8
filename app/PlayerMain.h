#pragma once
// The program with its window: `vendrel [--] [FILE...]` shows the player, opens the
// first FILE with the full open sequence and queues the others; when a copy already
// runs for this user, the files are handed to it and this start ends with nothing shown. Returns the exit code.

#include <string>
#include <vector>

namespace vendrel {

// RequestPort: `--requests [ADDRESS:]PORT` was given (0: none): the phones' request
// server runs at that port whatever the settings say, on RequestAddress only when
// one is named (else on every address of the machine).
int RunPlayerWindow(int Argc, char** Argv, int RequestPort = 0, const std::string& RequestAddress = {});

// `--requests [ADDRESS:]PORT`: the port (1..65535), or 0 when Text is none; the
// address before the last ':' ("" without one) in Address.
int RequestPortOf(const char* Text, std::string* Address = nullptr);

// Whether Arg ("-platform", "--style=fusion") is one of Qt's own options, which
// the application object takes out of the command line.
bool IsWindowSystemOption(const char* Arg);

// The songs among the arguments left after Qt took its own: all after the
// program's name, a first "--" left out.
std::vector<std::string> SongArguments(int Argc, char** Argv);

// On a Wayland session Qt is asked for its X11 platform, since Wayland lets no
// window stay on top or move itself; unless the user chose a platform
// (QT_QPA_PLATFORM or -platform) or there is no X server to reach. Call before
// the application object exists.
void ChooseWindowPlatform(int Argc, char** Argv);

} // namespace vendrel
