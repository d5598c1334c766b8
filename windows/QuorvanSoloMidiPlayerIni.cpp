// The player window's settings: read once when the window is created, written only
// by the close button (or F10). The file and its keys are session/Settings.h.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "platform/PlayerVolume.h"

#include "windows/VendrelApplication.h"
#include "windows/WindowSupport.h"
#include "platform/MidiDevices.h"
#include "widgets/SRGradient.h"

#include <QLabel>
#include <exception>

using namespace vendrel;

void TMidiForm::LoadIni()
{
    FProgramDir = ProgramDir();
    FController->SetOutputPort(0);
    const SettingsFile File(FSettingsPath);
    // Said once, here: the saves that follow leave such a file alone without a word.
    if (const std::string Problem = File.ReadProblem(); !Problem.empty())
        ShowMessage(Problem);
    // A program run from its build folder registers for the desktop only when asked.
    const PlayerSettings S = File.LoadPlayer(!InBuildTree(ProgramDir()));
    move(S.Left, S.Top);
    FController->SetOutputPort(S.OutputPort);
    FOutClient = S.OutClient;
    FOutPortName = S.OutPortName;
    // A sequencer port is known by its names; its number may have changed since.
    // Without names (older settings) the device the number gives lends its own.
    if (FOutClient.empty())
        RememberOutputNames();
    else if (const int Found = FindMidiOutput(FOutClient, FOutPortName); Found >= 0)
        FController->SetOutputPort(Found);
    FController->SetFileName(S.MidiFileName);
    BackgroundGradient->SetStartColor(S.StartColor);
    BackgroundGradient->SetEndColor(S.EndColor);
    FController->SetAutoStart(S.AutoStart);
    FSound = S.Sound;
    ApplySoundSettings(FSound);
    FPlayerVolumeLevel = S.PlayerVolume;
    SetVolumeScope(S.PlayerVolumeOnly);
    FRegisterFileTypes = S.RegisterFileTypes;
    FAutoShow = S.AutoShow;
    if (FLyricFont)
        *FLyricFont = S.LyricFont;
    BarCountLabel->setText(QStringLiteral("0"));
    if (FController->FileName().empty())
        return;
    // The window is being created: a kept song that no longer reads must not stop
    // the start. Its error is shown as any other; the song stays closed.
    try {
        FController->OpenMidi(FController->FileName());
    } catch (...) {
        ShowUncaughtError(std::current_exception());
    }
}

void TMidiForm::SaveIni()
{
    PlayerSettings S;
    S.Top = y();
    S.Left = x();
    S.OutputPort = FController->OutputPort();
    S.OutClient = FOutClient;
    S.OutPortName = FOutPortName;
    S.MidiFileName = FController->FileName();
    S.StartColor = BackgroundGradient->StartColor();
    S.EndColor = BackgroundGradient->EndColor();
    S.AutoStart = FController->AutoStart();
    S.Sound = FSound;
    S.PlayerVolumeOnly = FPlayerVolumeOnly;
    S.PlayerVolume = FPlayerVolumeOnly ? PlayerVolume() : FPlayerVolumeLevel;
    S.RegisterFileTypes = FRegisterFileTypes;
    S.AutoShow = FAutoShow;
    if (FLyricFont)
        S.LyricFont = *FLyricFont;
    SettingsFile(FSettingsPath).SavePlayer(S);
}
