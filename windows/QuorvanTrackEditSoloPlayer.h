#pragma once
// TTrackEditSolo: the channel mute window. A borderless, stay-on-top strip with one
// tick box per MIDI channel (ticked = muted) and three bulk buttons: mute all
// channels, mute all but channel 10 (the drums), unmute all. Every change goes to
// the playback controller, which silences the notes left sounding on the song's
// ports and hands all 16 flags to the event iterator at once; mutes the controller
// sets (a kept song's) show here.
//
// Below the boxes lies the channel view: per channel an activity light that flashes
// when the channel starts a note, its number, a solo switch and the General MIDI
// name of the program in force. It is fed from what the event iterator sends
// (TChannelActivity, atomics the timer step writes), read at the window's own
// refresh rate, so the timer step is never locked for it. Solo: every other
// channel muted; the same click gives back the ticks from before; any other change
// of the ticks ends the solo and keeps that change.
//
// The main window creates it hidden, places it below itself and shows or hides it
// (Mute button, F7); it drives the bulk buttons with F4 and F8. The ticks and the
// engine's flags outlive a change of song. Window thread only.

#include "session/PlaybackController.h"
#include "song/GeneralMidi.h"
#include "widgets/WindowTimer.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QLabel;

namespace vendrel {

class TActivityLight;
class TLbSpeedButton;
class TMidiPlayer;
class TSRGradient;

class TTrackEditSolo : public QWidget, private vendrel::PlaybackListener {
    Q_OBJECT

public:
    // Hidden; Controller belongs to the main window (Owner) and outlives this window.
    TTrackEditSolo(vendrel::PlaybackController& Controller, QWidget* Owner);
    ~TTrackEditSolo() override;

    // --- handlers
    // Any box changed: the ticks to the controller (which turns the notes left
    // sounding off and hands the 16 flags to the iterator).
    void MutesChanged();
    void MuteAllButtonClick();   // mute all
    void MuteAllButDrumsButtonClick();   // down: mute all but channel 10; up: unmute all
    void UnmuteAllButtonClick();   // unmute all
    void BackgroundGradientMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A: focus to the main window; B: to this window when visible; C: to the lyric
    // window when visible. Nothing is consumed.
    bool FormKeyDown(QKeyEvent* Event);

    // Box N (1..16), or nullptr outside.
    QCheckBox* MuteBox(int N) const;
    // The ticks, entry N - 1 for box N.
    std::array<bool, 16> Mutes() const;
    // The ticks as the user set them: during a solo those from before it.
    std::array<bool, 16> UserMutes() const;
    // Ticks the 16 boxes as Flags says (entry N - 1 for box N), ending any solo,
    // through the controller once.
    void SetMutes(const std::array<bool, 16>& Flags);

    // --- the channel view (QuorvanTrackEditSoloChannels.cpp)
    // The channels the open song plays, each with its first program: their names
    // show (the program the iterator last sent, else that first one); the other
    // channels show no name. The main window calls it for every song it opens.
    void SetSongChannels(std::vector<vendrel::TChannelProgram> Channels);
    // Solo switch N (1..16) clicked, its down state already toggled: down solos
    // channel N (the ticks before the first solo are kept), up gives them back.
    void SoloButtonClick(int N);
    // The soloed box (1..16), 0 for none.
    int SoloChannel() const { return FController.SoloChannel(); }
    // One look at what the iterator has sent: lights and names. Runs every
    // RefreshIntervalMs while the window is visible.
    void RefreshChannels();
    static constexpr int RefreshIntervalMs = 40;
    // A light stays on for this many refreshes after the last note-on seen.
    static constexpr int LightHoldRefreshes = 3;
    // The parts of channel N (1..16), or nullptr outside.
    TLbSpeedButton* SoloButton(int N) const;
    TActivityLight* ActivityLight(int N) const;
    QLabel* InstrumentLabel(int N) const;

    // Gives the lyric window the focus when it is visible (the C key); set by the
    // main window, which owns the lyric window.
    std::function<void()> OnFocusLyricWindow;
    // The user closed the window through the window manager (Alt+F4); unset: nobody
    // is told. The main window's hiding of it is no close.
    std::function<void()> OnClosed;

    // --- controls, as the main window reaches them
    TSRGradient* BackgroundGradient = nullptr;
    QLabel* ChannelsLabel = nullptr;
    QLabel* LowChannelNumbers = nullptr;
    QLabel* DrumChannelNumber = nullptr;
    QLabel* HighChannelNumbers = nullptr;
    TLbSpeedButton* MuteAllButton = nullptr;
    TLbSpeedButton* MuteAllButDrumsButton = nullptr;
    TLbSpeedButton* UnmuteAllButton = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    // Accessible names and descriptions, Tab to the buttons (ControlDescriptions.cpp).
    void DescribeControls();
    void CreateChannelView();
    // Ticks boxes First..Last (1-based) in order; each box that changes runs MutesChanged.
    void SetBoxes(int First, int Last, bool Ticked);
    // A box the user changed: the ticks as they stand become the mutes (a solo ends).
    void BoxToggled();
    // The boxes and the solo switches as the controller has them, without a
    // MutesChanged.
    void ShowMutes();

    // The controller set mutes of its own (a kept song's): the ticks follow.
    void OnValuesChanged() override;

    vendrel::PlaybackController& FController;
    std::array<QCheckBox*, 16> FMuteBoxes{};

    // The channel view, entry N - 1 for channel N.
    struct TChannelParts {
        TActivityLight* Light = nullptr;
        TLbSpeedButton* Solo = nullptr;
        QLabel* Name = nullptr;
        uint32_t NoteOnsSeen = 0;   // the activity's count at the last refresh
        int LitFor = 0;             // refreshes the light stays on
        int FirstProgram = -1;      // -1: the song does not play the channel
        int ProgramShown = -2;      // the program whose name the label holds
    };
    std::array<TChannelParts, 16> FChannels{};
    vendrel::WindowTimer FRefreshTimer;
    bool FApplyingTicks = false;            // ShowMutes is setting the boxes
};

} // namespace vendrel
