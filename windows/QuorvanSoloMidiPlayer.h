#pragma once
// TMidiForm: the player window, a view of the playback controller. A borderless,
// stay-on-top strip of 665 x 62 pixels captioned "Midi Player" with the transport
// buttons, the transposer, tempo and volume controls, the position and time
// displays and the song's title, length, bar count and starting tempo. It owns the
// controller (session/PlaybackController.h: the song, the player, the queue, the
// practice values), shows its state and hands the user's actions to it; it owns
// the two window timers, the channel mute window, the lyric window (one per song)
// and the lyric font, and it is the controller's host: messages, the event loop
// and the lyric window at the open sequence's steps.
//
//   TMidiForm Form;                          // FormCreate: components, mute window, settings
//   Form.SetParams({"/songs/ode.kar"});      // the command line after the program name
//   Form.show();                             // FormShow: mixer binding, then opens the song
//
// The work is spread over a few files, one job each:
//   QuorvanSoloMidiPlayer.cpp        creation, first showing, the controller's host and view
//   QuorvanSoloMidiPlayerLayout.cpp  the controls, their places, texts, colours, fonts
//   QuorvanSoloMidiPlayerKeys.cpp    the key map and the value controls (transposer,
//                                    tempo entry, volume, position stepping, mute window)
//   QuorvanSoloMidiPlayerLyric.cpp   the lyric window's connection (InitShowLyric, Lyric button)
//   QuorvanSoloMidiPlayerIni.cpp     settings (LoadIni, SaveIni) and file types
//   QuorvanSoloMidiPlayerSetup.cpp   the "Midi Set" button
//   QuorvanSoloMidiPlayerDesktop.cpp the song queue, recent files, dropped songs
//   QuorvanSoloMidiPlayerPractice.cpp the practice tools (A-B keys and menu, the label)
//   QuorvanSoloMidiPlayerGuide.cpp    the guide melody: the song's melody channel, G mutes it
//
// The settings file is read when the window is created and written only by the
// close button (or F10); the lyric window keeps its place in the same file.
//
// Everything runs on the window thread.

#include "windows/OpenDialog.h"
#include "session/PlaybackController.h"
#include "session/Settings.h"
#include "session/SongMemory.h"
#include "lyrics/MelodyChannel.h"
#include "session/SingerPitch.h"
#include "platform/Mixer.h"
#include "platform/PlayerVolume.h"
#include "lyrics/LyricEncoding.h"
#include "lyrics/SongTitle.h"
#include "widgets/Colors.h"
#include "widgets/WindowTimer.h"
#include "windows/StageBoard.h"

#include <QImage>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QTimer;

namespace vendrel {

class MixerWatch;
class MprisService;
class RecentFiles;
class SongQueue;
class TKaraokeNight;
class TSingerMemory;
class TLbSpeedButton;
class TLibraryForm;
class TLibraryService;
class TLyricFormSettingsFile;
class TLyricStageForm;
class TPosDisplay;
class TQueueForm;
class TShowLyricForm;
class TSpinEdit;
class TSRGradient;
class TTimeDisplay;
class TTrackEditSolo;

class TMidiForm : public QWidget, public vendrel::PlaybackHost, public vendrel::PlaybackListener {
    Q_OBJECT

public:
    // The buttons offered when the settings cannot be written at the close.
    static constexpr const char* QuitWithoutSaving = QT_TR_NOOP("Quit without saving");
    static constexpr const char* CancelQuit = QT_TR_NOOP("Cancel");

    // FormCreate: the components, the mute window (hidden), the lyric font, then
    // LoadIni. Mixer: the system mixer the volume controls drive; nullptr makes the
    // default card's mixer at the first showing. Timer: the player's timer service
    // (not owned, outlives the window); nullptr is the process's real timer.
    // SettingsPath: the settings file; "" for the program's own (ProgramSettingsPath).
    explicit TMidiForm(std::unique_ptr<vendrel::IMixer> Mixer = nullptr, vendrel::ITimerService* Timer = nullptr,
                       std::string SettingsPath = {});
    ~TMidiForm() override;

    // The player behind the window: what it shows and what its controls do.
    vendrel::PlaybackController& Controller() { return *FController; }
    const vendrel::PlaybackController& Controller() const { return *FController; }

    // The command line's parameters after the program name; the first showing opens
    // the first of them with the full open sequence.
    void SetParams(std::vector<std::string> Params);
    // A second copy of the program (the user said "Yes" to starting again): the
    // strip, placed from the same settings as the first copy's, moves right below
    // that place (above it when the screen has no room below) so it covers nothing
    // of the first one. Before the first showing.
    void PlaceAwayFromFirstCopy();

    // --- practice tools (QuorvanSoloMidiPlayerPractice.cpp): the A-B loop's keys
    // and menu, the strip's label
    // The keys Home, End, Del, Backspace; true when consumed.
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
    const vendrel::SingerPitch* Singer() const { return FSingerPitch.get(); }
    void ShowPracticeMenu(QPoint At);
    // On the strip: "A-B 5-8" and "kept"; hidden when there is nothing to say.
    QLabel* PracticeLabel = nullptr;
    QString PracticeText() const;
    void HaltPlayer();                     // stop playing, back to the song start
    void DisplayCurrentPosition();         // the player's position and time to the displays
    // Opens the file a later start of the program handed over.
    void OpenHandedOverFile();
    // What the single-instance hand-over delivers: the window comes to the front
    // and the songs open as OpenSongs opens them (FHandedOverFile is the first
    // one). No song (a start whose user said "No" to starting again): the
    // window only comes to the front. It is a request from outside (RunWhenIdle).
    void ReceiveHandOver(std::vector<std::string> Files);
    void ReceiveHandOver(std::string FileName);
    // A request from outside the window (a hand-over, the session bus's Play or
    // Next): it runs now when the window is ready, nothing is being opened and no
    // earlier request waits or runs; otherwise it waits, and the waiting requests
    // run one after the other in the order they came once that is over. So a Play
    // sent after a hand-over plays the song handed over, however the two meet an
    // open in progress.
    void RunWhenIdle(std::function<void()> Request);
    std::size_t WaitingRequests() const { return FWaitingRequests.size(); }
    void CloseMidiPlayer();                // shuts the program down

    // --- transport handlers
    void PlayButtonClick();       // Start, with one retry after re-reading the song
    void PauseButtonClick();      // the Pause button's down state is already toggled
    void HaltButtonClick();       // Stop: halt, rebuild the lyric window, re-open
    void BackButtonClick();
    void OpenButtonClick();       // Load
    void QuitButtonClick();       // close: SaveIni, then CloseMidiPlayer
    // The system asks the program to end (SIGTERM, SIGINT): what F10 saves is
    // saved (settings, song memory; the queue is saved at every change), without
    // asking anything, then the window closes as F10 closes it (the caller ends
    // the event loops, a dialog's too). A settings file that cannot be written is
    // said on standard error.
    void QuitForSignal();
    void PositionTimerTick();     // every 10 ms while playing: displays, the song's end
    // Whether a Start waits for its output device (the strip says "starting...").
    bool StartWaiting() const;
    void FormClose();

    // --- window handlers (keys and value controls)
    // Key preview: true when the key is consumed (Enter and Space only).
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    // One of the player's keys (windows/PlayerKeys.h) pressed in any of its windows:
    // the practice keys, then the key map, as the strip's own previews take them.
    // F2 and F5 bring the strip to the front with the keys in its value box.
    void PlayerKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
    // Window (the lyric, mute and queue windows, and any later one) passes the
    // player's keys to PlayerKeyDown, except those OwnKey leaves to the window.
    void ForwardPlayerKeys(QWidget* Window, std::function<bool(int Key)> OwnKey = {});
    void TransposeBoxClick();
    void TempoBoxClick();
    void TempoBoxKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void TempoEntryExit();        // the typed tempo taken (Enter, Tab)
    void TempoEntryCancel();      // the old tempo kept (Escape, a click elsewhere)
    void FocusTimerTick();        // the focused value control in red
    void VolumeChange();
    void VolumeSliderChange();
    void MixerControlChange();
    void PositionDisplayBoxClicked(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int Box);
    void BackgroundGradientMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void MuteButtonClick();

    // --- the lyric window
    // A fresh lyric window for the song: where its lyric comes from (LyricSource),
    // its lines, and what the player's iterator captures. A reading error of the
    // lyric scan shows its message and abandons the caller (EAbort).
    void InitShowLyric();
    // Hides a visible lyric window (the user does not want it), shows a hidden one.
    void LyricButtonClick();
    // F11: the stage lyric view full screen, or closed when it is shown. While it is
    // shown the strip does not stay on top (KeepStripOnTop), so the stage covers it.
    void LyricStageToggle();
    // Whether the strip's native window stays above the others.
    void KeepStripOnTop(bool OnTop);

    // --- the song queue, recent files, dropped songs (QuorvanSoloMidiPlayerDesktop.cpp)
    // Songs given together (command line, hand-over, a drop, a recent file), made
    // absolute, to the controller's OpenSongs.
    void OpenSongs(std::vector<std::string> Files);
    // F12: shows or hides the queue window (made at the first use).
    void QueueButtonClick();
    // The Load button's menu (a right click): the recent files and the queue window.
    // The caller owns it.
    QMenu* MakeLoadMenu();
    TQueueForm* QueueForm = nullptr;   // the queue window, owned; nullptr before the first F12

    // --- a karaoke night (QuorvanSoloMidiPlayerKaraoke.cpp)
    // The singers' requests and rotation over the queue; the request server
    // (web/) drives it like the queue window does.
    vendrel::TKaraokeNight& Night();
    // The queue window's Rotation box: the night's rotation, kept in the settings.
    void SetRotation(bool On);
    // Seconds the stage counts down before a singer's song starts at the end of
    // the one before (0: at once); Space starts it sooner.
    void SetCountdownSeconds(int Seconds);
    int CountdownSeconds() const { return FCountdownSeconds; }
    bool CountingDown() const;
    // The request page's address and room code for the stage and the queue window;
    // an empty Url: requests are off.
    void SetRequestPage(const QString& Url, const QString& Room);
    const QString& RequestPageUrl() const { return FRequestUrl; }
    // The stage's board as it is now (tests).
    TStageBoard StageBoard() const;
    // The stage's score at the end of the song it shows, into the library: the best
    // of the song's singer in the queue, or (nobody named: one singing alone) a best
    // of nobody's. Makes the library's file when there is none yet. Window thread.
    void KeepScore(int Score);
    // The singer's best score of the song at Path as the library has it (cached; no
    // library: none).
    std::optional<int> SingerBest(const std::string& Singer, const std::string& Path) const;
    // The setup dialog changed the request settings (saved already): the program
    // applies them to its request server.
    std::function<void(const vendrel::TRequestSettings&)> OnRequestSettingsChanged;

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
    // The open song's own title and artist (lyrics/SongTitle), as MPRIS names it.
    const vendrel::TSongTitle& SongTitle() const;

    // --- settings, setup, first showing
    // Reads the settings file: the window's place, output port, song, colours, flags
    // and lyric font; then opens the kept song (not started). Never throws: a song
    // that cannot be read shows its error and stays closed.
    void LoadIni();
    // Writes every key of the player's sections. Throws EReplaceFile when the file
    // cannot be written, which stops the close: settings are never lost silently.
    void SaveIni();
    void SetupButtonClick();
    // FOutClient and FOutPortName from the controller's output device: its names
    // when it is a sequencer port, else none.
    void RememberOutputNames();
    // Hands Sound to the built-in synthesizer for its next start (its SoundFont
    // loads in the background once preloading was asked for).
    static void ApplySoundSettings(const vendrel::SoundSettings& Sound);
    // The setup's "Volume: whole system / this player only": what the volume box,
    // F5 and MPRIS Volume drive.
    void SetVolumeScope(bool PlayerOnly);
    bool VolumePlayerOnly() const { return FPlayerVolumeOnly; }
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
    vendrel::WindowTimer FocusTimer;      // 1000 ms: focus colouring
    vendrel::WindowTimer PositionTimer;   // 10 ms while playing
    vendrel::WindowTimer StartWait;       // 5 ms while a Start waits for its device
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
    QLabel* TitleLabel = nullptr;        // song title
    QLabel* BarCountLabel = nullptr;     // number of bars
    QLabel* LengthLabel = nullptr;       // song length
    QLabel* StartTempoLabel = nullptr;   // starting tempo
    TSpinEdit* VolumeBox = nullptr;
    TSpinEdit* TransposeBox = nullptr;
    TSpinEdit* TempoBox = nullptr;       // tempo, beats per minute
    QSlider* VolumeSlider = nullptr;
    QLineEdit* TempoEntry = nullptr;     // typed entry over the tempo spin
    TPosDisplay* PositionDisplay = nullptr;
    TTimeDisplay* TimeDisplay = nullptr;

    // --- state the window's parts share (the settings, the setup dialog and the
    // lyric window read and write these too)
    std::string FProgramDir;      // the program's folder, with a trailing '/'
    bool FAutoShow = false;       // kept for the setup dialog only
    bool FRegisterFileTypes = true;   // [Start] RegisterFileTypes: the desktop's file types at show
    // The sequencer client and port names of the chosen device ([Midi] OutClient,
    // OutPort): at start they find it again when its number changed; kept while it
    // is absent, so it is found when it comes back.
    std::string FOutClient;
    std::string FOutPortName;
    vendrel::SoundSettings FSound;   // the built-in synthesizer's sound ([Midi] keys)
    bool FLyricWasVisible = false;
    uint8_t LyricSource = 0;      // 1 lyric events, 2 text events, 99 none, 0 before any song
    bool LyricWanted = true;      // the user wants the lyric window

protected:
    void showEvent(QShowEvent* Event) override;
    void childEvent(QChildEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

    // --- the controller's host
    void ShowMessage(const std::string& Text) override;
    void ShowError(const Phrase& Lead, const Exception& E) override;
    void ProcessPendingEvents() override;
    void PumpEvents(int Ms) override;
    void Sleep(int Ms) override;
    void OpenSequenceBegins() override;
    void RebuildLyricForOpen() override;
    void RebuildLyricForStop() override;
    void RebuildLyricForCycleRestart() override;
    void SongStartedOver() override;
    void LyricTimerForPlay(bool Playing) override;
    void Paused() override;
    void ShowTitle(const std::string& Path) override;
    void ClearSongLabels() override;
    void BecameIdle() override;
    void StartWaits() override;
    // --- and its view
    void OnStateChanged() override;
    void OnSongChanged() override;
    void OnValuesChanged() override;

private:
    void CreateControls();
    // Accessible names and descriptions, and the Tab order (ControlDescriptions.cpp).
    void DescribeControls();
    void WireControls();
    void BindMixer();
    void UnbindMixer();
    // The mixer the volume box drives: the system's, or the player's own.
    vendrel::IMixer* VolumeMixer() const;
    // The volume box's screen reader text follows what it drives.
    void DescribeVolume();
    void OpenTempoEntry(const QString& Text, bool SelectAll);
    void CloseTempoEntry(bool Take);
    void BringToFront();
    void SetUpDesktop();
    void SetUpKaraoke();
    // Around a queued song's opening: the singer of the song open now keeps its
    // transposition; the new one's singer has their turn and gets theirs back.
    void LeaveSingerSong();
    void SingerSongOpened(const std::string& Singer);
    void CountdownTick();
    void RefreshStageBoard();
    void MprisPlay();     // from Stopped, Paused or Ended
    void MprisPause();
    // The first showing is done: requests that waited for it run.
    void BecomeReady();
    void RunWaitingRequests();
    void RunNextRequest();
    bool RequestsMayRun() const;
    // Practice tools (QuorvanSoloMidiPlayerPractice.cpp).
    void CreatePracticeTools();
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
    // The mute and queue windows, when shown, raised over a lyric window just shown.
    void KeepSmallWindowsAbove();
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

    std::unique_ptr<vendrel::PlaybackController> FController;
    std::unique_ptr<vendrel::IMixer> FMixer;   // the system's volume
    vendrel::MixerWatch* FMixerWatch = nullptr;   // child; drops with the mixer
    std::unique_ptr<vendrel::PlayerVolumeMixer> FPlayerMixer = std::make_unique<vendrel::PlayerVolumeMixer>();
    bool FMixerBound = false;          // the first showing bound the volume box
    bool FPlayerVolumeOnly = false;    // the volume box drives the player's own volume
    int FPlayerVolumeLevel = 65535;    // the player's own volume while the box drives the system's
    // The song title's cache: the song and encoding it was made for.
    mutable vendrel::TSongTitle FTitle;
    mutable std::string FTitleFor;
    mutable vendrel::TLyricEncoding FTitleEncoding = vendrel::TLyricEncoding::Windows1252;
    std::unique_ptr<vendrel::LyricFontSettings> FLyricFont;   // the lyric font: name, points, colour
    std::string FSettingsPath;
    // The lyric window's "LyricForm" section; outlives every lyric window.
    std::unique_ptr<TLyricFormSettingsFile> FLyricFormSettings;
    std::vector<std::string> FParams;
    std::string FHandedOverFile;
    std::deque<std::function<void()>> FWaitingRequests;   // arrived while not ready, busy or behind others
    bool FRunningRequest = false;                         // one of them runs (it may let events through)
    bool FReady = false;          // the first showing has finished
    std::unique_ptr<vendrel::MprisService> FMpris;
    std::unique_ptr<TLibraryService> FLibrary;
    std::unique_ptr<vendrel::TSingerMemory> FRegulars;
    std::unique_ptr<vendrel::TKaraokeNight> FNight;
    std::string FSinger;                 // of the song open now ("" for none)
    std::string FSingerSong;             // that song's path
    QTimer* FKaraokeTimer = nullptr;     // 1 s: the countdown and the stage's board
    int FCountdownSeconds = 10;
    int FCountdownLeft = -1;             // -1: no countdown on
    // The song the stage's lyric was built for and the singer the queue named for
    // it: the stage's score is theirs, though the next song may be open already.
    std::string FStageSong;
    std::string FStageSinger;
    // SingerBest's answers ("singer\npath"), dropped when a score is kept.
    mutable std::map<std::string, std::optional<int>> FBestSeen;
    QString FRequestUrl;
    QString FRequestRoom;
    QImage FRequestQr;
    bool FShown = false;
    bool FTempoEntrySelectAll = false;
    bool FVolumeFollowsTrackBar = false;   // VolumeSliderChange is setting the spin
    bool FLyricStageStale = true;          // the stage's lyric is not the current song's
    bool FQuittingForSignal = false;       // QuitForSignal is under way
    // The guide melody (QuorvanSoloMidiPlayerGuide.cpp): found again at every read
    // of the song, from the lyric window's scan of it.
    void FindMelody();
    QString GuideText() const;
    vendrel::TMelodyChoice FMelody;
    int FFoundMelodyChannel = -1;          // what the detection found, before a named one
    std::unique_ptr<vendrel::SingerPitch> FSingerPitch;
    std::string FSingerFailed;             // the microphone whose error was shown
};

} // namespace vendrel
