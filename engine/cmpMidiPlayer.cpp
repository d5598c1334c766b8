#include "engine/cmpMidiPlayer.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "engine/cmpTrackOutputs.h"
#include "platform/MultimediaTimer.h"

namespace vendrel {

std::atomic<int> TMidiPlayer::FBusyCount{0};

namespace {

constexpr int32_t PlaySpeed = 1;
constexpr int32_t FastForwardSpeed = 4;
constexpr int64_t NsPerMs = 1000000;
// TempoPercent x Speed beyond this (a thousandfold) plays at this: keeps the step's
// product of rate and elapsed ns well inside 64 bits for any pause between steps.
constexpr int64_t MaxRatePercent = 100000;

bool IsRunning(TMidiPlayer::TState state)
{
    return state > TMidiPlayer::TState::Stopped;
}

} // namespace

TMidiPlayer::TMidiPlayer(vendrel::ITimerService* timer)
    : FTimer(timer != nullptr ? *timer : vendrel::SystemTimerService())
{
    FMinPeriod = static_cast<int32_t>(std::min<uint32_t>(FTimer.MinPeriodMs(), INT32_MAX));
    FTimerPeriod = FMinPeriod;
    Moved();
}

TMidiPlayer::~TMidiPlayer()
{
    {
        std::lock_guard<std::mutex> events(FEventLock);
        FDestroying = true;
    }
    Stop();
    JoinEndedTimer();
}

// ---------------------------------------------------------------- events and state

void TMidiPlayer::Raise(TPendingEvent event)
{
    if (event == nullptr || FDestroying)
        return;
    const std::function<void()>& handler = this->*event;
    if (handler)
        handler();
}

TMidiPlayer::TPendingEvent TMidiPlayer::SetStateLocked(TState newState)
{
    if (FState.load(std::memory_order_relaxed) == newState)
        return nullptr;
    FState.store(newState, std::memory_order_release);
    Publish();   // the song clock's rate follows the state
    switch (newState) {
    case TState::Stopped:
        return &TMidiPlayer::OnStop;
    case TState::Paused:
        return &TMidiPlayer::OnPause;
    case TState::Playing:
        return &TMidiPlayer::OnPlay;
    case TState::FastForward:
        return &TMidiPlayer::OnFastForward;
    }
    return nullptr;
}

void TMidiPlayer::Publish()
{
    TPlayerSnapshot s;
    s.Position = FIterator.Position();
    s.Time = FIterator.Time();
    s.Bar = FIterator.Bar();
    s.Beat = FIterator.Beat();
    s.Tick = FIterator.Tick();
    s.Tempo = FIterator.Tempo();
    s.Denominator = FIterator.Denominator();
    const TState state = FState.load(std::memory_order_relaxed);
    const bool moving = state == TState::Playing || state == TState::FastForward;
    s.RatePercent = moving ? int32_t(std::clamp<int64_t>(int64_t(TempoPercent()) * FSpeedFactor, 0, MaxRatePercent)) : 0;
    s.SongNs = FSongNs;
    s.StepNs = FLastStepNs;
    // A loop plays on past the last event; a song that ended before Cycle went down
    // has ended still (its restart is the window's).
    s.EndOfSong = FIterator.EndOfSong() && !(FLoopTimed && !FLoopWholeSong);
    s.PPQN = FIterator.PPQN();
    s.TempoTick = FIterator.TempoTick();
    s.TempoNs = FIterator.TempoTimeNs();
    // The change before the last one stays known while the song plays forward past
    // a new one; a move back forgets it.
    const TPlayerSnapshot before = FSnapshot.Read();
    if (s.TempoTick > before.TempoTick) {
        s.PreviousTempo = before.Tempo;
        s.PreviousTempoTick = before.TempoTick;
        s.PreviousTempoNs = before.TempoNs;
    } else if (s.TempoTick == before.TempoTick && s.TempoNs == before.TempoNs) {
        s.PreviousTempo = before.PreviousTempo;
        s.PreviousTempoTick = before.PreviousTempoTick;
        s.PreviousTempoNs = before.PreviousTempoNs;
    }
    FSnapshot.Write(s);
}

void TMidiPlayer::Moved()
{
    FSongNs = int64_t(FIterator.Time()) * NsPerMs;
    FSongCarry = 0;
    Publish();
}

TMidiPlayer::TPendingEvent TMidiPlayer::SetSpeed(int32_t speed, TState newState, bool resetClock)
{
    FSpeedFactor = speed;
    if (resetClock)
        FLastStepNs = NowNs();   // the time spent paused is not played
    TPendingEvent event = SetStateLocked(newState);
    Publish();   // the speed may have changed without the state
    return event;
}

// The state is looked at under the lock: the step may stop the player at the song's
// end meanwhile. Starting and stopping take the lock themselves.
void TMidiPlayer::SetPlay(bool value)
{
    TPendingEvent event = nullptr;
    {
        std::unique_lock<std::mutex> lock(FLock);
        switch (State()) {
        case TState::Stopped:
            if (value) {
                lock.unlock();   // only this thread leaves Stopped
                event = StartPlaying(PlaySpeed);
            }
            break;
        case TState::Paused:
            event = SetSpeed(PlaySpeed, TState::Playing, true);
            break;
        case TState::Playing:
            if (!value) {
                lock.unlock();
                event = StopFromWindow();
            }
            break;
        case TState::FastForward:
            event = SetSpeed(PlaySpeed, TState::Playing, false);
            break;
        }
    }
    Raise(event);
}

void TMidiPlayer::SetFastForward(bool value)
{
    TPendingEvent event = nullptr;
    {
        std::unique_lock<std::mutex> lock(FLock);
        switch (State()) {
        case TState::Stopped:
            if (value) {
                lock.unlock();
                event = StartPlaying(FastForwardSpeed);
            }
            break;
        case TState::Paused:
            event = SetSpeed(FastForwardSpeed, TState::FastForward, true);
            break;
        case TState::Playing:
            event = SetSpeed(FastForwardSpeed, TState::FastForward, false);
            break;
        case TState::FastForward:
            if (!value) {
                lock.unlock();
                event = StopFromWindow();
            }
            break;
        }
    }
    Raise(event);
}

void TMidiPlayer::SetPaused(bool)
{
    TPendingEvent event = nullptr;
    {
        std::unique_lock<std::mutex> lock(FLock);
        switch (State()) {
        case TState::Stopped:
            break;
        case TState::Paused:
            lock.unlock();
            event = StopFromWindow();
            break;
        case TState::Playing:
        case TState::FastForward:
            event = SetStateLocked(TState::Paused);
            break;
        }
    }
    Raise(event);
}

// ---------------------------------------------------------------- start and stop

void TMidiPlayer::AttachSong()
{
    FIterator.SetMidiData(FTrackOutputs != nullptr ? FTrackOutputs->MidiData() : nullptr);
}

void TMidiPlayer::JoinEndedTimer()
{
    std::unique_ptr<vendrel::IPeriodicTimer> ended;
    {
        std::lock_guard<std::mutex> lock(FLock);
        ended = std::move(FEndedTimer);
    }
    // Returns once that timer's last step (which may still be raising OnStop) is over.
    ended.reset();
}

TMidiPlayer::TPendingEvent TMidiPlayer::StartPlaying(int32_t speed)
{
    JoinEndedTimer();
    std::lock_guard<std::mutex> lock(FLock);
    FIterator.ClearLyricTexts();
    if (FTrackOutputs == nullptr || !FTrackOutputs->Active()) {
        FState.store(TState::Playing, std::memory_order_release);
        return SetStateLocked(TState::Stopped);
    }
    try {
        AttachSong();
    } catch (const std::exception&) {
        // The song stays as it was attached; playing goes on from there.
    }
    FIterator.ReserveTexts();
    TakeClock();
    // The device holds the settings of the position playing resumes at: a chase from
    // the song start (the ports may have been reopened, and Stop released the pedals).
    FState.store(TState::Paused, std::memory_order_release);
    FIterator.ChaseTo(FIterator.Position());
    TimeLoop();
    FSpeedFactor = speed;
    Moved();

    FLastStepNs = NowNs();
    Publish();
    // The first steps find the lock taken or the state Paused and do nothing.
    if (FTimerResolution > 0 && FTimerPeriod > 0) {
        vendrel::TimerRequest request;
        request.PeriodMs = static_cast<uint32_t>(FTimerResolution);
        request.AccuracyMs = static_cast<uint32_t>(FTimerPeriod);
        request.Priority = FBoostPriority ? vendrel::ThreadPriority::RealTime : vendrel::ThreadPriority::Normal;
        FStepTimer = FTimer.StartTimer(request, [this] { TimerProc(); });
    }
    if (!FStepTimer) {
        FinishStop();
        return SetStateLocked(TState::Stopped);
    }
    return SetStateLocked(speed == PlaySpeed ? TState::Playing : TState::FastForward);
}

void TMidiPlayer::TakeClock()
{
    std::shared_ptr<const vendrel::IStreamClock> clock = FTrackOutputs ? FTrackOutputs->StreamClock() : nullptr;
    if (clock == FStreamClock)
        return;
    // No step runs (the player is stopped), and the displays read the clock on this
    // thread or from a snapshot that stands still: the old clock may go.
    FClock.store(clock.get(), std::memory_order_release);
    FStreamClock = std::move(clock);
}

int64_t TMidiPlayer::ClockNs() const noexcept
{
    return NowNs();
}

int64_t TMidiPlayer::SoundLatencyNs() const noexcept
{
    const vendrel::IStreamClock* clock = FClock.load(std::memory_order_acquire);
    return clock ? clock->SoundLatencyNs() : vendrel::ScheduleLatencyNs;
}

namespace {

// The song time heard at NowNs: back along the song clock by the delay, at the rate in force.
int64_t HeardSongNs(const TPlayerSnapshot& s, int64_t nowNs, int64_t latencyNs)
{
    const int64_t back = latencyNs / 100 * s.RatePercent + latencyNs % 100 * s.RatePercent / 100;
    return std::max<int64_t>(0, s.SongNsAt(nowNs) - back);
}

} // namespace

double TMidiPlayer::HeardSongTimeUs() const
{
    return double(HeardSongNs(FSnapshot.Read(), ClockNs(), SoundLatencyNs())) / 1000.0;
}

int32_t TMidiPlayer::HeardPosition() const
{
    const TPlayerSnapshot s = FSnapshot.Read();
    return s.TickAtSongNs(HeardSongNs(s, ClockNs(), SoundLatencyNs()));
}

int64_t TMidiPlayer::NowNs() const noexcept
{
    const int64_t now = FTimer.NowNs();
    const vendrel::IStreamClock* clock = FClock.load(std::memory_order_acquire);
    return clock ? clock->StreamNs(now) : now;
}

void TMidiPlayer::FinishStop()
{
    SilenceNotes();
    FStopPosition = FIterator.Position();
}

TMidiPlayer::TPendingEvent TMidiPlayer::StopFromWindow()
{
    std::unique_ptr<vendrel::IPeriodicTimer> timer;
    bool wasRunning;
    {
        std::lock_guard<std::mutex> lock(FLock);
        wasRunning = IsRunning(State());
        if (wasRunning) {
            timer = std::move(FStepTimer);
            // A step that runs before the kill below takes effect finds Paused and
            // does nothing; the state event comes only at the end.
            FState.store(TState::Paused, std::memory_order_release);
        }
    }
    // Without the lock: stopping the timer waits for a running step, and a step at
    // the song's end raises OnStop after releasing the lock; holding it here could
    // keep both waiting should a handler ever reach for the player.
    timer.reset();
    std::lock_guard<std::mutex> lock(FLock);
    if (!wasRunning)
        return nullptr;   // already stopped, maybe by the step at the song's end
    FinishStop();
    return SetStateLocked(TState::Stopped);
}

void TMidiPlayer::Stop()
{
    Raise(StopFromWindow());
}

// ---------------------------------------------------------------- the timer step

void TMidiPlayer::TimerProc()
{
    int idle = 0;
    if (!FBusyCount.compare_exchange_strong(idle, 1, std::memory_order_acquire))
        return;   // another player's step is still running
    bool stoppedHere = false;
    {
        std::unique_lock<std::mutex> lock(FLock, std::try_to_lock);
        const TState state = State();
        if (lock.owns_lock() && (state == TState::Playing || state == TState::FastForward)) {
            const int64_t now = NowNs();
            const int64_t elapsed = std::max<int64_t>(now - FLastStepNs, 0);
            FLastStepNs = now;
            // Exact: what the division leaves over is carried to the next step, so
            // 99 % plays 3.96 ms of every 4 and 1 % moves the song too.
            const int64_t rate = std::clamp<int64_t>(int64_t(TempoPercent()) * FSpeedFactor, 0, MaxRatePercent);
            // Every event goes out with the moment it belonged at on this clock.
            TMidiIterator::TStepTiming timing{now - elapsed, FSongNs, rate};
            const int64_t scaled = rate * elapsed + FSongCarry;
            FSongCarry = scaled % 100;
            FSongNs += scaled / 100;
            timing.EndSongNs = FSongNs;
            if (LoopReached()) {
                LoopBack(timing);   // the rest of the step plays from the loop's start
                timing.EndSongNs = FSongNs;
            }
            const int64_t targetMs = std::min<int64_t>(FSongNs / NsPerMs, INT32_MAX);
            FIterator.Advance(static_cast<int32_t>(std::max<int64_t>(targetMs - FIterator.Time(), 0)), timing);
            // A loop's end may lie past the song's last event: the song ends only
            // without one.
            if (AutoStop() && FIterator.EndOfSong() && !FLoopTimed) {
                // From its own step the timer is only marked; the destructor or the
                // next start waits for this step to end (FEndedTimer is empty: the
                // start joined the last one, so this move frees nothing).
                if (FStepTimer)
                    FStepTimer->Stop();
                FEndedTimer = std::move(FStepTimer);
                FinishStop();
                stoppedHere = SetStateLocked(TState::Stopped) != nullptr;
            }
            Publish();
        }
    }
    FBusyCount.store(0, std::memory_order_release);
    if (stoppedHere) {
        std::lock_guard<std::mutex> events(FEventLock);
        if (!FDestroying && OnStop)
            OnStop();
    }
}

// ---------------------------------------------------------------- moves

template <class Move>
void TMidiPlayer::MovePaused(Move move)
{
    const TState state = State();
    const bool borrow = state == TState::Playing || state == TState::FastForward;
    if (borrow)
        FState.store(TState::Paused, std::memory_order_release);
    move();
    if (borrow)
        FState.store(state, std::memory_order_release);
    Moved();
}

void TMidiPlayer::SetPosition(int32_t ticks)
{
    std::lock_guard<std::mutex> lock(FLock);
    MovePaused([&] { ChaseLocked(ticks); });
}

void TMidiPlayer::SetBarBeatTick(int32_t bar, int32_t beat, int32_t tick)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FTrackOutputs == nullptr)
        return;
    AttachSong();
    MovePaused([&] {
        SilenceNotes();
        try {
            // From the song start, so the chase settles the state of the target.
            FIterator.Reset();
            FIterator.SetBarBeatTick(bar, beat, tick);
        } catch (const std::exception&) {
            // The player stays where the move left it.
        }
    });
}

void TMidiPlayer::GotoEnd()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FTrackOutputs == nullptr)
        return;
    AttachSong();
    MovePaused([&] {
        SilenceNotes();
        // The window re-reads songs into the same container: measure from the song
        // start, so the tempo map read so far cannot belong to the song before.
        FIterator.Reset();
        FIterator.GotoEnd();
    });
}

void TMidiPlayer::Rewind()
{
    Stop();
    std::lock_guard<std::mutex> lock(FLock);
    FIterator.SetBarBeatTick(0, 0, 0);
    Moved();
}

void TMidiPlayer::ChaseLocked(int32_t ticks)
{
    SilenceNotes();
    FIterator.ChaseTo(ticks);
}

void TMidiPlayer::GetBarBeatTick(int32_t& bar, int32_t& beat, int32_t& tick) const
{
    const TPlayerSnapshot s = FSnapshot.Read();
    bar = s.Bar;
    beat = s.Beat;
    tick = s.Tick;
}

void TMidiPlayer::GetTempoInfo(int32_t& tempo, int32_t& denominator) const
{
    const TPlayerSnapshot s = FSnapshot.Read();
    tempo = s.Tempo;
    denominator = s.Denominator;
}

int32_t TMidiPlayer::StopPosition() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FStopPosition;
}

std::string TMidiPlayer::LyricText() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FIterator.LyricText();
}

std::string TMidiPlayer::ChordText() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FIterator.ChordText();
}

// ---------------------------------------------------------------- settings and routing

void TMidiPlayer::SetTimerPeriod(int32_t value)
{
    if (value != FTimerPeriod)
        FTimerPeriod = std::max(value, FMinPeriod);
}

void TMidiPlayer::SetTrackOutputs(TTrackOutputs* outputs)
{
    if (outputs == FTrackOutputs)
        return;
    Rewind();
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTrackOutputs = outputs;
        FIterator.SetTrackOutputs(outputs);
        Moved();
    }
    UpdateMidiData();
}

void TMidiPlayer::UpdateMidiData()
{
    Stop();
    std::lock_guard<std::mutex> lock(FLock);
    FIterator.SetMidiData(FTrackOutputs != nullptr && FTrackOutputs->Active() ? FTrackOutputs->MidiData() : nullptr);
    Moved();
}

void TMidiPlayer::AllNotesOff()
{
    std::lock_guard<std::mutex> lock(FLock);
    SilenceNotes();
}

void TMidiPlayer::ResetControllers()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FTrackOutputs != nullptr)
        FTrackOutputs->ResetControllers();
}

void TMidiPlayer::SilenceNotes()
{
    if (FTrackOutputs != nullptr)
        FTrackOutputs->AllNotesOff();
}

} // namespace vendrel
