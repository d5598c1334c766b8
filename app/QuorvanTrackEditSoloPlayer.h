#pragma once
// TTrackEditSolo: the channel mute window. A borderless, stay-on-top strip with one
// tick box per MIDI channel (ticked = muted) and three bulk buttons: mute all
// channels, mute all but channel 10 (the drums), unmute all. Every change silences
// the notes left sounding on the song's ports and hands all 16 flags to the event
// iterator at once.
//
// The main window creates it hidden, places it below itself and shows or hides it
// (Mute button, F7); it drives the bulk buttons with F4 and F8. The ticks and the
// engine's flags outlive a change of song. Window thread only.

#include <QWidget>
#include <array>
#include <functional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class TLbSpeedButton;
class TMidiPlayer;
class TSRGradient;

class TTrackEditSolo : public QWidget {
    Q_OBJECT

public:
    // Hidden; Player belongs to the main window (Owner) and outlives this window.
    TTrackEditSolo(TMidiPlayer& Player, QWidget* Owner);
    ~TTrackEditSolo() override;

    // --- handlers
    // Any box changed: the notes left sounding on every track's port off (through
    // the player, whose timer step owns the ports while a song plays), then the 16
    // flags to the iterator.
    void CheckBox1Click();
    void SpeedButton1Click();   // mute all
    void SpeedButton2Click();   // down: mute all but channel 10; up: unmute all
    void SpeedButton3Click();   // unmute all
    void SRGradient1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    // A: focus to the main window; B: to this window when visible; C: to the lyric
    // window when visible. Nothing is consumed.
    bool FormKeyDown(QKeyEvent* Event);

    // Box N (1..16), or nullptr outside.
    QCheckBox* CheckBox(int N) const;
    // The ticks, entry N - 1 for box N.
    std::array<bool, 16> Mutes() const;

    // Gives the lyric window the focus when it is visible (the C key); set by the
    // main window, which owns the lyric window.
    std::function<void()> OnFocusLyricWindow;

    // --- controls, as the main window reaches them
    TSRGradient* SRGradient1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    TLbSpeedButton* SpeedButton1 = nullptr;
    TLbSpeedButton* SpeedButton2 = nullptr;
    TLbSpeedButton* SpeedButton3 = nullptr;

private:
    void CreateControls();
    // Ticks boxes First..Last (1-based) in order; each box that changes runs CheckBox1Click.
    void SetBoxes(int First, int Last, bool Ticked);

    TMidiPlayer& FPlayer;
    std::array<QCheckBox*, 16> FCheckBoxes{};
};
