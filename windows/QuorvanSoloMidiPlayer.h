#pragma once
// TMidiForm: the player window and the playback controller behind it. A borderless,
// stay-on-top strip of 665 x 62 pixels captioned "Midi Player" with the transport
// buttons, the transposer, tempo and volume controls, the position and time
// displays and the song's title, length, bar count and starting tempo. It owns the
// song, its track outputs and the player, wired song -> track outputs -> player,
// the two window timers, the channel mute window, the lyric window (one per song)
// and the lyric font.
//
//   TMidiForm Form;                          // FormCreate: components, mute window, settings
//   Form.SetParams({"/songs/ode.kar"});      // the command line after the program name
//   Form.show();                             // FormShow: mixer binding, then opens the song
//
// The work is spread over a few files, one job each:
//   QuorvanSoloMidiPlayer.cpp        creation, first showing, the playback sequences
//   QuorvanSoloMidiPlayerLayout.cpp  the controls, their places, texts, colours, fonts
//   QuorvanSoloMidiPlayerKeys.cpp    the key map and the value controls (transposer,
//                                    tempo entry, volume, position stepping, mute window)
//   QuorvanSoloMidiPlayerLyric.cpp   the lyric window's connection (InitShowLyric, Lyric button)
//   QuorvanSoloMidiPlayerIni.cpp     settings (LoadIni, SaveIni) and file types
//   QuorvanSoloMidiPlayerSetup.cpp   the "Midi Set" button
//   QuorvanSoloMidiPlayerDesktop.cpp the song queue, recent files, dropped songs
//   QuorvanSoloMidiPlayerPractice.cpp the practice tools (channel view, song memory, A-B loop)
//   QuorvanSoloMidiPlayerGuide.cpp    the guide melody: the song's melody channel, G mutes it
//
// The settings file is read when the window is created and written only by the
// close button (or F10); the lyric window keeps its place in the same file.
//
// Everything runs on the window thread, except MidiPlayer1Stop, which the player
// raises on its timer thread when a song ends by itself.

#include "windows/OpenDialog.h"
#include "session/Settings.h"
#include "session/SongMemory.h"
#include "lyrics/MelodyChannel.h"
#include "session/SingerPitch.h"
#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "platform/Mixer.h"
#include "song/cmpMidiData.h"
#include "widgets/Colors.h"
#include "widgets/WindowTimer.h"

#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class TLbSpeedButton;
class TPosDisplay;
class TSpinEdit;
class TLyricFormSettingsFile;
class TLyricStageForm;
class TShowLyricForm;
class TSRGradient;
class TTimeDisplay;
class TTrackEditSolo;

class QMenu;
class TQueueForm;
class TLibraryForm;
class TLibraryService;

namespace vendrel {
class MixerWatch;
class MprisService;
class RecentFiles;
class SongQueue;
}

class TMidiForm : public QWidget {
    Q_OBJECT

public:
    // The buttons offered when the settings cannot be written at the close.
    static constexpr const char* QuitWithoutSaving = "Quit without saving";
    static constexpr const char* CancelQuit = "Cancel";

    // FormCreate: the components, the mute window (hidden), the lyric font, then
    // LoadIni. Mixer: the system mixer the volume controls drive; nullptr makes the
    // default card's mixer at the first showing. Timer: the player's timer service
    // (not owned, outlives the window); nullptr is the process's real timer.
    // SettingsPath: the settings file; "" for the program's own (ProgramSettingsPath).
    explicit TMidiForm(std::unique_ptr<vendrel::IMixer> Mixer = nullptr, vendrel::ITimerService* Timer = nullptr,
                       std::string SettingsPath = {});
    ~TMidiForm() override;

    // The command line's parameters after the program name; the first showing opens
    // the first of them with the full open sequence.
    void SetParams(std::vector<std::string> Params);

    // --- the playback controller
    // Opens the song named FileName (callers set FMidiFileName to it first; nothing
    // happens when no file of that name exists) and fills the labels and displays.
    // A read error leaves with the song inactive.
    void OpenMidi(const std::string& FileName);
    void CloseMidi();                      // the song inactive

    // --- practice tools (QuorvanSoloMidiPlayerPractice.cpp): the per-song memory,
    // the A-B loop between bars, the channel view's song
    // First step of OpenMidi: the open song's values (tempo percent, transposition,
    // mutes, loop) as the user left them.
    void KeepPractice();
    // Last step of OpenMidi. Another song than before: the one before is remembered
    // (the memory file written), the new one gets its remembered values, else its
    // own tempo and no loop. The same song again keeps its values. Then the mute
    // window's channel view, the player's loop and the strip's label follow.
    void SongOpened();
    // The open song's values into the memory file (at the close, however it comes:
    // F10 closes the song before the window).
    void RememberPractice();
    // Backspace: the song's own tempo, no transposition, no mutes, no loop; forgotten.
    void ResetSongPractice();
    // Home: A at the current bar (B moves up to it when it was before); End: B at
    // the current bar, so that bar is the loop's last (A at the song start when
    // unset, moved down to B when after it); Del: no loop. Need an open song.
    void SetLoopStart();
    void SetLoopEnd();
    void ClearLoop();
    // The player loops from the start of bar A to the end of bar B while Cycle is
    // down and both are set, else plays the whole song (Cycle restarts it).
    void SyncLoop();
    // The keys above (and F3, which the loop follows); true when consumed.
    bool PracticeKeyDown(int Key);
    // The practice menu (Ctrl+click on the position display, click on the label).
    void FillPracticeMenu(QMenu& Menu);

    // --- the guide melody (QuorvanSoloMidiPlayerGuide.cpp): the channel that plays
    // the sung melody (lyrics/MelodyChannel.h), muted and unmuted through the mute
    // window's ticks, so the song memory keeps it with the other mutes
    // The open song's melody as found from its lyric (-1 channel: none).
    const vendrel::TMelodyChoice& Melody() const { return FMelody; }
    // The melody's channel 0..15, -1 none.
    int MelodyChannel() const { return FMelody.Channel; }
    // The melody sounds: the song has one and its channel is not muted.
    bool GuideMelodyOn() const;
    // G: the melody's channel muted when it sounds, else unmuted; nothing without one.
    void ToggleGuideMelody();
    // The song's melody channel named by hand (kept in the song memory), or back to
    // the one found (nullopt); and the practice menu's submenu that does it.
    void NameMelodyChannel(std::optional<int> Channel);
    void FillMelodyMenu(QMenu& Menu);
    // The singer's microphone (the stage settings' Microphone) listens while the
    // stage is shown; a microphone that cannot be opened says so once per choice.
    void StartSinger();
    void StopSinger();
    const vendrel::SingerPitch* Singer() const { return FSinger.get(); }
    void ShowPracticeMenu(QPoint At);
    // The values now in force for the open song, and those kept.
    vendrel::SongPractice CurrentPractice() const;
    const vendrel::SongPractice& Practice() const { return FPractice; }
    vendrel::SongMemory& Memory() { return *FSongMemory; }
    // Whether the open song's values came from the memory.
    bool PracticeKept() const { return FPracticeKept; }
    // On the strip: "A-B 5-8" and "kept"; hidden when there is nothing to say.
    QLabel* PracticeLabel = nullptr;
    QString PracticeText() const;
    void HaltPlayer();                     // stop playing, back to the song start
    void MidiPlayerPlay(bool Play);        // the player and the ports on or off together
    void DisplayCurrentPosition();         // the player's position and time to the displays
    // Steps 1..LastStep of the full open sequence for FMidiFileName: halt, open,
    // rebuild the lyric window, open again, auto-start (5), title (6).
    void FullOpenSequence(int LastStep = 6);
    // Opens the file a later start of the program handed over.
    void OpenHandedOverFile();
    // What the single-instance hand-over delivers: the window comes to the front
    // and the songs open as OpenSongs opens them (FHandedOverFile is the first
    // one). No song (a start whose user said "No" to starting again): the
    // window only comes to the front. Before the first showing has finished, or
    // during another open, the hand-over waits and is opened afterwards.
    void ReceiveHandOver(std::vector<std::string> Files);
    void ReceiveHandOver(std::string FileName);
    // A song the user asked for (command line, hand-over, Load): Path must read as
    // a song, else the error naming it is shown and the song open before stays
    // (without one, every label is cleared); false then. Otherwise FMidiFileName :=
    // Path and the full open sequence up to LastStep (5 for Load, which shows the
    // title first). Path is taken as it is (callers make it absolute).
    bool OpenSong(const std::string& Path, int LastStep = 6);
    // "" when Path reads as a song, else why not ("no such file", the reader's error).
    static std::string SongError(const std::string& Path);
    void CloseMidiPlayer();                // shuts the program down

    // --- transport handlers
    void PlayButtonClick();       // Start, with one retry after re-reading the song
    void PauseButtonClick();      // the Pause button's down state is already toggled
    void HaltButtonClick();       // Stop: halt, rebuild the lyric window, re-open
    void BackButtonClick();
    void OpenButtonClick();       // Load
    void CycleButtonClick();      // nothing: Cycle acts through its down state
    void QuitButtonClick();       // close: SaveIni, then CloseMidiPlayer
    void PositionTimerTick();           // every 10 ms while playing: displays, Cycle restart
    void MidiPlayer1Play();
    void MidiPlayer1Stop();       // also on the player's timer thread
    void FormClose();
    void TempoBoxChange();       // the tempo rule

    // --- window handlers (keys and value controls)
    // Key preview: true when the key is consumed (Enter and Space only).
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void TransposeBoxChange();
    void TransposeBoxClick();
    void TempoBoxClick();
    void TempoBoxKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void TempoEntryExit();
    void FocusTimerTick();           // the focused value control in red
    void VolumeChange();
    void VolumeSliderChange();
    void MixerControlChange();
    void PositionDisplayBoxClicked(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int Box);
    void BackgroundGradientMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MuteButtonClick();

    // --- the lyric window
    // A fresh lyric window for FMidiFileName: where its lyric comes from
    // (LyricSource), its lines, and what the player's iterator captures. A reading
    // error of the lyric scan shows its message and abandons the caller (EAbort).
    void InitShowLyric();
    // Hides a visible lyric window (the user does not want it), shows a hidden one.
    void LyricButtonClick();
    // F11: the stage lyric view full screen, or closed when it is shown.
    void LyricStageToggle();

    // --- the song queue, recent files, dropped songs (QuorvanSoloMidiPlayerDesktop.cpp)
    vendrel::SongQueue& Queue();
    vendrel::RecentFiles& Recent();
    // Songs given together (command line, hand-over, a drop, a recent file): the
    // first opens as a single song does, the others join the queue's front in order.
    // One that cannot be opened says so and the next one takes its place.
    void OpenSongs(std::vector<std::string> Files);
    // Page Down: the queue's first song opens, playing when Play was down; false
    // when the queue is empty.
    bool NextSong();
    // Page Up: the song played before this one opens again (this one goes back to
    // the queue's front); with none, the current song goes back to its start.
    void PreviousSong();
    // Queued song Index opens and plays now.
    void PlayQueued(std::size_t Index);
    // F12: shows or hides the queue window (made at the first use).
    void QueueButtonClick();
    // The Load button's menu (a right click): the recent files and the queue window.
    // The caller owns it.
    QMenu* MakeLoadMenu();
    TQueueForm* QueueForm = nullptr;   // the queue window, owned; nullptr before the first F12

    // --- the song library (QuorvanSoloMidiPlayerLibrary.cpp)
    // Ctrl+F8 (or the queue window's Library button): shows or hides the library
    // window (made at the first use). Its songs reach the player through PlayQueued-
    // like hooks only: play opens and plays a song, queue adds songs behind the queue.
    void LibraryButtonClick();
    // At start: when a library exists, its folders are rescanned in the background
    // and watched while the player runs.
    void StartLibrary();
    TLibraryForm* LibraryForm = nullptr;   // the library window, owned
    TLibraryService* LibraryService();     // made at the first use
    // Offers the player on the session bus (MPRIS 2); false without a bus, and the
    // player runs as before.
    bool StartMpris();
    vendrel::MprisService* Mpris() const { return FMpris.get(); }

    // --- settings, setup, first showing
    // Reads the settings file: the window's place, output port, song, colours, flags
    // and lyric font; then opens the kept song (not started). Never throws: a song
    // that cannot be read shows its error and stays closed.
    void LoadIni();
    // Writes every key of the player's sections. Throws EReplaceFile when the file
    // cannot be written, which stops the close: settings are never lost silently.
    void SaveIni();
    void SetupButtonClick();
    // FOutClient and FOutPortName from device FOutputPort: its names when it is a
    // sequencer port, else none.
    void RememberOutputNames();
    // Hands Sound to the built-in synthesizer for its next start (its SoundFont
    // loads in the background once preloading was asked for).
    static void ApplySoundSettings(const vendrel::SoundSettings& Sound);
    // The first showing: file types, mixer binding, then the command-line song, or
    // the kept song, or an empty lyric window. A file-type error shows its message
    // and skips the rest.
    void FormShow();

    // The settings file this window reads and writes.
    const std::string& SettingsPath() const { return FSettingsPath; }

    // The font of the lyric text; nullptr once the program is shutting down.
    vendrel::LyricFontSettings* LyricFont() const { return FLyricFont.get(); }
    vendrel::IMixer* Mixer() const { return FMixer.get(); }

    // --- components
    TMidiData MidiData1;
    TTrackOutputs TrackOutputs1;
    TMidiPlayer MidiPlayer1;
    vendrel::WindowTimer FocusTimer;   // 1000 ms: focus colouring
    vendrel::WindowTimer PositionTimer;   // 10 ms while playing
    TOpenDialog SongOpenDialog;
    TTrackEditSolo* TrackEditSolo = nullptr;   // the mute window, owned
    TShowLyricForm* ShowLyricForm = nullptr;   // the lyric window, owned; nullptr before the first
    TLyricStageForm* LyricStageForm = nullptr; // the stage lyric view, owned; nullptr before the first F11

    // --- controls
    QFrame* StripPanel = nullptr;
    TSRGradient* BackgroundGradient = nullptr;
    TLbSpeedButton* OpenButton = nullptr;
    TLbSpeedButton* CycleButton = nullptr;
    TLbSpeedButton* BackButton = nullptr;
    TLbSpeedButton* HaltButton = nullptr;
    TLbSpeedButton* PauseButton = nullptr;
    TLbSpeedButton* PlayButton = nullptr;
    TLbSpeedButton* LyricButton = nullptr;
    TLbSpeedButton* MuteButton = nullptr;
    TLbSpeedButton* SetupButton = nullptr;
    TLbSpeedButton* QuitButton = nullptr;
    QLabel* TitleLabel = nullptr;    // song title
    QLabel* BarCountLabel = nullptr;   // number of bars
    QLabel* LengthLabel = nullptr;   // song length
    QLabel* StartTempoLabel = nullptr;   // starting tempo
    TSpinEdit* VolumeBox = nullptr;
    TSpinEdit* TransposeBox = nullptr;
    TSpinEdit* TempoBox = nullptr;   // tempo, beats per minute
    QSlider* VolumeSlider = nullptr;
    QLineEdit* TempoEntry = nullptr;       // typed entry over the tempo spin
    TPosDisplay* PositionDisplay = nullptr;
    TTimeDisplay* TimeDisplay = nullptr;

    // --- state the window's parts share (the settings, the setup dialog and the
    // lyric window read and write these too)
    std::string FMidiFileName;    // the current song's path; "" for none
    std::string FProgramDir;      // the program's folder, with a trailing '/'
    int32_t FOutputPort = 0;      // device number for the next open
    bool FAutoStart = false;      // start playing after the full open sequence
    bool FAutoShow = false;       // kept for the setup dialog only
    bool FRegisterFileTypes = true;   // [Start] RegisterFileTypes: the desktop's file types at show
    // The sequencer client and port names of the chosen device ([Midi] OutClient,
    // OutPort): at start they find it again when its number changed; kept while it
    // is absent, so it is found when it comes back.
    std::string FOutClient;
    std::string FOutPortName;
    vendrel::SoundSettings FSound;   // the built-in synthesizer's sound ([Midi] keys)
    double FBaseBpm = 100.0;      // beats per minute at the open song's start
    std::atomic<bool> FPlayerRunning{false};   // from OnPlay until OnStop
    bool FLyricWasVisible = false;
    int32_t SongEndBar = 0;       // 0-based bar of the open song's end
    uint8_t LyricSource = 0;      // 1 lyric events, 2 text events, 99 none, 0 before any song
    bool LyricWanted = true;      // the user wants the lyric window

protected:
    void showEvent(QShowEvent* Event) override;
    void childEvent(QChildEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void CreateControls();
    // Accessible names and descriptions, and the Tab order (ControlDescriptions.cpp).
    void DescribeControls();
    void WireControls();
    void BindMixer();
    void OpenTempoEntry(const QString& Text, bool SelectAll);
    void BringToFront();
    void SetUpDesktop();
    // Path opens after the current song, which goes to the history; Play starts it.
    void OpenNext(const std::string& Path, bool Play);
    // A song ended with Cycle up: the next queued song that opens plays. False
    // with an empty queue.
    bool AdvanceQueueAtSongEnd();
    void MprisPlay();     // from Stopped, Paused or Ended
    void MprisPause();
    // The player to Ms from the song start (clamped at 0).
    void SeekToMs(int32_t Ms);
    void ClearSongLabels();
    // The first showing is done: hand-overs that waited for it are opened.
    void BecomeReady();
    void TakePendingHandOvers();
    // The text for a Start that found no working output device.
    static std::string NoOutputMessage(const EMidiOutputPort& E);

    // Marks an open or restart in progress; hand-overs arriving meanwhile wait.
    class BusyScope {
    public:
        explicit BusyScope(TMidiForm& Form) : FForm(Form) { ++FForm.FBusy; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TMidiForm& FForm;
    };
    // TitleLabel := Path's file name; the label grows to the left to show it.
    void ShowTitle(const std::string& Path);
    // Practice tools (QuorvanSoloMidiPlayerPractice.cpp).
    void CreatePracticeTools();
    void ApplyPractice(const vendrel::SongPractice& Practice);
    void SaveSongMemory();
    int32_t CurrentBar() const;
    int32_t BarStartTick(int32_t Bar);
    // The end of bar LastBar (from 0), at most the end of the song's last bar.
    int32_t LoopEndTick(int32_t LastBar);
    // The practice label's text and place; the title gives way to it.
    void FitPracticeLabel();
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    // The lyric window as the controller sees it.
    bool LyricWindowExists() const;
    bool LyricWindowVisible() const;
    void SetLyricTimerEnabled(bool Enabled);
    void FocusLyricText();
    void FocusLyricWindow();
    void HideLyricWindow();
    // Replaces the lyric window by a new, hidden one with the lyric font and no lines.
    void CreateLyricForm();
    // Closes the lyric window (its place is saved when it was visible) and frees it.
    void DestroyLyricForm();
    // The lyric window's text takes FLyricFont.
    void ApplyLyricFont();
    // The song's ".txt" file into the view; false when there is none to show.
    bool LoadLyricTextFile();
    // The stage's lyric no longer fits the song (opened or re-read): rebuilt once
    // the open sequence is done when the stage is shown, else at its next showing.
    void LyricStageSongChanged();
    void RefreshLyricStage();

    std::unique_ptr<vendrel::IMixer> FMixer;
    vendrel::MixerWatch* FMixerWatch = nullptr;   // child; drops with the mixer
    std::unique_ptr<vendrel::LyricFontSettings> FLyricFont;   // the lyric font: name, points, colour
    std::string FSettingsPath;
    // The lyric window's "LyricForm" section; outlives every lyric window.
    std::unique_ptr<TLyricFormSettingsFile> FLyricFormSettings;
    std::vector<std::string> FParams;
    std::string FHandedOverFile;
    std::vector<std::vector<std::string>> FPendingHandOvers;   // arrived while not ready or busy
    bool FReady = false;          // the first showing has finished
    int FBusy = 0;                // opens and restarts in progress (BusyScope)
    // Counts Stop, Pause, Load, song opens and close: a Start or Cycle restart
    // that sees it change while it handles events gives way.
    unsigned FTransportSerial = 0;
    QElapsedTimer FCycleClock;    // since the last Start
    std::string FTempoSong;       // the song whose tempo the tempo spin shows
    std::unique_ptr<vendrel::SongQueue> FQueue;
    std::unique_ptr<vendrel::RecentFiles> FRecent;
    std::vector<std::string> FHistory;   // the songs played before this one, oldest first
    std::unique_ptr<vendrel::MprisService> FMpris;
    std::unique_ptr<TLibraryService> FLibrary;
    int32_t FSongLengthMs = 0;    // the open song's length
    // Practice tools: the memory, the open song's values and which song they are for.
    std::unique_ptr<vendrel::SongMemory> FSongMemory;
    vendrel::SongPractice FPractice;
    std::string FPracticeSong;
    bool FPracticeKept = false;
    // What the open song opened with: it is remembered only when it was kept or its
    // values changed since, so values shown on arrival never become a song's own.
    vendrel::SongPractice FPracticeOpened;
    // The transposer and mutes of the songs without memory, which carry from song to
    // song; a kept song's own values never carry on to the next song.
    int FCarriedTranspose = 0;
    std::array<bool, 16> FCarriedMutes{};
    // The controls show FPracticeSong's values: from SongOpened until the next open
    // begins (an open that fails leaves the values kept at its start).
    bool FPracticeLive = false;
    bool FSongMemoryFailed = false;   // its error was shown once
    bool FShown = false;
    bool FTempoEntrySelectAll = false;
    bool FVolumeFollowsTrackBar = false;   // VolumeSliderChange is setting the spin
    bool FLyricStageStale = true;          // the stage's lyric is not the current song's
    // The guide melody (QuorvanSoloMidiPlayerGuide.cpp): found again at every read
    // of the song, from the lyric window's scan of it.
    void FindMelody();
    QString GuideText() const;
    vendrel::TMelodyChoice FMelody;
    int FFoundMelodyChannel = -1;          // what the detection found, before a named one
    std::unique_ptr<vendrel::SingerPitch> FSinger;
    std::string FSingerFailed;             // the microphone whose error was shown
};
