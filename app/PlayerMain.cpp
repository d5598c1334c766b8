#include "app/PlayerMain.h"

#include "app/InstanceManager.h"
#include "app/QuorvanSoloMidiPlayer.h"
#include "app/VendrelApplication.h"
#include "app/WindowSupport.h"
#include "common/NumberFormat.h"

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

int RunPlayerWindow(int Argc, char** Argv)
{
    ChooseWindowPlatform(Argc, Argv);
    TVendrelApplication App(Argc, Argv);
    const NumberFormatScope Numbers;

    // Qt has taken its own options out of the arguments; the first one left is the song.
    std::vector<std::string> Params;
    for (int I = 1; I < Argc; ++I)
        Params.emplace_back(Argv[I]);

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

    TMidiForm Form;
    // Hand-overs are taken on the window thread's event loop, so none can arrive
    // before this is set.
    Instance.OnFileHandedOver = [&] { Form.ReceiveHandOver(Instance.HandedOverFile); };
    Form.SetParams(std::move(Params));
    Form.show();
    const int Result = App.exec();
    Instance.OnFileHandedOver = nullptr;   // the window goes first
    return Result;
}

} // namespace vendrel
