#pragma once
// TMidiPlayer: plays a song in real time. It owns one event iterator and drives it
// from a periodic timer: every TimerResolution ms a timer step measures the real time
// that has passed, scales it by TempoPercent and by the speed of the state (1 playing,
// 4 fast forward), and advances the iterator by that much song time, which sends the
// events that have come due. At the song's end the step stops the player itself.
//
// The song clock is exact: the step measures real time in nanoseconds and carries
// what TempoPercent x Speed x elapsed / 100 leaves over (the fraction of a ns, and of
// the ms the iterator moves by) to the next step, so over any stretch the song
// advances by exactly elapsed x TempoPercent x Speed / 100, whatever the step period.
// Time, Position and bar/beat/tick stay those of the position (whole ms and ticks).
// The time measured is that of the player's clock (ClockNs): on the built-in
// synthesizer the sound card's own (its stream clock), so the song advances exactly
// as its sound does, however fast or slow the card runs; else the timer's.
//
//   TMidiPlayer player;                     // the process's real timer
//   player.SetTrackOutputs(&outputs);       // the song's routing
//   outputs.SetActive(true);                // opens the ports
//   player.SetPlay(true);                   // OnPlay; the timer runs
//   ...player.Position(), player.Time()...  // any time, from the window's display timer
//   player.Stop();                          // OnStop; notes off; position kept
//   outputs.SetActive(false);               // only after Stop (see Threads)
//
// States: Stopped (no timer), Paused (timer running, song not advancing), Playing,
// FastForward. Writes to Play, FastForward and Paused act by the state at the time of
// the write; the events are raised only on real changes, never during destruction.
//
// Threads: the timer step runs on the timer's thread; everything else on the window
// thread (one thread). The step and the window's moves, starts and stops exclude each
// other through one lock (see FLock). Deactivating the track outputs frees the ports
// and tracks the step walks, so the window always stops the player first: after Stop
// returns no step runs, and none starts until the next start. Snapshot, Position,
// Time, GetBarBeatTick, GetTempoInfo, EndOfSong, State and the state reads may be
// called from any thread and never take the lock (they read the snapshot the step
// and the moves publish, TPlayerSnapshot); LyricText and ChordText take the lock for
// a consistent copy.
// OnStop raised at the song's end runs on the timer thread after the lock is
// released: a handler there may set flags or post work to the window thread, but
// must not call the player's window-thread operations nor wait on the window thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/PlayerSnapshot.h"
#include "engine/cmpMidiIterator.h"
#include "platform/MidiDevice.h"
#include "platform/TimerService.h"

namespace vendrel {

class TTrackOutputs;

class TMidiPlayer {
public:
    enum class TState : uint8_t { Stopped = 0, Paused = 2, Playing = 3, FastForward = 4 };

    // Timer: the timer service to run on (not owned, must outlive the player);
    // nullptr is the process's real timer. Stopped, TempoPercent 100, TimerResolution
    // 4, TimerPeriod the timer's smallest period.
    explicit TMidiPlayer(vendrel::ITimerService* Timer = nullptr);
    // Stop (without events), then waits for a step that is still finishing.
    ~TMidiPlayer();
    TMidiPlayer(const TMidiPlayer&) = delete;
    TMidiPlayer& operator=(const TMidiPlayer&) = delete;

    // --- states (writes: window thread; reads: any thread)
    // A write acts by the state at the time (V = the value written):
    //   Stopped:     Play/FastForward true start at speed 1/4; false, and Paused, nothing.
    //   Paused:      Play/FastForward (any V) resume at speed 1/4; Paused (any V) Stop.
    //   Playing:     Play true nothing, false Stop; FastForward (any V) speed 4;
    //                Paused (any V) pause.
    //   FastForward: Play (any V) speed 1; FastForward true nothing, false Stop;
    //                Paused (any V) pause.
    // Starting without active track outputs, or when the timer is refused, ends in
    // Stopped with OnStop raised.
    bool Play() const { return State() == TState::Playing; }
    void SetPlay(bool Value);
    bool FastForward() const { return State() == TState::FastForward; }
    void SetFastForward(bool Value);
    bool Paused() const { return State() == TState::Paused; }
    void SetPaused(bool Value);
    TState State() const { return FState.load(std::memory_order_acquire); }
    // Stops the timer, switches the sounding notes off and records the position for
    // the next start. Raises OnStop when the player was running. Window thread.
    void Stop();

    // --- moves (window thread; each silences the notes in flight, keeps the state)
    // Every move, and every start, leaves the device in the settled state of the new
    // position (the iterator's chase from the song start: controllers, pitch bend and
    // pressure from their defaults, then each channel's last setting before the
    // position, sent once), and releases the sustain and sostenuto pedals.
    // Ticks from the song start; any thread may read.
    int32_t Position() const { return FSnapshot.Read().Position; }
    void SetPosition(int32_t Ticks);
    // Milliseconds from the song start (song time, not scaled by TempoPercent).
    int32_t Time() const { return FSnapshot.Read().Time; }
    // Bar, beat and tick from 0. A target before the song start leaves the position
    // at the song start. Setting needs track outputs (else nothing).
    void GetBarBeatTick(int32_t& Bar, int32_t& Beat, int32_t& Tick) const;
    void SetBarBeatTick(int32_t Bar, int32_t Beat, int32_t Tick);
    // To the song's last channel message, measured from the song start, so Time and
    // GetBarBeatTick give the song's length. Needs track outputs (else nothing).
    void GotoEnd();
    // Stop, then back to 0:0:0.
    void Rewind();
    // Every event of every track lies before the position (any thread); never while
    // a loop is set, which plays on past the song's last event up to its end.
    bool EndOfSong() const { return FSnapshot.Read().EndOfSong; }

    // --- the lock-free view of the song clock (any thread, never blocks the step)
    // The position, tempo and exact song time as the last step or move left them,
    // read consistently in one go (see TPlayerSnapshot).
    TPlayerSnapshot Snapshot() const { return FSnapshot.Read(); }
    // Now on the clock the player steps by (ns), for Snapshot().SongNsAt: the stream
    // clock of the device the song plays on when it has one (the built-in
    // synthesizer's sound card: the song then advances exactly as its sound), taken
    // at every start from Stopped; else the timer's clock (the monotonic clock for
    // the real timer). The moments of the messages sent lie on it too.
    int64_t ClockNs() const noexcept;
    // The song time reached now, in microseconds with the fraction: the last step's
    // exact song time moved on by the real time since, at the speed in force.
    double SongTimeUs() const { return FSnapshot.Read().SongUsAt(ClockNs()); }
    // The song time being heard now (us): SongTimeUs less the fixed delay from a
    // message's moment to its sound on the device the song plays on (the stream
    // clock's SoundLatencyNs; the scheduling latency otherwise) at the speed in
    // force, so it stands still while stopped or paused. What the stage fills by.
    double HeardSongTimeUs() const;
    // The tick being heard now: the song's tick at HeardSongTimeUs (any thread, no
    // lock). What the lyric window marks by.
    int32_t HeardPosition() const;
    // That delay, ns.
    int64_t SoundLatencyNs() const noexcept;
    // The iterator's tempo (us per quarter note) and denominator power in force.
    void GetTempoInfo(int32_t& Tempo, int32_t& Denominator) const;

    // --- settings
    // Song speed in percent of the song's own tempo; read by the next step (any thread).
    // Every value plays at its exact speed (1 is a hundredth); 0 and below play nothing.
    int32_t TempoPercent() const { return FTempoPercent.load(std::memory_order_relaxed); }
    void SetTempoPercent(int32_t Value) { FTempoPercent.store(Value, std::memory_order_relaxed); }
    // The timer accuracy asked for while playing (TimerRequest::AccuracyMs), ms;
    // never below the timer's smallest period (0 gives that). A change takes effect
    // at the next start.
    int32_t TimerPeriod() const { return FTimerPeriod; }
    void SetTimerPeriod(int32_t Value);
    // The period of the timer step, ms; stored unchanged, used at the next start.
    int32_t TimerResolution() const { return FTimerResolution; }
    void SetTimerResolution(int32_t Value) { FTimerResolution = Value; }
    // Ask for real-time scheduling of the timer thread while playing.
    bool BoostPriority() const { return FBoostPriority; }
    void SetBoostPriority(bool Value) { FBoostPriority = Value; }
    // Stop at the song's end (true after creation).
    bool AutoStop() const { return FAutoStop.load(std::memory_order_relaxed); }
    void SetAutoStop(bool Value) { FAutoStop.store(Value, std::memory_order_relaxed); }
    // Where the last Stop left the position, ticks (under the lock).
    int32_t StopPosition() const;

    // --- the song's routing (window thread)
    // Outputs (not owned; nullptr detaches). A new value: Rewind, then the iterator
    // uses Outputs, then UpdateMidiData.
    TTrackOutputs* TrackOutputs() const { return FTrackOutputs; }
    void SetTrackOutputs(TTrackOutputs* Outputs);
    // Stop; then the iterator takes the song of the track outputs when they are
    // active, else none.
    void UpdateMidiData();
    // The track outputs' operations of the same names, under the lock; nothing
    // without outputs. While a song plays the ports are the timer step's: silence
    // them through these (e.g. when the transposition or the mutes change), never
    // through the ports themselves.
    void AllNotesOff();
    void ResetControllers();

    // --- the A-B loop (cmpMidiPlayerLoop.cpp; window thread, the step acts on it)
    // While a loop is set, the step that reaches tick To moves back to tick From
    // within that step: the events before To are sent, the notes in flight are
    // silenced, the device is settled in the state of From (the chase), and the rest
    // of the step's song time plays on from From, so no gap is longer than a step.
    // A position at or past To when the loop is set goes back at the next step. To
    // beyond the song's last event plays silence up to To (the song does not end
    // while a loop is set); From < 0 counts as 0. A loop shorter than 1 ms of song
    // time, From not before To, or From at or after the song's last event is no
    // loop (SetLoop then clears it).
    // The loop's ends are measured on the song's tempo map when set and at every
    // start, so they follow a song read anew into the same container; the settled
    // state at From is taken then too (TMidiIterator::TakeSnapshot), and the loop
    // back replays it, so it costs the same wherever From lies. Only when the mutes
    // or the lyric settings changed since does the loop back chase from the song start.
    void SetLoop(int32_t FromTicks, int32_t ToTicks);
    void ClearLoop();
    // A loop is set (it acts once a song is attached and its ends are measured).
    bool Looping() const;
    // The ends set, ticks; 0 and 0 without a loop.
    int32_t LoopFrom() const;
    int32_t LoopTo() const;
    // How many times the step has moved back (any thread).
    uint32_t LoopCount() const { return FLoopCount.load(std::memory_order_relaxed); }
    // How many of those replayed the loop start's snapshot; the others chased from
    // the song start (the mutes or lyric settings had changed since it was taken).
    uint32_t LoopReplayCount() const { return FLoopReplays.load(std::memory_order_relaxed); }

    // --- the Cycle restart (cmpMidiPlayerLoop.cpp; window thread, the step acts on it)
    // While Cycle is on and no loop is set, the step that reaches the song's end (its
    // last event, trailing meta events included, so the rest a song leaves before
    // its end plays in full) goes back to the song start the way a loop back does:
    // the events up to the end are sent, the device is settled at the start, and the
    // rest of the step plays on from there, so the song starts again on its own clock
    // with no gap. A song whose channel messages all lie at tick 0 ends as without it.
    void SetCycle(bool Value);
    bool Cycle() const;
    // How many times the step has gone back to the song start at its end (any thread).
    uint32_t CycleCount() const { return FCycleCount.load(std::memory_order_relaxed); }

    // --- the iterator: lyric mode and capture, transposition, channel mutes. Its
    // position and texts are the timer step's while playing: read them through the
    // player (Position, Time, GetBarBeatTick, GetTempoInfo, LyricText, ChordText).
    TMidiIterator& Iterator() { return FIterator; }
    const TMidiIterator& Iterator() const { return FIterator; }
    // Whole copies of the iterator's texts, taken under the lock (window thread).
    std::string LyricText() const;
    std::string ChordText() const;

    // --- events (window thread, except OnStop at the song's end: timer thread).
    // Assign them while the player is stopped: the timer thread reads OnStop.
    std::function<void()> OnStop;
    std::function<void()> OnPlay;
    std::function<void()> OnPause;
    std::function<void()> OnFastForward;

    // --- the timer step (timer thread; the stepped timer of the tests calls it too)
    void TimerProc();
    // Timer steps running in the process now (0 or 1: a step that finds another
    // running returns at once).
    static int BusyCount() { return FBusyCount.load(std::memory_order_relaxed); }

private:
    // What a locked operation leaves to be raised after the lock is released.
    using TPendingEvent = std::function<void()> TMidiPlayer::*;

    // The clock of the track outputs' device (window thread, stopped) and its reading.
    void TakeClock();
    int64_t NowNs() const noexcept;
    // StartPlaying at Speed 1 or 4; returns the event to raise.
    TPendingEvent StartPlaying(int32_t Speed);
    // The window thread's Stop: kills the timer without the lock, then silences.
    TPendingEvent StopFromWindow();
    // The silencing part of Stop, lock held, timer gone.
    void FinishStop();
    // State := NewState; the event of the new state when it changed.
    TPendingEvent SetStateLocked(TState NewState);
    void Raise(TPendingEvent Event);
    // Resume from Paused, or change speed while running (lock held).
    TPendingEvent SetSpeed(int32_t Speed, TState NewState, bool ResetClock);
    // The iterator takes the song of the track outputs (lock held).
    void AttachSong();
    // The track outputs' AllNotesOff (lock held).
    void SilenceNotes();
    // The move to Ticks with the settled state of that tick: SilenceNotes, then the
    // iterator's ChaseTo. Lock held; allocates nothing, so the timer step may use it
    // (a loop between two bars jumps back with it).
    void ChaseLocked(int32_t Ticks);
    // Copies the iterator's position and the song clock for the lock-free readers
    // (lock held).
    void Publish();
    // After a move or start: the exact song clock restarts from the iterator's
    // Time, then Publish (lock held).
    void Moved();
    // Runs Move on the iterator with the state borrowed as Paused (lock held).
    template <class Move>
    void MovePaused(Move move);
    // Waits for the step of a timer that stopped itself to finish (window thread).
    void JoinEndedTimer();
    // The loop's ends on the attached song's tempo map (the A-B loop's, else with
    // Cycle the whole song's), and the snapshot of its start (lock held, window thread).
    void TimeLoop();
    // The step's song clock has reached the loop's end: play up to it on the step's
    // Timing, move back to its start, carry the overshoot, and make Timing that of
    // the rest of the step, whose events belong after the moment the end was
    // reached (lock held, timer path: no allocation).
    bool LoopReached() const;
    void LoopBack(TMidiIterator::TStepTiming& Timing);

    vendrel::ITimerService& FTimer;
    // The device's stream clock the song is timed on (nullptr: the timer's clock).
    // Replaced only by a start from Stopped, on the window thread; FClock is the
    // same pointer for lock-free readers.
    std::shared_ptr<const vendrel::IStreamClock> FStreamClock;
    std::atomic<const vendrel::IStreamClock*> FClock{nullptr};
    TTrackOutputs* FTrackOutputs = nullptr;
    int32_t FSpeedFactor = 0;
    TMidiIterator FIterator;
    int32_t FTimerPeriod = 1;
    int32_t FTimerResolution = 4;
    std::atomic<TState> FState{TState::Stopped};
    // The song clock (under FLock): the moment of the last step on the timer's ns
    // clock, the exact song time reached then (ns), and what the last step's
    // division by 100 left over (song ns x 100, 0..99).
    int64_t FLastStepNs = 0;
    int64_t FSongNs = 0;
    int64_t FSongCarry = 0;
    std::atomic<int32_t> FTempoPercent{100};
    bool FBoostPriority = false;
    std::atomic<bool> FAutoStop{true};
    int32_t FStopPosition = 0;
    // The running timer (under FLock; moved out to be stopped without it).
    std::unique_ptr<vendrel::IPeriodicTimer> FStepTimer;
    int32_t FMinPeriod = 1;
    // A timer that stopped itself at the song's end; its step may still be raising
    // OnStop. Destroyed (which waits for that step) before the next start and at
    // destruction, on the window thread (under FLock; moved out first).
    std::unique_ptr<vendrel::IPeriodicTimer> FEndedTimer;

    // The lock. Taken by the timer step (try_lock: a step that finds it taken is
    // skipped, losing no time since the song clock moves only when a step runs) and,
    // blocking, by every window-thread operation that moves the iterator, starts,
    // stops, pauses or resumes, or reads the texts and bar/beat/tick. It guards the
    // iterator and its texts, the track outputs' ports and event indexes, the state
    // changes, the song clock and SpeedFactor. Never held while an On... event runs,
    // nor while the window thread stops the timer (stopping waits for a running
    // step). The track outputs are deactivated only while the player is stopped.
    mutable std::mutex FLock;
    // The iterator's position and the song clock, written under FLock after every
    // step, move and change of speed, read without it by the displays.
    TSnapshotLock FSnapshot;
    // Guards FDestroying against the OnStop of a step at the song's end: once the
    // destructor has set it, no event is raised.
    std::mutex FEventLock;
    bool FDestroying = false;

    static std::atomic<int> FBusyCount;

    // The A-B loop, under FLock: the ends as set (ticks), as measured (song time in
    // whole ms as Time gives it, and exact in ns), and whether they could be measured.
    bool FLoopSet = false;
    int32_t FLoopFromTick = 0;
    int32_t FLoopToTick = 0;
    bool FLoopTimed = false;
    int32_t FLoopStart = 0;     // tick the step moves back to
    int32_t FLoopFromMs = 0;
    int32_t FLoopToMs = 0;
    int64_t FLoopFromNs = 0;
    int64_t FLoopToNs = 0;
    TMidiPosition FLoopClock;   // measures the ends (window thread, lock held)
    // The settled state at the loop's start, taken when the ends are measured (set
    // and every start); the step's loop back replays it.
    TMidiIterator::TSnapshot FLoopSnapshot;
    std::atomic<uint32_t> FLoopCount{0};
    std::atomic<uint32_t> FLoopReplays{0};
    // Cycle (under FLock): set by SetCycle; FLoopWholeSong when the measured loop is
    // the whole song's (Cycle without a loop set), whose end is the song's last event.
    bool FCycleSet = false;
    bool FLoopWholeSong = false;
    std::atomic<uint32_t> FCycleCount{0};
};

} // namespace vendrel
