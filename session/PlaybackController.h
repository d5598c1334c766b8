#pragma once
// PlaybackController: the player without its window. It owns the song, its track
// outputs and the player (wired song -> track outputs -> player), and everything a
// front end asks of them: the open sequence (check, open, keep the song open before
// when the new one cannot be read), the transport (Start, Pause, Stop, Back, the
// Cycle restart, seeking by bar/beat/tick or time), tempo and transposition, the
// channel mutes, the A-B loop, the song queue with next, previous and the song's
// end, the song memory and the recent files. Front ends (the player strip, MPRIS,
// the queue window) read its state and call it; they hear of changes through
// PlaybackListener, as many as want to.
//
//   PlaybackController Player(Host, Timer, Paths);
//   Player.AddListener(&Strip);
//   Player.OpenSongs({"/songs/ode.kar", "/songs/b.mid"});   // the first opens, b waits
//   Player.Play();
//   Player.Tick();                 // every 10 ms while playing: the song's end, Cycle
//
// The host is the program around it (the player strip): it shows messages, lets
// queued user actions run while a Start waits, and rebuilds the lyric view at the
// steps of the open sequence that need it. Tests give a host of their own.
//
// Its work is spread over three files: PlaybackController.cpp (opening, transport,
// tempo, mutes), PlaybackControllerPractice.cpp (the practice values, the song
// memory, the A-B loop) and PlaybackControllerQueue.cpp (the queue).
//
// Threads: everything runs on the window thread, except the player's OnPlay and
// OnStop, which set Running() (an atomic) from the player's timer thread when a
// song ends by itself. The player's own lock guards what its timer step shares.

#include "engine/cmpMidiPlayer.h"
#include "engine/cmpTrackOutputs.h"
#include "session/SongMemory.h"
#include "song/cmpMidiData.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vendrel {

class ITimerService;
class RecentFiles;
class SongQueue;

// What the controller tells its front ends. Each call comes after the change, on
// the window thread; a listener reads what it needs from the controller.
class PlaybackListener {
public:
    virtual ~PlaybackListener() = default;
    // Playing, paused or stopped changed, or the position jumped.
    virtual void OnStateChanged() {}
    // A song was read (opened, or read again): its length, bars and starting tempo.
    virtual void OnSongChanged() {}
    // Tempo, transposition, mutes, the loop, Cycle or whether the values are kept.
    virtual void OnValuesChanged() {}
    // The queue or the songs played before changed.
    virtual void OnQueueChanged() {}
};

// What the controller asks of the program around it.
class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;
    virtual void ShowMessage(const std::string& Text) = 0;
    // An error the user is told of after the player's own words ("Cannot open
    // /x.mid:"); a window shows both in the user's language. Here in English.
    virtual void ShowError(const Phrase& Lead, const Exception& E) { ShowMessage(EnglishText(Lead) + " " + E.Message()); }
    // Lets the user's actions queued meanwhile run (a Stop pressed while a Start waits).
    virtual void ProcessPendingEvents() {}
    // Runs the program's events for Ms, then returns.
    virtual void PumpEvents(int Ms) { (void)Ms; }
    // Waits Ms between closing a song and reading it again.
    virtual void Sleep(int Ms) { (void)Ms; }
    // The steps of the sequences where the lyric view follows the song.
    virtual void OpenSequenceBegins() {}            // the bar count shows 0 until the song is read
    virtual void RebuildLyricForOpen() {}           // between the two readings of the open sequence
    virtual void RebuildLyricForStop() {}           // Stop, before the song is read again
    virtual void RebuildLyricForCycleRestart() {}   // the Cycle restart, before the song is read again
    // The player went back to the song start at the song's end by itself (Cycle)
    // and plays on: the lyric view starts over without stopping it.
    virtual void SongStartedOver() {}
    virtual void LyricTimerForPlay(bool Playing) { (void)Playing; }   // after a Start, at a halt
    virtual void Paused() {}                        // after a Pause
    virtual void ShowTitle(const std::string& Path) { (void)Path; }
    virtual void ClearSongLabels() {}               // no song is open after a failed open
    // The opens and restarts in progress are done (see Busy()).
    virtual void BecameIdle() {}
    // A Start waits for its output device (StartWaiting()): call StartWaitTick every
    // few milliseconds until it is over.
    virtual void StartWaits() {}
};

class PlaybackController {
public:
    enum class PlayState { Stopped, Playing, Paused };

    struct Files {
        std::string Memory;   // the song memory (SongMemory::DefaultPath())
        std::string Queue;    // the song queue (SongQueue::DefaultPath())
        std::string Recent;   // the recent files (RecentFiles::DefaultPath())
        // The desktop's recently used files the songs join too (DesktopRecentPath());
        // "" none.
        std::string DesktopRecent = {};
    };

    // Timer: the player's timer service (not owned, outlives the controller);
    // nullptr for the process's real one. The memory, queue and recent files are
    // read now.
    PlaybackController(PlaybackHost& Host, ITimerService* Timer, Files Paths);
    ~PlaybackController();
    PlaybackController(const PlaybackController&) = delete;
    PlaybackController& operator=(const PlaybackController&) = delete;

    void AddListener(PlaybackListener* Listener);
    void RemoveListener(PlaybackListener* Listener);

    // --- the components
    TMidiData& Song() { return FSong; }
    const TMidiData& Song() const { return FSong; }
    TTrackOutputs& Outputs() { return FOutputs; }
    TMidiPlayer& Player() { return FPlayer; }
    const TMidiPlayer& Player() const { return FPlayer; }

    // --- the song
    // The current song's path; "" for none. The settings and the open sequence set it.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(std::string Path) { FFileName = std::move(Path); }
    bool SongOpen() const { return FSong.Active(); }
    // "" when Path reads as a song, else why not ("no such file", the reader's error).
    static std::string SongError(const std::string& Path);
    // Reads FileName (the same as FileName(), or nothing happens when no file of
    // that name exists): length, bars, starting tempo; Stop, Back and the Cycle
    // restart keep the tempo the user set, another song starts at its own (or at
    // its kept values). Raises the reader's error, with the song inactive.
    void OpenMidi(const std::string& FileName);
    void CloseMidi();   // the song inactive
    // Closes the song as CloseMidi does, keeping what it read for the next OpenMidi
    // of the same file (the open sequence opens a song twice).
    void CloseMidiKeepingIt();
    // The output device (the built-in synthesizer) gets the instruments the open song
    // can select ready, so that none is read from disk while it plays.
    void KeepSongPresets();
    // SongError's check, keeping the song it read for the open that follows, so that
    // a song is read once when it opens (the song open now stays as it is).
    // Nothing when it reads, else the error ("no such file", the reader's error).
    std::optional<Exception> CheckAndKeepSong(const std::string& Path);
    // A song the user asked for: Path must read as a song, else the error naming it
    // is shown and the song open before stays (false). Otherwise FileName := Path
    // and the full open sequence up to LastStep (5: without the last title).
    // Path is taken as it is (callers make it absolute).
    bool OpenSong(const std::string& Path, int LastStep = 6);
    // Steps 1..LastStep for FileName(): halt, read, lyric, read again, auto-start (5), title (6).
    void FullOpenSequence(int LastStep = 6);
    // Songs given together (absolute paths): the first that opens is the song, the
    // others join the queue's front in order; one that cannot be opened says so and
    // the next takes its place.
    void OpenSongs(std::vector<std::string> Files);
    int32_t SongEndBar() const { return FSongEndBar; }     // 0-based bar of the song's end
    int32_t SongLengthMs() const { return FSongLengthMs; }
    double BaseBpm() const { return FBaseBpm; }            // beats per minute at the song's start
    int StartBpm() const { return FStartBpm; }             // the same as the tempo spin shows it

    // --- transport
    PlayState State() const { return FState; }
    // From the player's OnPlay until its OnStop (also when a song ends by itself).
    bool Running() const { return FRunning; }
    // Start, with one retry after reading the song again; a Stop, Pause, Load or
    // close handled while it lets pending events run wins over it. An output
    // device that is not ready to open at once (the built-in synthesizer's sound
    // server may hold a new stream back for a second or two) gets ready in the
    // background: Play returns at once, StartWaiting() says so and the host is
    // asked to call StartWaitTick, which starts once the device is ready, unless a
    // Stop, Pause, Load or close came meanwhile.
    void Play();
    bool StartWaiting() const { return FStartWaiting && FStartWaitSerial == FTransportSerial; }
    void StartWaitTick();
    void Pause();
    // Space: Pause while playing (or while a Start waits), else Start.
    void PlayPause();
    // Whether the player plays as its front ends should say it: running, a Start
    // waiting for its device, or between two songs of the queue (the one ended,
    // the next opening to play).
    bool PlayingOn() const;
    // Stop: halt, the lyric rebuilt, the song read again (at its start).
    void Stop();
    void Back();
    // Stops playing and goes back to the song start; never raises.
    void Halt();
    // The player and its ports on or off together.
    void SetPlaying(bool Play);
    // Every 10 ms while playing: the queue's next song at the end (Cycle up), or
    // the Cycle restart (Cycle down). The player itself goes back to the song start
    // at its end while Cycle is down, on the song clock (TMidiPlayer::SetCycle):
    // Tick tells the host and the listeners then. A song that had stopped at its
    // end (Cycle pressed after it) is read again and started, as a Stop and a Start.
    void Tick();
    bool Cycle() const { return FCycle; }
    void SetCycle(bool Down);
    // Box 0 bar, 1 beat, 2 tick by Step (+1, -1) while playing, never past the last bar.
    void StepPosition(int Box, int Step);
    void SeekTo(int32_t Bar, int32_t Beat, int32_t Tick);
    // Ms from the song start (clamped at 0 and the song's length).
    void SeekToMs(int32_t Ms);
    // Counts Stop, Pause, Load, song opens and close: a Start or Cycle restart that
    // sees it change while events run gives way.
    void NoteTransportAction() { ++FTransportSerial; }
    // The program closes: the song is remembered, the player and its ports stop
    // before the song's tracks go away.
    void Shutdown();
    // The close button's part: halt, no song, closed.
    void CloseForQuit();

    // --- tempo and transposition (the strip's spins)
    int TempoBpm() const { return FTempoBpm; }
    // Beats per minute, 1..400; with a song open the player plays at the percent
    // of its starting tempo that this gives.
    void SetTempoBpm(int Bpm);
    int32_t TempoPercent() const { return FPlayer.TempoPercent(); }
    int Transpose() const { return FTranspose; }
    void SetTranspose(int Semitones);
    // The transposer's click: back to 0, transposition off.
    void ResetTranspose();

    // --- channel mutes and solo (the mute window's ticks and S switches), entry
    // N - 1 for channel N; every change turns the notes left sounding off
    // The channels muted as the user set them; ends a solo.
    void SetMutes(const std::array<bool, 16>& Mutes);
    // Channel 1..16 alone sounds; the mutes set before the first solo are kept.
    // 0 (or the soloed channel again) ends the solo and gives them back.
    void Solo(int Channel);
    int SoloChannel() const { return FSolo; }   // 0: none
    // What is muted now (during a solo every channel but one), and the mutes the
    // user set (during a solo those from before it).
    const std::array<bool, 16>& Mutes() const { return FMutes; }
    const std::array<bool, 16>& UserMutes() const { return FUserMutes; }

    // --- practice: the per-song memory and the A-B loop
    SongPractice CurrentPractice() const;
    const SongPractice& Practice() const { return FPractice; }
    bool PracticeKept() const { return FPracticeKept; }
    SongMemory& Memory() { return *FSongMemory; }
    // Into the memory file (at the close, however it comes).
    void RememberPractice();
    // The song's own tempo, no transposition, no mutes, no loop; forgotten.
    void ResetSongPractice();
    // A at the current bar (B moves up to it when before); B at the current bar
    // (A at the song start when unset, down to B when after it); no loop. Need a song.
    void SetLoopStart();
    void SetLoopEnd();
    void ClearLoop();
    int32_t CurrentBar() const;

    // --- the queue, the songs played before, recent files
    // What the state files' reading had to say (a file set aside, session/StateFile.h):
    // for the user once, when the window is up.
    std::vector<std::string> LoadNotices() const;
    SongQueue& Queue() { return *FQueue; }
    RecentFiles& Recent() { return *FRecent; }
    const std::vector<std::string>& History() const { return FHistory; }
    // Page Down: the queue's first song opens, playing when Play was down; false
    // when the queue is empty.
    bool NextSong();
    // Page Up: the song played before opens again (this one back to the queue's
    // front); with none, this one goes back to its start.
    void PreviousSong();
    // Queued song Index opens and plays now.
    void PlayQueued(std::size_t Index);
    // Path opens after the current song, which goes to the history; Play starts it.
    void OpenNext(const std::string& Path, bool Play);

    // --- the singers of a karaoke night (session/KaraokeNight.h): a queued song
    // may carry its singer's name; the program around is told around its opening.
    struct SingerHooks {
        // Before a queued song opens in the place of the song open now.
        std::function<void()> Leaving;
        // A queued song opened (its singer, "" for none).
        std::function<void(const std::string& Singer)> Opened;
        // At a song's end: true when the next singer's song opens without starting
        // (the program starts it after a countdown).
        std::function<bool(const std::string& Singer)> WaitAtSongEnd;
    };
    void SetSingerHooks(SingerHooks Hooks) { FSingerHooks = std::move(Hooks); }

    // --- settings the open sequence uses
    int32_t OutputPort() const { return FOutputPort; }
    void SetOutputPort(int32_t Port) { FOutputPort = Port; }
    bool AutoStart() const { return FAutoStart; }
    void SetAutoStart(bool On) { FAutoStart = On; }

    // Opens and restarts in progress; requests from outside (hand-overs, MPRIS)
    // wait while it is not 0.
    int Busy() const { return FBusy; }
    class BusyScope {
    public:
        explicit BusyScope(PlaybackController& C) : FC(C) { ++FC.FBusy; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        PlaybackController& FC;
    };

private:
    // Tells every listener, one after the other; a listener may remove itself
    // (or another) while it is told.
    template <typename F>
    void Tell(F Call)
    {
        const std::vector<PlaybackListener*> Now = FListeners;
        for (PlaybackListener* L : Now)
            if (std::find(FListeners.begin(), FListeners.end(), L) != FListeners.end())
                Call(*L);
    }
    void SetState(PlayState State);
    bool AdvanceQueueAtSongEnd();
    void KeepPractice();
    void SongOpened();
    void ApplyPractice(const SongPractice& Practice);
    void ApplyMutes();
    void SaveSongMemory();
    void SyncLoop();
    int32_t BarStartTick(int32_t Bar) const;
    int32_t LoopEndTick(int32_t LastBar) const;
    void ApplyTempoBpm();
    void ApplyTranspose();
    static std::string NoOutputMessage(const EMidiOutputPort& E);

    PlaybackHost& FHost;
    std::vector<PlaybackListener*> FListeners;
    bool FStartWaiting = false;        // a Start waits for its device (StartWaitTick)
    unsigned FStartWaitSerial = 0;     // FTransportSerial when it began
    int FSongChangeWhilePlaying = 0;   // a playing song gives way to the next (PlayingOn)
    // Counts FSongChangeWhilePlaying while it lives, when Playing.
    class SongChangeScope {
    public:
        SongChangeScope(PlaybackController& C, bool Playing) : FC(C), FPlaying(Playing) { FC.FSongChangeWhilePlaying += FPlaying; }
        ~SongChangeScope() { FC.FSongChangeWhilePlaying -= FPlaying; }
        SongChangeScope(const SongChangeScope&) = delete;
        SongChangeScope& operator=(const SongChangeScope&) = delete;

    private:
        PlaybackController& FC;
        const bool FPlaying;
    };
    TMidiData FSong;
    // A song read and not yet open: what the next OpenMidi of FKeptSongPath takes
    // instead of reading the file again; any other open drops it.
    std::unique_ptr<TMidiData> FKeptSong;
    std::string FKeptSongPath;
    TTrackOutputs FOutputs;
    TMidiPlayer FPlayer;

    std::string FFileName;
    int32_t FOutputPort = 0;
    bool FAutoStart = false;
    PlayState FState = PlayState::Stopped;
    std::atomic<bool> FRunning{false};   // set by the player's timer thread too
    bool FCycle = false;
    int FBusy = 0;
    unsigned FTransportSerial = 0;
    uint32_t FSeenCycles = 0;   // the player's CycleCount the last Tick saw
    std::optional<std::chrono::steady_clock::time_point> FStartedAt;   // the last Start
    int32_t FSongEndBar = 0;
    int32_t FSongLengthMs = 0;
    double FBaseBpm = 100.0;
    int FStartBpm = 100;
    std::string FTempoSong;   // the song whose tempo TempoBpm shows
    int FTempoBpm = 100;
    int FTranspose = 0;
    std::array<bool, 16> FMutes{};
    std::array<bool, 16> FUserMutes{};
    int FSolo = 0;

    std::unique_ptr<SongQueue> FQueue;
    SingerHooks FSingerHooks;
    std::unique_ptr<RecentFiles> FRecent;
    std::vector<std::string> FHistory;   // the songs played before this one, oldest first

    // The memory, the open song's values and which song they are for.
    std::unique_ptr<SongMemory> FSongMemory;
    SongPractice FPractice;
    std::string FPracticeSong;
    bool FPracticeKept = false;
    // What the open song opened with: it is remembered only when it was kept or its
    // values changed since, so values shown on arrival never become a song's own.
    SongPractice FPracticeOpened;
    // The transposer and mutes of the songs without memory carry from song to song;
    // a kept song's own values never carry on to the next song.
    int FCarriedTranspose = 0;
    std::array<bool, 16> FCarriedMutes{};
    // The values in force are FPracticeSong's: from SongOpened until the next open
    // begins (an open that fails leaves those kept at its start).
    bool FPracticeLive = false;
    bool FSongMemoryFailed = false;   // its error was shown once
};

} // namespace vendrel
