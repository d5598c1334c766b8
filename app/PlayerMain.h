#pragma once
// The program with its window: `vendrel [FILE]` shows the player and opens FILE
// with the full open sequence; when a copy already runs for this user, FILE is
// handed to it and this start ends with nothing shown. Returns the exit code.

namespace vendrel {

int RunPlayerWindow(int Argc, char** Argv);

// On a Wayland session Qt is asked for its X11 platform, since Wayland lets no
// window stay on top or move itself; unless the user chose a platform
// (QT_QPA_PLATFORM or -platform) or there is no X server to reach. Call before
// the application object exists.
void ChooseWindowPlatform(int Argc, char** Argv);

} // namespace vendrel
