#pragma once
// A player window under test: the recording device as MIDI output 0 (or the
// devices the test gives), the stepped timer under the player, a fake mixer, and
// message boxes, choice boxes and device log lines recorded instead of shown.
// The settings file and the XDG data and config folders (file types) lie in a
// temporary folder of the rig's own, so no test touches the user's home.
//
//   MidiFormRig Rig;
//   Rig.Open(Song.Name());             // the full open sequence
//   Rig.Form->PlayButtonClick();
//   Rig.PlayMs(1000);                  // 250 timer steps of 4 ms
//   QCOMPARE(Rig.Recorder->Text(), ...);

#include "support/AppTestSupport.h"

#include "windows/QuorvanSoloMidiPlayer.h"
#include "session/Settings.h"
#include "windows/WindowSupport.h"
#include "platform/MidiDevices.h"
#include "support/FakeMixer.h"
#include "support/MidiBuilder.h"
#include "support/RecordingDevice.h"
#include "support/SteppedTimer.h"

#include <QApplication>
#include <QString>
#include <QWindow>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

struct MidiFormRig {
    // Devices: empty for the recording device alone.
    explicit MidiFormRig(vendrel::MidiDeviceList Devices = {},
                         std::unique_ptr<vendrel::FakeMixer> FakeMixer = std::make_unique<vendrel::FakeMixer>())
        : Recorder(std::make_shared<vendrel::RecordingDevice>()),
          DeviceList(Devices.empty() ? vendrel::MidiDeviceList{Recorder} : std::move(Devices)),
          DataHome("XDG_DATA_HOME", Home / "data"), ConfigHome("XDG_CONFIG_HOME", Home / "config"),
          StateHome("XDG_STATE_HOME", Home / "state"), DataDirs("XDG_DATA_DIRS", Home / "system"),
          Mixer(FakeMixer.get())
    {
        PreviousMessageHook = vendrel::SetShowMessageHook([this](const std::string& M) { Messages.push_back(M); });
        PreviousLogHook = vendrel::SetMidiDeviceLogHook([this](const std::string& L) { LogLines.push_back(L); });
        PreviousChoiceHook = vendrel::SetAskChoiceHook([this](const std::string& Text, const std::vector<std::string>& Buttons) {
            Choices.push_back(Text);
            return ChoiceAnswer >= 0 ? ChoiceAnswer : int(Buttons.size()) - 1;
        });
        Form = std::make_unique<vendrel::TMidiForm>(std::move(FakeMixer), &Timer, SettingsPath());
    }

    ~MidiFormRig()
    {
        Form.reset();
        vendrel::SetShowMessageHook(std::move(PreviousMessageHook));
        vendrel::SetMidiDeviceLogHook(std::move(PreviousLogHook));
        vendrel::SetAskChoiceHook(std::move(PreviousChoiceHook));
    }

    MidiFormRig(const MidiFormRig&) = delete;
    MidiFormRig& operator=(const MidiFormRig&) = delete;

    // The program ends (the window is freed) and starts again on the same settings
    // file, with a fresh fake mixer.
    void Restart()
    {
        Form.reset();
        auto NewMixer = std::make_unique<vendrel::FakeMixer>();
        Mixer = NewMixer.get();
        Form = std::make_unique<vendrel::TMidiForm>(std::move(NewMixer), &Timer, SettingsPath());
    }

    std::string SettingsPath() const { return Home / vendrel::SettingsFileName; }

    // Shows the window (its first showing binds the mixer) and makes it active.
    void Show()
    {
        Form->show();
        QApplication::setActiveWindow(Form.get());
    }

    // The full open sequence, as a file named on the command line gets it.
    void Open(const std::string& Path)
    {
        Form->Controller().SetFileName(Path);
        Form->Controller().FullOpenSequence(6);
    }

    // Song time passes: the player's timer steps every 4 ms.
    void PlayMs(int Ms) { Timer.Tick(Ms / 4); }

    // Plays until the player stops by itself, or with Cycle down goes back to the
    // song start at the song's end (at most Ms).
    void PlayToEnd(int Ms = 60000)
    {
        const uint32_t Cycles = Form->Controller().Player().CycleCount();
        for (int Left = Ms; Left > 0 && Form->Controller().Running() &&
                            Form->Controller().Player().CycleCount() == Cycles;
             Left -= 4)
            Timer.Tick();
    }

    QWindow* Window() const { return Form->windowHandle(); }

    std::shared_ptr<vendrel::RecordingDevice> Recorder;
    vendrel::ScopedMidiDevices DeviceList;
    TempDir Home;                         // settings file, XDG data and config folders
    ScopedEnv DataHome;
    ScopedEnv ConfigHome;
    ScopedEnv StateHome;                  // the song queue and the recent files
    ScopedEnv DataDirs;                   // no installed desktop entry is seen
    vendrel::SteppedTimer Timer;          // outlives the form's player
    vendrel::FakeMixer* Mixer = nullptr;  // owned by the form
    std::vector<std::string> Messages;    // message boxes, in order
    std::vector<std::string> LogLines;    // the device layer's log
    std::vector<std::string> Choices;     // the choice boxes' texts, in order
    int ChoiceAnswer = -1;                // the button they answer; -1 the last (Cancel)
    std::unique_ptr<vendrel::TMidiForm> Form;

private:
    vendrel::TShowMessageHook PreviousMessageHook;
    vendrel::MidiDeviceLogHook PreviousLogHook;
    vendrel::TAskChoiceHook PreviousChoiceHook;
};

// Note-ons with a velocity above 0 in Messages, as (status, key) pairs.
inline std::vector<std::pair<int, int>> NoteOns(const std::vector<uint32_t>& Messages)
{
    std::vector<std::pair<int, int>> Notes;
    for (uint32_t M : Messages)
        if ((M & 0xF0) == 0x90 && ((M >> 16) & 0x7F) > 0)
            Notes.emplace_back(int(M & 0xFF), int((M >> 8) & 0x7F));
    return Notes;
}

// Keys left sounding by Messages on one channel's status (0x90 + channel): the
// note-ons not followed by a note-off.
inline int SoundingNotes(const std::vector<uint32_t>& Messages)
{
    int Sounding[16][128] = {};
    int Total = 0;
    for (uint32_t M : Messages) {
        const int Kind = M & 0xF0, Ch = M & 0x0F, Key = (M >> 8) & 0x7F, Vel = (M >> 16) & 0x7F;
        if (Kind == 0x90 && Vel > 0) {
            ++Sounding[Ch][Key];
            ++Total;
        } else if ((Kind == 0x80 || Kind == 0x90) && Sounding[Ch][Key] > 0) {
            --Sounding[Ch][Key];
            --Total;
        }
    }
    return Total;
}

// A song of two bars at 120 beats per minute (96 ticks per quarter, 4/4): track 0
// the tempo, track 1 program 5 and eight quarter notes on channel 1 (keys 60..67,
// one every 500 ms, each held 90 ticks), track 2 a drum (key 36) on channel 10 with
// every quarter.
inline testmidi::Bytes Melody()
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).TimeSignature(0, 4, 2).End();
    testmidi::Track Tune;
    Tune.Program(0, 0, 5);
    for (int I = 0; I < 8; ++I)
        Tune.NoteOn(I == 0 ? 0 : 6, 0, 60 + I, 100).NoteOff(90, 0, 60 + I);
    Tune.End();
    testmidi::Track Drums;
    for (int I = 0; I < 8; ++I)
        Drums.NoteOn(I == 0 ? 0 : 86, 9, 36, 90).NoteOff(10, 9, 36);
    Drums.End();
    return testmidi::Smf(1, 96, {Conductor, Tune, Drums});
}

// A short song of Quarters quarter notes at 120 beats per minute (channel 1, keys
// from 60 up, one every 500 ms).
inline testmidi::Bytes ShortSong(int Quarters)
{
    testmidi::Track Conductor;
    Conductor.Tempo(0, 500000).End();
    testmidi::Track Tune;
    for (int I = 0; I < Quarters; ++I)
        Tune.NoteOn(I == 0 ? 0 : 6, 0, 60 + I, 100).NoteOff(90, 0, 60 + I);
    Tune.End();
    return testmidi::Smf(1, 96, {Conductor, Tune});
}

// The sixteen channel tick boxes as text: "x" for a ticked box, "." for a clear one,
// channel 1 first.
inline QString Pattern(const std::array<bool, 16>& Ticks)
{
    QString Text;
    for (bool Ticked : Ticks)
        Text += Ticked ? QLatin1Char('x') : QLatin1Char('.');
    return Text;
}

} // namespace apptest
