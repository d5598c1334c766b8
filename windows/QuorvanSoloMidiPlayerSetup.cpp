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
    const int32_t Port0 = FController->OutputPort();
    if (Port0 > 0 && MidiOutGetDevNames(Port0, Client, Port) && !Client.empty()) {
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
    PlaybackController& C = *FController;
    C.Halt();
    const bool WasVisible = LyricWindowVisible();
    C.CloseMidi();

    TSetupValues Values{C.OutputPort(), BackgroundGradient->StartColor(), BackgroundGradient->EndColor(),
                        C.AutoStart(), FAutoShow, FSound, FPlayerVolumeOnly};
    Values.Microphone = SettingsFile(FSettingsPath).LoadLyricStage().Microphone;
    const std::string MicrophoneBefore = Values.Microphone;
    // There is no Cancel: however the dialog ended, its values are taken over.
    auto TakeOver = [&] {
        if (Values.OutputPort != C.OutputPort()) {
            C.SetOutputPort(Values.OutputPort);
            RememberOutputNames();
        }
        BackgroundGradient->SetStartColor(Values.StartColor);
        BackgroundGradient->SetEndColor(Values.EndColor);
        C.SetAutoStart(Values.AutoStart);
        FAutoShow = Values.AutoShow;
        FSound = Values.Sound;
        ApplySoundSettings(FSound);
        SetVolumeScope(Values.PlayerVolumeOnly);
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

    C.Stop();
    BarCountLabel->setText(QStringLiteral("0"));
    C.OpenMidi(C.FileName());
    if (ShowLyricForm)
        ShowLyricForm->setVisible(WasVisible);
}
