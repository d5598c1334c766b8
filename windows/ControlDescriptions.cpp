// What screen readers say of the player strip's and the mute window's controls:
// each control's accessible name (what it is, as its label says) and description
// (what it does, and its key), and the keyboard's way through the strip: Tab
// reaches the transport buttons, which Space and Enter then click.

#include "windows/QuorvanSoloMidiPlayer.h"
#include "windows/QuorvanTrackEditSoloPlayer.h"

#include "widgets/ActivityLight.h"
#include "widgets/LbSpeedButton.h"
#include "widgets/cmpPosDisplay.h"
#include "widgets/SpinEdit.h"
#include "widgets/cmpTimeDisplay.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace vendrel;

namespace {

void Describe(QWidget* Control, const QString& Name, const QString& Description)
{
    Control->setAccessibleName(Name);
    Control->setAccessibleDescription(Description);
    // The pointer's hint says the same, so the keys are found without the Help.
    Control->setToolTip(Description);
}

} // namespace

void TMidiForm::DescribeVolume()
{
    const QString What = FPlayerVolumeOnly ? tr("This player's volume") : tr("The system's volume");
    Describe(VolumeBox, tr("Volume"), What + tr(", F5"));
    Describe(VolumeSlider, tr("Volume"), What);
}

void TMidiForm::DescribeControls()
{
    setAccessibleName(tr("Vendrel player"));
    Describe(OpenButton, tr("Load"), tr("Load a song, F9; right click: the recent songs"));
    Describe(CycleButton, tr("Cycle"), tr("Play the song, or its A-B loop, again and again, F3"));
    Describe(BackButton, tr("Back"), tr("Stop and go back to the song's start"));
    Describe(HaltButton, tr("Stop"), tr("Stop the song"));
    Describe(PauseButton, tr("Pause"), tr("Pause, Space while playing"));
    Describe(PlayButton, tr("Start"), tr("Start, Space"));
    Describe(LyricButton, tr("Lyric"), tr("Show the lyric window, F6"));
    Describe(MuteButton, tr("Mute"), tr("Show the channel mute window, F7"));
    Describe(SetupButton, tr("Midi Set"), tr("Choose the output device and the synthesizer's sound"));
    Describe(QuitButton, tr("Quit"), tr("Save the settings and quit, F10"));
    DescribeVolume();
    Describe(TransposeBox, tr("Transposer"), tr("Transpose by semitones, F1"));
    Describe(TempoBox, tr("Tempo"), tr("Tempo in percent of the song's own, F2; digits type it"));
    Describe(TempoEntry, tr("Tempo"), tr("Type the tempo in percent, Enter takes it, Escape leaves it"));
    Describe(PositionDisplay, tr("Position"),
             tr("Bar, beat and tick; a click steps back or forward, Ctrl+click sets the A-B loop"));
    Describe(TimeDisplay, tr("Time"), tr("Time played"));
    Describe(BarCountLabel, tr("Bars"), tr("The song's number of bars"));
    Describe(LengthLabel, tr("Length"), tr("The song's length"));
    Describe(StartTempoLabel, tr("Original tempo"), tr("The song's own tempo"));
    Describe(TitleLabel, tr("Title"), tr("The song's title"));

    // Tab: the value controls first (the focus a showing window starts on), then
    // the buttons in their row. Enter moves among the value controls only.
    TLbSpeedButton* const Buttons[] = {OpenButton, CycleButton, BackButton, HaltButton, PauseButton,
                                       PlayButton, LyricButton, MuteButton, SetupButton, QuitButton};
    for (TLbSpeedButton* Button : Buttons)
        Button->SetTabStop(true);
    QWidget* const Order[] = {VolumeBox,   TransposeBox, TempoBox,    TempoEntry, OpenButton,
                              CycleButton, BackButton,   HaltButton,  PauseButton, PlayButton,
                              LyricButton, MuteButton,   SetupButton, QuitButton};
    for (std::size_t I = 1; I < std::size(Order); ++I)
        setTabOrder(Order[I - 1], Order[I]);
}

void TTrackEditSolo::DescribeControls()
{
    setAccessibleName(tr("Channel mute window"));
    for (int N = 1; N <= 16; ++N) {
        Describe(MuteBox(N), tr("Mute channel %1").arg(N), tr("Ticked: channel %1 is not heard").arg(N));
        Describe(SoloButton(N), tr("Solo channel %1").arg(N),
                 tr("Hear channel %1 alone; again: the mutes from before").arg(N));
        SoloButton(N)->SetTabStop(true);
        Describe(ActivityLight(N), tr("Channel %1 activity").arg(N), tr("Lights up when channel %1 starts a note").arg(N));
        Describe(InstrumentLabel(N), tr("Channel %1 instrument").arg(N), tr("The instrument channel %1 plays").arg(N));
    }
    Describe(MuteAllButton, tr("Mute all channels"), tr("Mute all channels, F4"));
    Describe(MuteAllButDrumsButton, tr("Mute all channels but channel 10"),
             tr("Mute every channel but the drums, F8; F8 again unmutes all"));
    Describe(UnmuteAllButton, tr("Unmute all channels"), tr("Unmute all channels"));
    for (TLbSpeedButton* Button : {MuteAllButton, MuteAllButDrumsButton, UnmuteAllButton})
        Button->SetTabStop(true);
}
