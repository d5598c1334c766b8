#include "session/PlaybackController.h"

#include "common/ShortStrings.h"
#include "platform/MallocArenas.h"
#include "platform/MidiDevices.h"
#include "session/RecentFiles.h"
#include "session/SongQueue.h"
#include "song/SongPrograms.h"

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

std::vector<std::string> PlaybackController::LoadNotices() const
{
    std::vector<std::string> Notices;
    for (const std::string& Notice : {FSongMemory->LoadNotice(), FQueue->LoadNotice(), FRecent->LoadNotice()})
        if (!Notice.empty())
            Notices.push_back(Notice);
    return Notices;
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
    if (FKeptSong && FKeptSongPath == FileName) {
        // Read just before (the check, or the first round of the open sequence).
        FSong.Adopt(*FKeptSong);
        FKeptSong.reset();
    } else {
        FKeptSong.reset();
        FSong.FileName = FileName;
        FSong.SetActive(true);
    }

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

std::optional<Exception> PlaybackController::CheckAndKeepSong(const std::string& Path)
{
    FKeptSong.reset();
    if (!ShortFileExists(Path))
        return Exception(Msg::NoSuchFile);
    auto Song = std::make_unique<TMidiData>();
    try {
        Song->FileName = Path;
        Song->SetActive(true);
    } catch (const Exception& E) {
        return E;
    } catch (const std::exception& E) {
        return Exception(std::string(E.what()));
    }
    FKeptSong = std::move(Song);
    FKeptSongPath = Path;
    return std::nullopt;
}

bool PlaybackController::OpenSong(const std::string& Path, int LastStep)
{
    ++FTransportSerial;
    const std::optional<Exception> Error = CheckAndKeepSong(Path);
    if (Error) {
        // The song open before stays open (and playing); without one no label may
        // keep telling of a song that is not there.
        if (!FSong.Active())
            FHost.ClearSongLabels();
        FHost.ShowError({&Msg::SongOpen, {Path}}, *Error);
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

void PlaybackController::CloseMidiKeepingIt()
{
    if (!FSong.Active()) {
        CloseMidi();
        return;
    }
    FKeptSong = std::make_unique<TMidiData>();
    FKeptSong->Adopt(FSong);   // FSong is closed now
    FKeptSongPath = FFileName;
}

void PlaybackController::FullOpenSequence(int LastStep)
{
    FHost.OpenSequenceBegins();
    Halt();
    CloseMidi();
    FHost.Sleep(ReopenWaitMs);
    OpenMidi(FFileName);
    FHost.RebuildLyricForOpen();
    // The second round opens the same song: the one just read, not the file again.
    CloseMidiKeepingIt();
    FHost.Sleep(ReopenWaitMs);
    OpenMidi(FFileName);
    KeepSongPresets();
    GiveBackFreedMemory();   // the first reading and the song before are gone
    // The song is likely to be started soon: its device gets ready meanwhile.
    WarmMidiDevice(FOutputPort);
    if (LastStep >= 5 && FAutoStart)
        Play();
    if (LastStep >= 6)
        FHost.ShowTitle(FFileName);
}

void PlaybackController::KeepSongPresets()
{
    if (!FSong.Active())
        return;
    std::vector<SynthPreset> Presets;
    for (const TBankProgram& P : ProgramsOfSong(FSong))
        Presets.push_back({P.Bank, P.Program});
    KeepMidiDevicePresets(FOutputPort, std::move(Presets));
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
            FQueue->PutFront(std::vector<std::string>(Files.begin() + std::ptrdiff_t(I) + 1, Files.end()));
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
    if (Serial != FTransportSerial || StartWaiting())
        return;
    // The window keeps answering while the device gets ready (StartWaitTick).
    FStartWaiting = false;
    if (!PrepareMidiOutput(FOutputs.DefaultOutputPort)) {
        FStartWaiting = true;
        FStartWaitSerial = FTransportSerial;
        Tell([](PlaybackListener& L) { L.OnStateChanged(); });
        FHost.StartWaits();
        return;
    }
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

void PlaybackController::StartWaitTick()
{
    if (!FStartWaiting)
        return;
    const bool Cancelled = FStartWaitSerial != FTransportSerial;
    if (!Cancelled && !PrepareMidiOutput(FOutputs.DefaultOutputPort))
        return;
    FStartWaiting = false;
    if (Cancelled) {
        Tell([](PlaybackListener& L) { L.OnStateChanged(); });
        return;   // the device stays ready for the next Start
    }
    Play();
}

bool PlaybackController::PlayingOn() const
{
    if (FRunning || StartWaiting() || FSongChangeWhilePlaying > 0)
        return true;
    return FState == PlayState::Playing && FSong.Active() && FPlayer.EndOfSong() && !FCycle && !FQueue->Empty();
}

void PlaybackController::Pause()
{
    ++FTransportSerial;
    SetPlaying(false);
    WarmMidiDevice(FOutputPort);   // kept ready for the Start that resumes
    FHost.Paused();
}

void PlaybackController::PlayPause()
{
    if (FState == PlayState::Playing || StartWaiting())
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
    WarmMidiDevice(FOutputPort);
}

void PlaybackController::Back()
{
    Stop();
    Tell([](PlaybackListener& L) { L.OnStateChanged(); });
}

void PlaybackController::Tick()
{
    // The player went back to the song start by itself: what shows the song follows.
    if (const uint32_t Cycles = FPlayer.CycleCount(); Cycles != FSeenCycles) {
        FSeenCycles = Cycles;
        FStartedAt = std::chrono::steady_clock::now();
        FHost.SongStartedOver();
        Tell([](PlaybackListener& L) { L.OnStateChanged(); });
        return;
    }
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

} // namespace vendrel
