#include "app/PlayerMain.h"

#include "app/CommandLine.h"

#include "session/FileTypes.h"
#include "windows/InstanceManager.h"
#include "windows/QuorvanSoloMidiPlayer.h"
#include "windows/TerminationWatch.h"
#include "windows/VendrelApplication.h"
#include "windows/WindowSupport.h"
#include "web/RequestHost.h"
#include "common/NumberFormat.h"
#include "platform/MallocArenas.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"

#include <QCoreApplication>

#include <cstdio>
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

bool WindowSystemReachable(const std::vector<std::string>& Args)
{
    for (const std::string& A : Args) {
        if (A == "--")
            break;
        if (A == "-platform" || A == "--platform" || A.rfind("-platform=", 0) == 0 || A.rfind("--platform=", 0) == 0)
            return true;
    }
    return HasText(std::getenv("QT_QPA_PLATFORM")) || HasText(std::getenv("DISPLAY")) ||
           HasText(std::getenv("WAYLAND_DISPLAY"));
}

int RunPlayerWindow(int Argc, char** Argv)
{
    KeepFewMallocArenas();   // before the first thread: each new one would get an arena that keeps growing
    // Before any thread runs: the sound server's mixer names our stream as the program.
    NameAudioStream("Vendrel", DesktopAppId);
    // Qt sees only the arguments before "--" (it would take "-style" after it too);
    // it keeps pointers into these, so they live as long as the application object.
    int End = Argc > 0 ? 1 : 0;
    while (End < Argc && std::strcmp(Argv[End], "--") != 0)
        ++End;
    std::vector<char*> WindowArgv(Argv, Argv + End);
    WindowArgv.push_back(nullptr);
    int WindowArgc = End;
    ChooseWindowPlatform(WindowArgc, WindowArgv.data());
    TVendrelApplication App(WindowArgc, WindowArgv.data());
    const NumberFormatScope Numbers;

    // Qt has taken its own options out; what is left, and the songs after "--".
    std::vector<std::string> Left(WindowArgv.data(), WindowArgv.data() + WindowArgc);
    Left.insert(Left.end(), Argv + End, Argv + Argc);
    const ProgramCommand Command = ParseCommandLine(Left, true);
    if (Command.Mode != ProgramMode::Window) {
        std::fputs(Command.Error.c_str(), stderr);
        return 2;
    }
    std::vector<std::string> Params = Command.Files;
    const int RequestPort = Command.RequestPort;
    const std::string RequestAddress = Command.RequestAddress;

    // One copy per user: a later start hands its song to the running copy and ends
    // before any window exists. Instance lives as long as the process.
    TInstanceManager Instance;
    bool SecondCopy = false;
    try {
        switch (Instance.Check(Params)) {
        case TInstanceManager::TStart::HandedOver:
        case TInstanceManager::TStart::GaveUp:
            return 0;
        case TInstanceManager::TStart::FirstCopy:
            break;
        case TInstanceManager::TStart::SecondCopy:
            SecondCopy = true;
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
    // The copy running already stands where the settings say; this one goes beside it.
    if (SecondCopy)
        Form.PlaceAwayFromFirstCopy();
    Form.show();
    // Hand-overs that came while the window was being made (a message box of its
    // settings' song lets events through) are opened now; the window keeps those
    // that come during its first showing until it has finished.
    Instance.DeliverPending();
    // Media keys, panels and playerctl reach it over the session bus, when there is one.
    Form.StartMpris();
    // A song library in use is brought up to date and watched in the background.
    Form.StartLibrary();
    // A logout's SIGTERM and a terminal's Ctrl+C save what F10 saves; every event
    // loop ends then, a dialog's that was open too.
    TerminationWatch Watch([&Form](int) {
        Form.QuitForSignal();
        QCoreApplication::exit(0);
    });
    // Requests from phones, when the settings or the command line turn them on.
    TRequestHost Requests(Form);
    TRequestSettings RequestSettings = SettingsFile(Form.SettingsPath()).LoadRequests();
    if (RequestPort) {
        RequestSettings.On = true;
        RequestSettings.Port = RequestPort;
    }
    bool Listening = false;
    if (RequestPort && !RequestAddress.empty()) {
        RequestSettings.On = false;   // the rest of the settings; the server as asked
        Listening = Requests.Apply(RequestSettings) &&
                    Requests.Start(quint16(RequestPort), QHostAddress(QString::fromStdString(RequestAddress)));
    } else {
        Listening = Requests.Apply(RequestSettings);
    }
    if (!Listening)
        std::fprintf(stderr, "vendrel: %s\n", Requests.ErrorText().toLocal8Bit().constData());
    else if (Requests.Running())
        std::fprintf(stderr, "vendrel: requests at %s\n", Requests.PageUrl().toLocal8Bit().constData());
    Form.OnRequestSettingsChanged = [&](const TRequestSettings& Changed) {
        if (!Requests.Apply(Changed))
            ShowMessage(Requests.ErrorText().toStdString());
    };
    const int Result = App.exec();
    Instance.OnFileHandedOver = nullptr;   // the window goes first
    Form.OnRequestSettingsChanged = nullptr;
    return Result;
}

} // namespace vendrel
