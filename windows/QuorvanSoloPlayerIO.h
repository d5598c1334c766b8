#pragma once
// TSetupDialog: the setup dialog of the "Midi Set" button. It chooses the MIDI output
// device, the two colours of the main window's gradient, the lyric font and the
// Auto-Start and Auto-Show flags, and shows the list of keys under Help; below the
// lyric group a sound group chooses the built-in synthesizer's SoundFont, audio
// system, gain and reverb and chorus, and what the volume box drives (the whole
// system's volume or this player's alone); under it the singer's microphone (off,
// or one of the sound server's sources) for the stage's pitch lane. Modal, with OK (a
// double-click on a device too) and Cancel (Escape and the close box too): Cancel
// leaves every value as it was, the lyric font's as well.
//
//   TSetupValues Values{Controller.OutputPort(), Start, End, Controller.AutoStart(), FAutoShow};
//   if (RunSetupDialog(this, Values, LyricFont))  // create, preset, show, take over, free
//       Controller.SetOutputPort(Values.OutputPort); ...
//
// The device list comes from the MIDI device layer, line N for device N, no line
// for the mapper. The colour and font dialogs go through app/SystemDialogs.h, the
// modal showing through SetModalHook, so tests run without anyone clicking.
// Window thread only.

#include "session/Settings.h"
#include "widgets/Colors.h"

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace vendrel {

class TLbSpeedButton;
class TSRGradient;

// What the dialog exchanges with the main window (the controller's output port
// and auto-start flag, the gradient's colours, FAutoShow).
struct TSetupValues {
    int32_t OutputPort = 0;   // device number; -1 none
    vendrel::Color24 StartColor = 9211020;
    vendrel::Color24 EndColor = 11842740;
    bool AutoStart = false;
    bool AutoShow = false;
    vendrel::SoundSettings Sound = {};
    bool PlayerVolumeOnly = false;   // the volume box drives this player's sound alone
    vendrel::TRequestSettings Requests = {};   // windows/RequestSetupBox.h
    std::string Microphone = {};   // the singer's microphone: a sound server source; "" off
    bool operator==(const TSetupValues&) const = default;
};

class TRequestSetupBox;

class TSetupDialog : public QDialog {
    Q_OBJECT

public:
    // FormCreate: the controls, one list line per MIDI output device, and LyricFontLabel
    // from LyricFont. LyricFont is the main window's font; LyricButtonClick edits it
    // in place, so it must outlive the dialog.
    TSetupDialog(QWidget* Owner, vendrel::LyricFontSettings& LyricFont);
    ~TSetupDialog() override;

    // --- the exchange with the main window
    // Ticks, gradient colours, and the selected line: OutputPort's line, none when
    // it is negative or not below the device count.
    void Preset(const TSetupValues& Values);
    // The values as they stand; OutputPort is the selected line, -1 when none is.
    TSetupValues TakeOver() const;

    // Shows the dialog modally and returns when it has closed (or hands it to the
    // modal hook, which stands in for the user).
    void ShowModal();
    using TModalHook = std::function<void(TSetupDialog& Dialog)>;
    static TModalHook SetModalHook(TModalHook Hook);   // returns the previous hook

    // --- handlers
    void FormClose();               // hides the help text
    void StartColorButtonClick();
    void EndColorButtonClick();
    void HelpButtonClick();         // the help text over the list, or the list back
    void LyricButtonClick();        // the font dialog for the lyric font
    void OutputListDblClick();        // OK: closes the dialog, taking its values
    // Cancel, Escape, the close box: the dialog ends without its values.
    void reject() override;
    // However it ends: the help text goes (FormClose).
    void done(int Result) override;
    // Whether the dialog was cancelled (its values are not to be taken).
    bool Cancelled() const { return FCancelled; }
    void SoundFontButtonClick();    // the file dialog for a SoundFont
    void DefaultSoundFontButtonClick();   // back to the system's General MIDI SoundFont

    // "Name Size = 15"
    static QString FontLabelText(const vendrel::LyricFontSettings& Font);
    // The help text's lines, blank lines included.
    static QStringList HelpLines();
    // The SoundFont label: the file's name, or "System GM SoundFont" for none.
    static QString SoundFontLabelText(const std::string& SoundFont);

    // --- controls
    TSRGradient* BackgroundGradient = nullptr;
    QListWidget* OutputList = nullptr;
    QPlainTextEdit* HelpText = nullptr;
    TLbSpeedButton* StartColorButton = nullptr;
    TLbSpeedButton* EndColorButton = nullptr;
    TLbSpeedButton* HelpButton = nullptr;
    QCheckBox* AutoCheckBox = nullptr;
    QLabel* AutoStartLabel = nullptr;    // "Auto-  Start"
    QLabel* LyricSetupLabel = nullptr;    // "Lyric Setup"
    QCheckBox* LyricCheckBox = nullptr;
    QLabel* AutoShowLabel = nullptr;    // "Auto-  Show"
    TLbSpeedButton* LyricButton = nullptr;
    QLabel* LyricFontLabel = nullptr;   // the lyric font
    // the sound group
    QLabel* SoundLabel = nullptr;              // "Sound Setup"
    TLbSpeedButton* SoundFontButton = nullptr;
    TLbSpeedButton* DefaultSoundFontButton = nullptr;
    QLabel* SoundFontLabel = nullptr;          // the SoundFont's file name
    QLabel* AudioLabel = nullptr;              // "Audio"
    QComboBox* AudioBox = nullptr;             // Automatic, then the audio systems FluidSynth offers
    QLabel* GainLabel = nullptr;               // "Gain"
    QSpinBox* GainSpin = nullptr;              // percent
    QCheckBox* ReverbCheckBox = nullptr;
    QLabel* ReverbLabel = nullptr;
    QCheckBox* ChorusCheckBox = nullptr;
    QLabel* ChorusLabel = nullptr;
    QLabel* VolumeLabel = nullptr;             // "Volume"
    QComboBox* VolumeScopeBox = nullptr;       // "whole system", "this player only"
    QDialogButtonBox* Buttons = nullptr;       // OK, Cancel
    TRequestSetupBox* RequestBox = nullptr;    // the karaoke requests' section
    // the singer's microphone (SetupMicrophone.cpp)
    QLabel* MicrophoneLabel = nullptr;         // "Microphone"
    QComboBox* MicrophoneBox = nullptr;        // Off, then the sound server's sources

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControls();
    // The microphone section under the sound group, its preset and what it chose.
    void CreateMicrophoneControls(int Top);
    void PresetMicrophone(const std::string& Source);
    std::string ChosenMicrophone() const;
    void FillDeviceList();
    void PickColor(bool Start);

    vendrel::LyricFontSettings& FLyricFont;
    // The colour dialog's colour: the last one chosen during this dialog's life.
    vendrel::Color24 FDialogColor = vendrel::ColorBlack;
    std::string FSoundFont;   // the SoundFont chosen here; "" the system's
    bool FCancelled = false;
    void ShowSoundFont(std::string SoundFont);   // FSoundFont and its label
};

// Steps 4 to 8 of the main window's SetupButtonClick: create the dialog (owned by
// Owner), preset it from Values, show it modally, and take its values back into
// Values unless it was cancelled, also when showing it failed (that error then goes
// on to the caller); then free it. LyricFont is edited in place by the font button
// and given back as it was on a cancel. True when the values were taken.
//
// The whole of SetupButtonClick in the main window:
//    1. Halt();  2. WasVisible := the lyric window's visibility;  3. CloseMidi();
//    4-8. Values := {output port, BackgroundGradient colours, auto-start, FAutoShow};
//         RunSetupDialog(this, Values, Font), Font copied from and back to FLyricFont;
//         then, also when it raised: the output port, the gradient colours,
//         auto-start, FAutoShow := Values; the lyric window (if any) takes
//         FLyricFont's name, size and colour and repaints;
//    9. Stop();  10. BarCountLabel := "0"; OpenMidi(the song);
//   11. the lyric window's visibility := WasVisible.
bool RunSetupDialog(QWidget* Owner, TSetupValues& Values, vendrel::LyricFontSettings& LyricFont);

} // namespace vendrel
