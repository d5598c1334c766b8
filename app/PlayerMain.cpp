#include "app/PlayerMain.h"

#include "session/FileTypes.h"
#include "windows/InstanceManager.h"
#include "windows/QuorvanSoloMidiPlayer.h"
#include "windows/VendrelApplication.h"
#include "windows/WindowSupport.h"
#include "common/NumberFormat.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vendrel {

namespace {

bool HasText(const char* Value)
{
    return Value != nullptr && *Value != '\0';
}

} // namespace

void ChooseWindowPlatform(int Argc, char** Argv)
{
    if (HasText(std::getenv("QT_QPA_PLATFORM")))
        return;
    for (int I = 1; I < Argc; ++I)
        if (std::strcmp(Argv[I], "-platform") == 0 || std::strcmp(Argv[I], "--platform") == 0)
            return;
    const char* Session = std::getenv("XDG_SESSION_TYPE");
    const bool Wayland = HasText(std::getenv("WAYLAND_DISPLAY")) || (Session && std::strcmp(Session, "wayland") == 0);
    if (Wayland && HasText(std::getenv("DISPLAY")))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

bool IsWindowSystemOption(const char* arg)
{
    static const char* const Known[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle", "reverse", "session", "display", "geometry", "style", "stylesheet",
        "widgetcount", "nograb", "dograb", "sync", "title", "name", "visual", "ncols", "cmap", "fn", "font",
        "bg", "background", "fg", "foreground", "btn", "button", "im", "inputstyle"};
    const char* name = arg + (std::strncmp(arg, "--", 2) == 0 ? 2 : 1);
    const char* end = std::strchr(name, '=');
    const std::size_t length = end ? std::size_t(end - name) : std::strlen(name);
    for (const char* known : Known)
        if (std::strlen(known) == length && std::strncmp(name, known, length) == 0)
            return true;
    return false;
}

std::vector<std::string> SongArguments(int Argc, char** Argv)
{
    std::vector<std::string> Songs;
    int First = 1;
    if (Argc > 1 && std::strcmp(Argv[1], "--") == 0)
        First = 2;
    for (int I = First; I < Argc; ++I)
        Songs.emplace_back(Argv[I]);
    return Songs;
}

int RunPlayerWindow(int Argc, char** Argv)
{
    // Before any thread runs: the sound server's mixer names our stream as the program.
    NameAudioStream("Vendrel", DesktopAppId);
    ChooseWindowPlatform(Argc, Argv);
    TVendrelApplication App(Argc, Argv);
    const NumberFormatScope Numbers;

    // Qt has taken its own options out of the arguments; what is left are the
    // songs, after a "--" that ends the options.
    std::vector<std::string> Params = SongArguments(Argc, Argv);

    // One copy per user: a later start hands its song to the running copy and ends
    // before any window exists. Instance lives as long as the process.
    TInstanceManager Instance;
    try {
        switch (Instance.Check(Params)) {
        case TInstanceManager::TStart::HandedOver:
        case TInstanceManager::TStart::GaveUp:
            return 0;
        case TInstanceManager::TStart::FirstCopy:
        case TInstanceManager::TStart::SecondCopy:
            break;
        }
    } catch (const EInstanceManager& E) {
        ShowMessage(E.Message());
        return 1;
    }

    // The SoundFont loads while the window is made: the one the settings name, so
    // that the system's is not loaded first only to be replaced when the window
    // reads its settings.
    TMidiForm::ApplySoundSettings(SettingsFile(ProgramSettingsPath()).LoadPlayer().Sound);
    PreloadMidiDevices();
    TMidiForm Form;
    // Hand-overs are taken on the window thread's event loop.
    Instance.OnFileHandedOver = [&] { Form.ReceiveHandOver(Instance.HandedOverFiles); };
    Form.SetParams(std::move(Params));
    Form.show();
    // Hand-overs that came while the window was being made (a message box of its
    // settings' song lets events through) are opened now; the window keeps those
    // that come during its first showing until it has finished.
    Instance.DeliverPending();
    // Media keys, panels and playerctl reach it over the session bus, when there is one.
    Form.StartMpris();
    // A song library in use is brought up to date and watched in the background.
    Form.StartLibrary();
    const int Result = App.exec();
    Instance.OnFileHandedOver = nullptr;   // the window goes first
    return Result;
}

} // namespace vendrel
