// The "Midi Set" button: the setup dialog (output device, colours, lyric font, auto
// flags), then the song re-opened with the new device and the lyric window as it was.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/QuorvanSoloPlayerIO.h"
#include "windows/QuorvanLyricStage.h"
#include "windows/WindowSupport.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "widgets/SRGradient.h"

#include <QLabel>

using namespace vendrel;

void TMidiForm::ApplySoundSettings(const SoundSettings& Sound)
{
    SetBuiltInSynthSound(SynthSound{Sound.SoundFont, Sound.AudioDriver, Sound.GainPercent, Sound.Reverb,
                                    Sound.Chorus});
}

void TMidiForm::RememberOutputNames()
{
    std::string Client, Port;
    if (FOutputPort > 0 && MidiOutGetDevNames(FOutputPort, Client, Port) && !Client.empty()) {
        FOutClient = std::move(Client);
        FOutPortName = std::move(Port);
    } else {
        FOutClient.clear();
        FOutPortName.clear();
    }
}

void TMidiForm::SetupButtonClick()
{
    if (!FLyricFont)
        return;   // shutting down
    HaltPlayer();
    const bool WasVisible = LyricWindowVisible();
    CloseMidi();

    TSetupValues Values{FOutputPort, BackgroundGradient->StartColor(), BackgroundGradient->EndColor(), FAutoStart, FAutoShow,
                        FSound};
    Values.Microphone = SettingsFile(FSettingsPath).LoadLyricStage().Microphone;
    const std::string MicrophoneBefore = Values.Microphone;
    // There is no Cancel: however the dialog ended, its values are taken over.
    auto TakeOver = [&] {
        if (Values.OutputPort != FOutputPort) {
            FOutputPort = Values.OutputPort;
            RememberOutputNames();
        }
        BackgroundGradient->SetStartColor(Values.StartColor);
        BackgroundGradient->SetEndColor(Values.EndColor);
        FAutoStart = Values.AutoStart;
        FAutoShow = Values.AutoShow;
        FSound = Values.Sound;
        ApplySoundSettings(FSound);
        if (Values.Microphone != MicrophoneBefore) {
            SettingsFile Settings(FSettingsPath);
            TLyricStageSettings Stage = Settings.LoadLyricStage();
            Stage.Microphone = Values.Microphone;
            try {
                Settings.SaveLyricStage(Stage);
            } catch (const Exception& E) {
                ShowMessage(E.Message());
            }
            if (LyricStageForm && LyricStageForm->isVisible())
                StartSinger();
        }
        if (ShowLyricForm) {
            ApplyLyricFont();
            ShowLyricForm->LyricText->viewport()->update();
        }
    };
    try {
        RunSetupDialog(this, Values, *FLyricFont);
    } catch (...) {
        TakeOver();
        throw;
    }
    TakeOver();

    HaltButtonClick();
    BarCountLabel->setText(QStringLiteral("0"));
    OpenMidi(FMidiFileName);
    if (ShowLyricForm)
        ShowLyricForm->setVisible(WasVisible);
}
