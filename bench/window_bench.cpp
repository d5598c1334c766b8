// What the player window costs its thread while a song plays: the share of one
// core the window thread spends (the 10 ms display updates and their painting),
// measured over a few seconds of real playing on the recording device; then the
// same while an empty song restarts over and over with Cycle down.
//
// Runs on the offscreen platform unless another is chosen; the settings and the
// desktop files go to a temporary folder.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include "windows/QuorvanSoloMidiPlayer.h"
#include "windows/VendrelApplication.h"
#include "platform/MidiDevices.h"
#include "support/FakeMixer.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"
#include "widgets/LbSpeedButton.h"

using namespace vendrel;

namespace {

constexpr int MeasureMs = 5000;

double ThreadCpuMs()
{
    timespec Now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return double(Now.tv_sec) * 1000.0 + double(Now.tv_nsec) / 1e6;
}

// A minute of quarter notes on two channels at 120 beats per minute.
testmidi::Bytes Song()
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).End();
    testmidi::Track Tune;
    for (int I = 0; I < 120; ++I)
        Tune.NoteOn(I == 0 ? 0 : 6, 0, 60 + I % 12, 100).NoteOff(90, 0, 60 + I % 12);
    Tune.End();
    testmidi::Track Bass;
    for (int I = 0; I < 120; ++I)
        Bass.NoteOn(I == 0 ? 0 : 6, 1, 36 + I % 5, 90).NoteOff(90, 1, 36 + I % 5);
    Bass.End();
    return testmidi::Smf(1, 96, {Conductor, Tune, Bass});
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char Pattern[] = "/tmp/vendrel-window-bench-XXXXXX";
    const std::string Home = mkdtemp(Pattern);
    for (const char* Name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(Name, (Home + "/" + Name).c_str(), 1);

    vendrel::TVendrelApplication App(argc, argv);
    int Result = 0;
    {
        vendrel::ScopedMidiDevices Devices({std::make_shared<vendrel::RecordingDevice>()});
        testmidi::TempFile File("bench.mid", Song());
        TMidiForm Form(std::make_unique<vendrel::FakeMixer>(), nullptr, Home + "/settings.ini");
        Form.show();
        App.processEvents();
        Form.Controller().SetFileName(File.Name());
        Form.Controller().FullOpenSequence(6);
        Form.PlayButtonClick();
        // Let the first paints settle before measuring.
        QElapsedTimer Settle;
        Settle.start();
        while (Settle.elapsed() < 500)
            App.processEvents(QEventLoop::WaitForMoreEvents, 50);

        const double CpuBefore = ThreadCpuMs();
        QElapsedTimer Wall;
        Wall.start();
        QTimer::singleShot(MeasureMs, &App, &QCoreApplication::quit);
        App.exec();
        const double Cpu = ThreadCpuMs() - CpuBefore;
        const double Elapsed = double(Wall.elapsed());
        // The song must have played all along (the quit itself stops the player).
        if (Form.Controller().Player().Time() < MeasureMs) {
            std::fprintf(stderr, "window_bench: the song did not play all along\n");
            Result = 1;
        }
        Form.HaltPlayer();
        std::printf("window_cpu_playing %.2f %%\n", Cpu / Elapsed * 100.0);

        // A song of length 0 with Cycle down: it restarts twice a second, and the
        // window thread should sleep in between, not spin.
        testmidi::Track Empty;
        Empty.End();
        testmidi::TempFile EmptyFile("empty.mid", testmidi::Smf(0, 96, {Empty}));
        Form.Controller().SetFileName(EmptyFile.Name());
        Form.Controller().FullOpenSequence(6);
        Form.CycleButton->SetDown(true);
        Form.PlayButtonClick();
        const double EmptyBefore = ThreadCpuMs();
        QElapsedTimer EmptyWall;
        EmptyWall.start();
        QTimer::singleShot(MeasureMs, &App, &QCoreApplication::quit);
        App.exec();
        const double EmptyCpu = ThreadCpuMs() - EmptyBefore;
        Form.CycleButton->SetDown(false);
        Form.HaltPlayer();
        std::printf("window_cpu_cycling_empty_song %.2f %%\n", EmptyCpu / double(EmptyWall.elapsed()) * 100.0);
    }
    std::error_code Ignored;
    std::filesystem::remove_all(Home, Ignored);
    return Result;
}
