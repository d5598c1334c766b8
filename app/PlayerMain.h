#pragma once
// The program with its window: `vendrel [--] [FILE...]` shows the player, opens the
// first FILE with the full open sequence and queues the others; when a copy already
// runs for this user, the files are handed to it and this start ends with nothing shown.
// Qt reads its own options from the arguments before a "--" (never after it); what
// it leaves is read by ParseCommandLine, and an option neither knows ends the start
// with the usage line (exit code 2). Returns the exit code.
//
//   return RunPlayerWindow(argc, argv);   // from main(), on the thread that runs the window

#include <string>
#include <vector>

namespace vendrel {

// With --requests [ADDRESS:]PORT the phones' request server runs at that port
// whatever the settings say, on ADDRESS only when one is named (else on every
// address of the machine).
int RunPlayerWindow(int Argc, char** Argv);

// Whether a window system could be reached (QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY set, or a -platform among Args): without one Qt cannot start,
// so it takes no options either and an unknown option is said at once.
bool WindowSystemReachable(const std::vector<std::string>& Args);

// On a Wayland session Qt is asked for its X11 platform, since Wayland lets no
// window stay on top or move itself; unless the user chose a platform
// (QT_QPA_PLATFORM or -platform) or there is no X server to reach. Call before
// the application object exists.
void ChooseWindowPlatform(int Argc, char** Argv);

} // namespace vendrel
