// The "Midi Set" button: the setup dialog (output device, colours, lyric font, auto
// flags), then the song re-opened with the new device and the lyric window as it was.
#include "windows/QuorvanSoloMidiPlayer.h"

#include "windows/QuorvanSoloPlayerIO.h"
#include "platform/MidiDevices.h"
#include "platform/SynthDevice.h"
#include "windows/QuorvanShowLyricSoloPlayer.h"
#include "windows/WindowSupport.h"
#include "widgets/SRGradient.h"

#include <QLabel>

#include <optional>

using namespace vendrel;

void TMidiForm::ApplySoundSettings(const SoundSettings& Sound)
{
    SetBuiltInSynthSound(SynthSound{Sound.SoundFont, Sound.AudioDriver, Sound.GainPercent, Sound.Reverb,
                                    Sound.Chorus});
}

void TMidiForm::RememberOutputNames()
{
    const int32_t Port0 = FController->OutputPort();
    std::optional<MidiOutputNames> Names;
    if (Port0 > 0)
        Names = MidiOutputNamesOf(Port0);
    if (Names && !Names->ClientName.empty()) {
        FOutClient = std::move(Names->ClientName);
        FOutPortName = std::move(Names->ProductName);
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
    // The song stays open while the dialog is up (what MPRIS shows keeps its
    // track); the device may change, so it is opened anew afterwards.

    TSetupValues Values{C.OutputPort(), BackgroundGradient->StartColor(), BackgroundGradient->EndColor(),
                        C.AutoStart(), FAutoShow, FSound, FPlayerVolumeOnly, SettingsFile(FSettingsPath).LoadRequests()};
    const TRequestSettings RequestsBefore = Values.Requests;
    // Taken over unless the dialog was cancelled (RunSetupDialog leaves Values then).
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
        if (ShowLyricForm) {
            ApplyLyricFont();
            ShowLyricForm->LyricText->viewport()->update();
        }
        if (Values.Requests != RequestsBefore) {
            try {
                SettingsFile(FSettingsPath).SaveRequests(Values.Requests);
            } catch (const Exception& E) {
                ShowMessage(E.Message());
            }
            if (OnRequestSettingsChanged)
                OnRequestSettingsChanged(Values.Requests);
        }
    };
    try {
        RunSetupDialog(this, Values, *FLyricFont);
    } catch (...) {
        TakeOver();
        throw;
    }
    TakeOver();

    C.CloseMidi();
    C.Stop();
    BarCountLabel->setText(QStringLiteral("0"));
    C.OpenMidi(C.FileName());
    if (ShowLyricForm)
        ShowLyricForm->setVisible(WasVisible);
}
