#include "session/PlaybackController.h"

#include "common/ShortStrings.h"
#include "platform/AtomicFile.h"
#include "session/RecentFiles.h"
#include "session/SongQueue.h"

#include <algorithm>
#include <cmath>

namespace vendrel {

namespace {

constexpr int ReopenWaitMs = 50;      // between closing a song and reading it again
constexpr int RetryWaitMs = 20;       // before re-reading a song whose start failed
constexpr int CycleRestartPumpMs = 100;
constexpr int MinCycleMs = 500;       // a song shorter than this restarts no more often
constexpr int MinBpm = 1;             // the tempo spin's range
constexpr int MaxBpm = 400;

} // namespace

PlaybackController::BusyScope::~BusyScope()
{
    if (--FC.FBusy == 0)
        FC.FHost.BecameIdle();
}

PlaybackController::PlaybackController(PlaybackHost& Host, ITimerService* Timer, Files Paths)
    : FHost(Host), FPlayer(Timer), FQueue(std::make_unique<SongQueue>(Paths.Queue)),
      FRecent(std::make_unique<RecentFiles>(Paths.Recent, Paths.DesktopRecent)),
      FSongMemory(std::make_unique<SongMemory>(Paths.Memory))
{
    // The components as they are wired at design time.
    FOutputs.SetMidiData(&FSong);
    FOutputs.DefaultOutputPort = 3;
    FPlayer.SetTrackOutputs(&FOutputs);
    FPlayer.SetTimerPeriod(1);
    FPlayer.SetTimerResolution(4);
    FPlayer.SetBoostPriority(false);
    FPlayer.OnPlay = [this] { FRunning = true; };
    FPlayer.OnStop = [this] { FRunning = false; };
    FSongMemory->Load();
}

PlaybackController::~PlaybackController()
{
    // Stop first: once it has returned no timer step runs, so the events can be
    // cleared without racing a song that ends at this moment.
    FPlayer.Stop();
    FPlayer.OnPlay = nullptr;
    FPlayer.OnStop = nullptr;
    FOutputs.SetActive(false);
}

void PlaybackController::AddListener(PlaybackListener* Listener)
{
    if (Listener && std::find(FListeners.begin(), FListeners.end(), Listener) == FListeners.end())
        FListeners.push_back(Listener);
}

void PlaybackController::RemoveListener(PlaybackListener* Listener)
{
    std::erase(FListeners, Listener);
}

template <typename F>
void PlaybackController::Tell(F Call)
{
    // A listener may remove itself (or another) while it is told.
    const std::vector<PlaybackListener*> Now = FListeners;
    for (PlaybackListener* L : Now)
        if (std::find(FListeners.begin(), FListeners.end(), L) != FListeners.end())
            Call(*L);
}

void PlaybackController::SetState(PlayState State)
{
    FState = State;
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

std::string PlaybackController::NoOutputMessage(const EMidiOutputPort& E)
{
    std::string Text = E.Message();
    if (!E.Reason().empty())
        Text += ": " + E.Reason();
    return Text + "\nChoose another output device with the \"Midi Set\" button.";
}

// ---------------------------------------------------------------------------
// Opening a song

void PlaybackController::OpenMidi(const std::string& FileName)
{
    if (!ShortFileExists(FFileName))
        return;
    KeepPractice();
    // Stop, Back and the Cycle restart read the same song again: the tempo the user
    // set (a passage practised slowly) stays. Another song starts at its own.
    const bool SameSong = !FTempoSong.empty() && FTempoSong == FileName;
    const int UserBpm = FTempoBpm;
    FTempoSong.clear();
    FOutputs.DefaultOutputPort = FOutputPort;
    FOutputs.SetActive(false);
    FFileName = FileName;
    FHost.ShowTitle(FileName);
    FPlayer.SetPosition(0);
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });

    FSong.SetActive(false);
    FSong.FileName = FileName;
    FSong.SetActive(true);

    // The song's end gives its bar count and length.
    FPlayer.SetTempoPercent(100);
    FPlayer.GotoEnd();
    int32_t EndBar = 0, Beat = 0, Tick = 0;
    FPlayer.GetBarBeatTick(EndBar, Beat, Tick);
    FSongEndBar = EndBar;
    FSongLengthMs = FPlayer.Time();
    FPlayer.SetBarBeatTick(0, 0, 0);

    // The starting tempo; the spin rounds halves to even (the default rounding mode).
    int32_t Tempo = TMidiPosition::DefaultTempo, Denominator = 0;
    FPlayer.GetTempoInfo(Tempo, Denominator);
    FBaseBpm = 60000000.0 / Tempo;
    SetTempoBpm(static_cast<int>(std::nearbyint(FBaseBpm)));
    FStartBpm = FTempoBpm;
    FTempoSong = FileName;
    if (SameSong)
        SetTempoBpm(UserBpm);
    SongOpened();
    Tell([](PlaybackListener& L) { L.OnSongChanged(); });
}

std::string PlaybackController::SongError(const std::string& Path)
{
    if (!ShortFileExists(Path))
        return "no such file";
    try {
        TMidiData Probe;
        Probe.FileName = Path;
        Probe.SetActive(true);
    } catch (const std::exception& E) {
        return E.what();
    }
    return std::string();
}

bool PlaybackController::OpenSong(const std::string& Path, int LastStep)
{
    ++FTransportSerial;
    const std::string Error = SongError(Path);
    if (!Error.empty()) {
        // The song open before stays open (and playing); without one no label may
        // keep telling of a song that is not there.
        if (!FSong.Active())
            FHost.ClearSongLabels();
        FHost.ShowMessage("Cannot open " + Path + ": " + Error);
        return false;
    }
    const BusyScope Busy(*this);
    FFileName = Path;
    if (LastStep == 5)
        FHost.ShowTitle(FFileName);
    FullOpenSequence(LastStep);
    FRecent->Add(Path);
    return true;
}

void PlaybackController::CloseMidi()
{
    FSong.SetActive(false);
}

void PlaybackController::FullOpenSequence(int LastStep)
{
    FHost.OpenSequenceBegins();
    Halt();
    CloseMidi();
    FHost.Sleep(ReopenWaitMs);
    OpenMidi(FFileName);
    FHost.RebuildLyricForOpen();
    CloseMidi();
    FHost.Sleep(ReopenWaitMs);
    OpenMidi(FFileName);
    if (LastStep >= 5 && FAutoStart)
        Play();
    if (LastStep >= 6)
        FHost.ShowTitle(FFileName);
}

void PlaybackController::OpenSongs(std::vector<std::string> Files)
{
    std::erase_if(Files, [](const std::string& F) { return F.empty(); });
    // The first that opens is the song; one that cannot gives way to the next (its
    // error said), and those after the one that opened wait in the queue. A
    // hand-over that comes while an error box is open waits until these are done,
    // so the song asked for last is the one that stays open.
    const BusyScope Busy(*this);
    for (std::size_t I = 0; I < Files.size(); ++I)
        if (OpenSong(Files[I])) {
            FQueue->AddFront(std::vector<std::string>(Files.begin() + std::ptrdiff_t(I) + 1, Files.end()));
            Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
            return;
        }
}

// ---------------------------------------------------------------------------
// Playing

void PlaybackController::SetPlaying(bool Play)
{
    if (Play) {
        FPlayer.Iterator().SetLyricCapture(true);
        FOutputs.SetActive(true);
        FPlayer.SetPlay(true);
        SetState(PlayState::Playing);
    } else {
        FPlayer.Stop();
        FOutputs.SetActive(false);
        SetState(PlayState::Paused);
    }
}

void PlaybackController::Halt()
{
    try {
        SetPlaying(false);
    } catch (const std::exception&) {
        // Stopping goes on whatever the ports say.
    }
    FState = PlayState::Stopped;
    FHost.LyricTimerForPlay(false);
    FPlayer.SetPosition(0);
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

void PlaybackController::Play()
{
    const unsigned Serial = FTransportSerial;
    FHost.ProcessPendingEvents();
    // A Stop, Pause, Load or close handled just now wins over this start.
    if (Serial != FTransportSerial)
        return;
    FStartedAt = std::chrono::steady_clock::now();
    SetState(PlayState::Playing);
    try {
        SetPlaying(true);
    } catch (const std::exception&) {
        // Read the song afresh and try once more.
        FOutputs.SetActive(false);
        FSong.SetActive(false);
        FHost.Sleep(RetryWaitMs);
        FSong.SetActive(true);
        Halt();
        FPlayer.SetPosition(0);
        try {
            SetPlaying(true);
        } catch (const EMidiOutputPort& E) {
            // Not playing after all: the buttons and the timer must not say it is.
            // Said once per Start, with the cause and where to choose another device.
            Halt();
            FHost.ShowMessage(NoOutputMessage(E));
            return;
        } catch (...) {
            Halt();
            throw;
        }
    }
    FHost.LyricTimerForPlay(true);
}

void PlaybackController::Pause()
{
    ++FTransportSerial;
    SetPlaying(false);
    FHost.Paused();
}

void PlaybackController::PlayPause()
{
    if (FState == PlayState::Playing)
        Pause();
    else
        Play();
}

void PlaybackController::Stop()
{
    ++FTransportSerial;
    Halt();
    FHost.RebuildLyricForStop();
    CloseMidi();
    FHost.Sleep(ReopenWaitMs);
    OpenMidi(FFileName);
}

void PlaybackController::Back()
{
    Stop();
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

void PlaybackController::Tick()
{
    // With Cycle up, the next queued song follows the one that ended.
    if (FPlayer.EndOfSong() && !FCycle && !FQueue->Empty()) {
        const BusyScope Busy(*this);
        AdvanceQueueAtSongEnd();
        return;
    }
    if (!(FPlayer.EndOfSong() && FCycle))
        return;
    // A very short (or empty) song restarts at most every MinCycleMs.
    if (FPlayer.Time() < MinCycleMs && FStartedAt &&
        std::chrono::steady_clock::now() - *FStartedAt < std::chrono::milliseconds(MinCycleMs))
        return;
    const BusyScope Busy(*this);
    const unsigned Serial = FTransportSerial;
    Halt();
    FHost.RebuildLyricForCycleRestart();
    CloseMidi();
    FHost.Sleep(ReopenWaitMs);
    OpenMidi(FFileName);
    FHost.PumpEvents(CycleRestartPumpMs);
    // A Stop, Pause, Load or close during the waits is honoured: no restart.
    if (Serial != FTransportSerial)
        return;
    Play();
}

void PlaybackController::SetCycle(bool Down)
{
    if (Down == FCycle)
        return;
    FCycle = Down;
    SyncLoop();
}

void PlaybackController::StepPosition(int Box, int Step)
{
    if (!FRunning)
        return;
    int32_t Bar = 0, Beat = 0, Tick = 0;
    FPlayer.GetBarBeatTick(Bar, Beat, Tick);
    if (Bar + Step <= FSongEndBar) {
        switch (Box) {
        case 0: FPlayer.SetBarBeatTick(Bar + Step, Beat, Tick); break;
        case 1: FPlayer.SetBarBeatTick(Bar, Beat + Step, Tick); break;
        case 2: FPlayer.SetBarBeatTick(Bar, Beat, Tick + Step); break;
        default: break;
        }
    }
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

void PlaybackController::SeekTo(int32_t Bar, int32_t Beat, int32_t Tick)
{
    FPlayer.SetBarBeatTick(Bar, Beat, Tick);
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

void PlaybackController::SeekToMs(int32_t Ms)
{
    // The song's own tempo map gives the tick of that moment; the song's events are
    // only read, so this needs no lock against the playing timer.
    TMidiPosition Where;
    Where.SetMidiData(&FSong);
    Where.SetTime(std::clamp(Ms, 0, std::max(FSongLengthMs, 0)));
    FPlayer.SetPosition(Where.Position());
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

void PlaybackController::CloseForQuit()
{
    ++FTransportSerial;
    Halt();
    FFileName.clear();
    FHost.Sleep(ReopenWaitMs);
    CloseMidi();
}

void PlaybackController::Shutdown()
{
    RememberPractice();
    // However the program closes, the player and its ports stop before the song's
    // tracks go away: the timer step must never walk freed tracks.
    FPlayer.Stop();
    FOutputs.SetActive(false);
    FSong.SetActive(false);
}

// ---------------------------------------------------------------------------
// Tempo, transposition, mutes

void PlaybackController::SetTempoBpm(int Bpm)
{
    Bpm = std::clamp(Bpm, MinBpm, MaxBpm);
    if (Bpm == FTempoBpm)
        return;
    FTempoBpm = Bpm;
    ApplyTempoBpm();
    Tell([](PlaybackListener& L) { L.OnValuesChanged(); });
}

void PlaybackController::ApplyTempoBpm()
{
    if (!FSong.Active())
        return;
    const long double V = FTempoBpm;
    const long double Percent = (V - FBaseBpm) / FBaseBpm * 100.0L + 100.0L;
    FPlayer.SetTempoPercent(static_cast<int32_t>(std::nearbyint(Percent)));
}

void PlaybackController::SetTranspose(int Semitones)
{
    if (Semitones == FTranspose)
        return;
    FTranspose = Semitones;
    ApplyTranspose();
    Tell([](PlaybackListener& L) { L.OnValuesChanged(); });
}

void PlaybackController::ApplyTranspose()
{
    FPlayer.Iterator().SetTransposeOn(FTranspose != 0);
    FPlayer.AllNotesOff();
    FPlayer.Iterator().SetTranspose(static_cast<int8_t>(static_cast<uint8_t>(FTranspose & 0xFF)));
}

void PlaybackController::ResetTranspose()
{
    SetTranspose(0);
    FPlayer.Iterator().SetTransposeOn(false);
    FPlayer.AllNotesOff();
}

void PlaybackController::SetMutes(const std::array<bool, 16>& Mutes)
{
    FSolo = 0;
    FMutes = FUserMutes = Mutes;
    ApplyMutes();
}

void PlaybackController::Solo(int Channel)
{
    if (Channel < 0 || Channel > 16)
        return;
    if (Channel == 0 || Channel == FSolo) {
        if (FSolo == 0)
            return;
        FSolo = 0;
        FMutes = FUserMutes;
    } else {
        FSolo = Channel;
        FMutes.fill(true);
        FMutes[std::size_t(Channel - 1)] = false;
    }
    ApplyMutes();
}

void PlaybackController::ApplyMutes()
{
    // The player silences every track's port, not only the first 16 tracks': on a
    // song of more tracks the notes of the later ones would otherwise hang.
    FPlayer.AllNotesOff();
    FPlayer.Iterator().SetChannelMuted(FMutes);
    Tell([](PlaybackListener& L) { L.OnValuesChanged(); });
}

// ---------------------------------------------------------------------------
// Practice values

SongPractice PlaybackController::CurrentPractice() const
{
    SongPractice P = FPractice;
    P.TempoPercent = FPlayer.TempoPercent();
    P.Transpose = FTranspose;
    P.Mutes = FUserMutes;
    return P;
}

void PlaybackController::KeepPractice()
{
    if (!FPracticeSong.empty() && FPracticeLive)
        FPractice = CurrentPractice();
    FPracticeLive = false;
}

void PlaybackController::SongOpened()
{
    if (FFileName != FPracticeSong) {
        const bool LeftKept = FPracticeKept;
        if (!FPracticeSong.empty()) {
            if (FPracticeKept || FPractice != FPracticeOpened) {
                FSongMemory->Remember(FPracticeSong, FPractice);
                SaveSongMemory();
            }
            if (!FPracticeKept) {
                FCarriedTranspose = FPractice.Transpose;
                FCarriedMutes = FPractice.Mutes;
            }
        }
        FPracticeSong = FFileName;
        const std::optional<SongPractice> Kept = FSongMemory->Find(FPracticeSong);
        FPracticeKept = Kept.has_value();
        if (Kept) {
            FPractice = *Kept;
            ApplyPractice(FPractice);
        } else {
            // A song without memory starts at its own tempo with no loop; the
            // transposer and the mutes keep what they had before the last kept
            // song, as they always have.
            FPractice = CurrentPractice();
            FPractice.TempoPercent = 100;
            FPractice.LoopFirstBar = FPractice.LoopLastBar = -1;
            FPractice.Transpose = FCarriedTranspose;
            FPractice.Mutes = FCarriedMutes;
            if (LeftKept)
                ApplyPractice(FPractice);
        }
        FPracticeOpened = FPractice;
    } else {
        // The same song read again (Stop, Back, a Cycle restart): OpenMidi kept the
        // tempo's value; the exact percent comes back with it.
        FPlayer.SetTempoPercent(FPractice.TempoPercent);
    }
    FPracticeLive = true;
    SyncLoop();
}

void PlaybackController::ApplyPractice(const SongPractice& P)
{
    SetTempoBpm(static_cast<int>(std::nearbyint(FBaseBpm * P.TempoPercent / 100.0)));
    FPlayer.SetTempoPercent(P.TempoPercent);   // exact, whatever the spin rounded to
    SetTranspose(P.Transpose);
    ApplyTranspose();
    SetMutes(P.Mutes);
}

void PlaybackController::ResetSongPractice()
{
    FPractice = SongPractice{};
    FPracticeKept = false;
    ApplyPractice(FPractice);
    if (!FPracticeSong.empty()) {
        FSongMemory->Forget(FPracticeSong);
        SaveSongMemory();
    }
    SyncLoop();
}

void PlaybackController::RememberPractice()
{
    if (FPracticeSong.empty())
        return;
    if (FPracticeLive)
        FPractice = CurrentPractice();
    if (!FPracticeKept && FPractice == FPracticeOpened)
        return;
    FSongMemory->Remember(FPracticeSong, FPractice);
    SaveSongMemory();
}

void PlaybackController::SaveSongMemory()
{
    try {
        FSongMemory->Save();
    } catch (const EReplaceFile& E) {
        // Once per run: the player goes on without remembering.
        if (!FSongMemoryFailed)
            FHost.ShowMessage(E.Message());
        FSongMemoryFailed = true;
    }
}

// ---------------------------------------------------------------------------
// The A-B loop

int32_t PlaybackController::CurrentBar() const
{
    int32_t Bar = 0, Beat = 0, Tick = 0;
    FPlayer.GetBarBeatTick(Bar, Beat, Tick);
    return std::max(Bar, 0);
}

void PlaybackController::SetLoopStart()
{
    if (!FSong.Active())
        return;
    const int32_t Bar = CurrentBar();
    FPractice.LoopFirstBar = Bar;
    if (FPractice.LoopLastBar >= 0 && FPractice.LoopLastBar < Bar)
        FPractice.LoopLastBar = Bar;
    SyncLoop();
}

void PlaybackController::SetLoopEnd()
{
    if (!FSong.Active())
        return;
    const int32_t Bar = CurrentBar();
    FPractice.LoopLastBar = Bar;
    if (FPractice.LoopFirstBar < 0)
        FPractice.LoopFirstBar = 0;
    if (FPractice.LoopFirstBar > Bar)
        FPractice.LoopFirstBar = Bar;
    SyncLoop();
}

void PlaybackController::ClearLoop()
{
    FPractice.LoopFirstBar = FPractice.LoopLastBar = -1;
    SyncLoop();
}

int32_t PlaybackController::BarStartTick(int32_t Bar) const
{
    TMidiPosition Position;
    Position.SetMidiData(const_cast<TMidiData*>(&FSong));
    Position.SetBarBeatTick(Bar, 0, 0);
    return Position.Position();
}

int32_t PlaybackController::LoopEndTick(int32_t LastBar) const
{
    // The song's last bar is the last a loop ends with, whole even when the song
    // leaves it early (a kept loop may name bars the song no longer has).
    TMidiPosition Position;
    Position.SetMidiData(const_cast<TMidiData*>(&FSong));
    Position.SetPosition(Position.GetSongEnd());
    const int32_t EndBar = Position.Bar();
    const int32_t SongBarsEnd =
        Position.Position() == BarStartTick(EndBar) ? Position.Position() : BarStartTick(EndBar + 1);
    return std::min(BarStartTick(LastBar + 1), SongBarsEnd);
}

void PlaybackController::SyncLoop()
{
    if (FCycle && FPractice.HasLoop() && FSong.Active())
        FPlayer.SetLoop(BarStartTick(FPractice.LoopFirstBar), LoopEndTick(FPractice.LoopLastBar));
    else
        FPlayer.ClearLoop();
    Tell([](PlaybackListener& L) { L.OnValuesChanged(); });
}

// ---------------------------------------------------------------------------
// The queue

void PlaybackController::OpenNext(const std::string& Path, bool Play)
{
    // The song open now goes to the history only when another one takes its place.
    const std::string Current = FSong.Active() ? FFileName : std::string();
    if (!OpenSong(Path))
        return;
    if (!Current.empty())
        FHistory.push_back(Current);
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    if (Play && !FRunning)
        this->Play();
}

bool PlaybackController::NextSong()
{
    auto Next = FQueue->TakeFirst();
    if (!Next)
        return false;
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    OpenNext(*Next, FState == PlayState::Playing);
    return true;
}

void PlaybackController::PreviousSong()
{
    if (FHistory.empty()) {
        // Nothing played before this one: back to its start.
        const bool WasPlaying = FState == PlayState::Playing;
        Back();
        if (WasPlaying)
            Play();
        return;
    }
    const std::string Previous = FHistory.back();
    FHistory.pop_back();
    const bool WasPlaying = FState == PlayState::Playing;
    // The song open now waits at the queue's front, unless the one before could
    // not be opened and it stays open.
    const std::string Current = FSong.Active() ? FFileName : std::string();
    const bool Opened = OpenSong(Previous);
    if (Opened && !Current.empty())
        FQueue->AddFront({Current});
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    if (Opened && WasPlaying && !FRunning)
        Play();
}

void PlaybackController::PlayQueued(std::size_t Index)
{
    if (auto Song = FQueue->TakeAt(Index))
        OpenNext(*Song, true);
}

bool PlaybackController::AdvanceQueueAtSongEnd()
{
    if (FQueue->Empty())
        return false;
    // One song after the other: each that fails to open says so and gives way to the next.
    while (auto Next = FQueue->TakeFirst()) {
        const std::string Current = FSong.Active() ? FFileName : std::string();
        if (OpenSong(*Next)) {
            if (!Current.empty())
                FHistory.push_back(Current);
            Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
            if (!FRunning)
                Play();
            return true;
        }
    }
    Tell([](PlaybackListener& L) { L.OnQueueChanged(); });
    return true;
}

} // namespace vendrel
