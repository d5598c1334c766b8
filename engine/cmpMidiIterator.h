#pragma once
// TMidiPosition: one position inside a song, held at once in ticks (Position), in
// milliseconds (Time) and as bar, beat and tick (all from 0), together with the
// tempo (microseconds per quarter note, exactly as the song gives it; 500,000, i.e.
// 120 beats per minute, until the song's first tempo event) and time signature in
// force there. It learns them from the tempo and
// time-signature meta events of the song's first track only, incrementally: a move
// forward applies the events between the old and the new position; a move backward
// returns to the song start (Reset) and then moves forward.
//
//   TMidiPosition pos;
//   pos.SetMidiData(&song);
//   pos.GotoEnd();                  // pos.Time() is the song's length in ms
//   pos.SetBarBeatTick(0, 0, 0);    // pos.Tempo() is the starting tempo
//
// Every public move ends with the virtual Update, empty here; the event iterator
// derives from this class, overrides Update to send the events a move has passed,
// and overrides Reset to rewind its tracks.
//
// Times are exact: each tempo change is anchored at its exact song time in ns, and a
// tick's time is that anchor plus its ticks x the tempo, so no rounding adds up over
// a song. Time is that exact time truncated to whole ms. Ticks, bars and whole ms
// are 32-bit signed integers: results wrap to 32 bits and divisions truncate toward
// zero; products are formed wide enough (128 bits) that a song of many millions of
// ticks since its last tempo change keeps exact times.
//
// Odd files never divide by zero: a song whose division is 0 is timed at 180 ticks
// per quarter note; a tempo event below 1000 microseconds per quarter note, a time
// signature with numerator 0, and one whose beat would be shorter than a tick (a
// denominator power beyond the bit length of PPQN, any power of 34 or more) are
// passed over as if they were other events. Tempo and signature events too short to
// hold their data bytes are not recognised as such.
//
// Threads: one thread at a time moves a position (the player keeps its timer step
// and the window's moves apart). The channel mute flags alone may be written by one
// thread while another reads them.
//
// TMidiIterator (below) is the position that plays: after every move its Update hands
// the events the move has passed to the tracks' output ports.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChannelActivity.h"
#include "engine/cmpMidiOutput.h"

namespace vendrel {

class TFluidPlayerGrid;
class TMidiData;
class TMidiTrackStream;
class TTrackOutputs;
struct TTrackEvent;

class TMidiPosition {
public:
    static constexpr int32_t DefaultPPQN = 180;    // ticks per quarter note without a song
    // The Standard MIDI File default: 120 beats per minute until the first tempo event.
    static constexpr int32_t DefaultTempo = 500000;   // us per quarter note

    // At the song start with default tempo and signature, no song, no channel muted.
    // Runs this class's Reset; a derived class whose Reset does more runs it itself.
    TMidiPosition();
    virtual ~TMidiPosition() = default;
    TMidiPosition(const TMidiPosition&) = delete;
    TMidiPosition& operator=(const TMidiPosition&) = delete;

    // --- the song
    // Attaches a song (not owned; nullptr detaches) keeping the tick position: Reset,
    // then SetPosition to the old Position. The same song again: nothing.
    void SetMidiData(TMidiData* Song);
    TMidiData* MidiData() const { return FMidiData; }

    // --- moves; each ends with Update, except as SetBarBeatTick says
    // To Ticks (ticks from the song start); a negative target leaves the song start.
    void SetPosition(int32_t Ticks);
    // To Ms (ms from the song start); Position is truncated to a whole tick. Without
    // a song only Time changes.
    void SetTime(int32_t Ms);
    // To the musical position (from 0). Beats and ticks beyond their bar or beat carry
    // into the following ones. A target before the song start leaves the position at
    // the song start and skips Update.
    void SetBarBeatTick(int32_t Bar, int32_t Beat, int32_t Tick);
    // SetPosition to GetSongEnd.
    void GotoEnd();
    // SetPosition and SetTime without Update.
    void MoveToPosition(int32_t Ticks);
    void MoveToTime(int32_t Ms);

    // Tick of the song's last channel message (trailing meta and SysEx events do not
    // count; a track without any channel message counts with its first event); 0
    // without a song or tracks.
    int32_t GetSongEnd() const;

    // The exact song time of tick Ticks, ns from the song start, on the same tempo
    // map that gives Time (its exact anchors at each tempo change), with the
    // fraction of a millisecond kept: Time truncates it. Valid for the ticks the
    // last move passed (it knows the tempo in force when the move began and up to 64
    // tempo changes the move applied; earlier ticks are timed by the oldest of them).
    int64_t SongNsAt(int32_t Ticks) const;

    // --- the two overridable steps, in this order
    // Runs last in every move; nothing here.
    virtual void Update();
    // Back to the song start: every field but MidiData and ChannelMuted to its
    // starting value (PPQN from the song), then CalcBarLength.
    virtual void Reset();

    // --- channel mutes (any thread; the iterator reads them while playing)
    // Copies the 16 flags, index = MIDI channel.
    void SetChannelMuted(const std::array<bool, 16>& Flags);
    // Whether Channel (0..15; other values: false) is muted.
    bool ChannelMuted(int Channel) const;

    // Copies the song reference and the whole position (Position through TempoIndex)
    // from Source and clears every channel mute. Update is not run.
    virtual void Assign(const TMidiPosition& Source);

    // --- the position (read on the thread that moves it)
    int32_t Position() const { return FPosition; }          // ticks from the song start
    int32_t Time() const { return FTime; }                  // ms from the song start
    int32_t PPQN() const { return FPPQN; }                  // ticks per quarter note in use
    int32_t Tempo() const { return FTempo; }                // us per quarter note in force
    int32_t TempoTick() const { return FTempoTick; }        // tick of the last tempo event applied
    int32_t TempoTime() const;                              // Time at TempoTick, ms
    int64_t TempoTimeNs() const { return FTempoTimeNs; }    // exact song time at TempoTick
    int32_t Denominator() const { return FDenominator; }    // power of two: 2 quarter, 3 eighth
    int32_t Numerator() const { return FNumerator; }        // beats per bar
    int32_t SignatureTick() const { return FSignatureTick; } // tick of the last signature applied
    int32_t SignatureBar() const { return FSignatureBar; }  // bar that begins at SignatureTick
    int32_t TicksPerBar() const { return FTicksPerBar; }
    int32_t TicksPerBeat() const { return FTicksPerBeat; }
    int32_t Bar() const { return FBar; }                    // from 0
    int32_t Beat() const { return FBeat; }                  // within the bar, from 0
    int32_t Tick() const { return FTick; }                  // within the beat, from 0
    int32_t TempoIndex() const { return FTempoIndex; }      // next first-track event to examine

    // --- recognising tempo-map events (meta events only; no other check)
    // Tempo meta event (FF 51, at least 3 data bytes): its microseconds per quarter note.
    static bool IsTempo(const TTrackEvent& Event, int32_t& UsPerQuarter);
    // Time-signature meta event (FF 58, at least 2 data bytes): numerator and power of two.
    static bool IsTimeSignature(const TTrackEvent& Event, int32_t& Numerator, int32_t& DenominatorPower);

protected:
    // TicksPerBeat and TicksPerBar from PPQN, Numerator and Denominator.
    void CalcBarLength();
    // Position, Bar, Beat and Tick from Rel ticks since SignatureTick.
    void SplitPosition(int32_t Rel);

private:
    const TMidiTrackStream* FirstTrack() const;
    // Applies the first-track events up to the target tick from TempoIndex on.
    // Retarget runs after each applied event and gives the target anew.
    template <class Retarget>
    void Scan(int32_t Target, Retarget retarget);
    // Applies Event when it is a usable tempo or signature event; true when it did.
    bool ApplyTempoMapEvent(const TTrackEvent& Event);
    // Time at Position from the tempo in force.
    int32_t TimeAtPosition() const;
    // The exact song time (ns) of Ticks from the tempo in force.
    int64_t NsAtTicks(int32_t Ticks) const;
    // The tempo map of the current move starts with the tempo in force now.
    void BeginSegments();

    // The tempo spans the current move has crossed, oldest first (SongNsAt).
    struct TTempoSegment {
        int32_t Tick;     // TempoTick
        int32_t Tempo;    // us per quarter note
        int64_t TimeNs;   // exact song time at Tick
    };
    static constexpr int MaxSegments = 64;
    std::array<TTempoSegment, MaxSegments> FSegments{};
    int FSegmentCount = 0;

    TMidiData* FMidiData = nullptr;
    int32_t FPosition = 0;
    int32_t FTime = 0;
    int32_t FPPQN = DefaultPPQN;
    int32_t FTempo = DefaultTempo;
    int32_t FTempoTick = 0;
    int64_t FTempoTimeNs = 0;
    int32_t FDenominator = 2;
    int32_t FNumerator = 4;
    int32_t FSignatureTick = 0;
    int32_t FSignatureBar = 0;
    int32_t FTicksPerBar = DefaultPPQN * 4;
    int32_t FTicksPerBeat = DefaultPPQN;
    int32_t FBar = 0;
    int32_t FBeat = 0;
    int32_t FTick = 0;
    int32_t FTempoIndex = 0;
    // Written by the mute window's thread, read by the player's timer step: relaxed
    // atomics, a pass may see the old or the new flag.
    std::array<std::atomic<bool>, 16> FChannelMuted{};
};

// TMidiIterator: the song position with the power to play. After every move, Update
// walks the tracks of its TTrackOutputs, each from its output's EventIndex, and sends
// every event the move has passed (tick strictly below the new Position) to the
// track's port, track after track. On the way it names chord events into ChordText,
// captures lyric (mode 1) or text (mode 2) events into LyricText, skips muted
// channels and transposes notes.
//
//   iterator.SetTrackOutputs(&outputs);   // rewinds the tracks, sends their programs
//   iterator.SetPosition(5000);           // chasing: each channel's settled state; no notes
//   iterator.ChaseTo(1200);               // from the song start: the state of tick 1200
//   iterator.Advance(4);                  // playing: 4 ms of song time, notes included
//
// Two modes: Advance plays (SendNotes set for its duration: every due channel message
// goes out); every other move chases: note-ons, note-offs and key pressure are passed
// over, and the program, bank, controller, pitch bend and pressure messages passed
// are settled per channel and sent once at the end of the move, only what differs
// from the device's record (TMidiOutputPort's settled chase), so the device holds the
// song's settings there. A move that rewinds (Reset: any backward move) settles from
// the song-start defaults: controllers, pitch bend and pressure first go back to
// DefaultControllers, centre and 0, so the device holds exactly the state of the new
// position, whatever was sent before.
//
// Bad input: a transposed key outside 0..127 is not sent, and neither is the
// matching note-off (or pressure) of that key, whatever the transposition by then;
// the drop is forgotten at Reset. Meta and SysEx events are never sent.
//
// Threads: moves, Advance and the texts belong to whichever thread the player lets
// move it (its timer step, or the window thread under the player's lock); read the
// texts and the position through the player while it plays. Transpose, TransposeOn,
// LyricCapture, LyricMode and the channel mutes may be written from any thread at
// any time: a pass sees the old or the new value. Advance allocates nothing: the
// texts' room is reserved by ReserveTexts on the window thread (the player does so
// at every start), and on the timer path a text longer than that room is cut to it.
class TMidiIterator : public TMidiPosition {
public:
    // At the song start, no track outputs, no capture, no transposition.
    TMidiIterator();
    ~TMidiIterator() override;

    // --- routing
    // Uses Outputs' tracks and ports (not owned), then rewinds every track
    // (ResetIndexes) and sends the tracks' first programs (SendPatches). nullptr
    // detaches: Update then only sets EndOfSong.
    void SetTrackOutputs(TTrackOutputs* Outputs);
    TTrackOutputs* TrackOutputs() const { return FTrackOutputs; }

    // --- playing
    // Moves Ms of song time forward with notes sent. Ms < 0 counts as 0. While the
    // iterator is being destroyed only sets EndOfSong. Timer path: no allocation.
    void Advance(int32_t Ms);
    // Where the player's timer step stands, so that every event it sends carries its
    // ideal moment: the step began at StartNs (the player's clock, ns) with the song
    // at SongNs (exact song time, ns), and song time runs at RatePercent (> 0) of
    // real time from there. An event at tick T then belonged at
    //   StartNs + (SongNsAt(T) - SongNs) x 100 / RatePercent,
    // the moment its port passes on to the device (TMidiOutputPort::OutputEvent).
    // EndSongNs is the exact song time the step reaches: a channel message at or
    // just past the position (whole ms and whole ticks lag behind that time by up to
    // a millisecond and a tick) whose own song time lies before it goes out in this
    // step rather than a later one, so no message leaves later than a step after its
    // moment whatever the song's ticks; one right at it waits for the next step, as
    // at the position, and meta events still wait for the position.
    struct TStepTiming {
        int64_t StartNs = 0;
        int64_t SongNs = 0;
        int64_t RatePercent = 100;
        int64_t EndSongNs = INT64_MIN;   // INT64_MIN: nothing before its position
    };
    // Advance(Ms), each event sent with its ideal moment.
    void Advance(int32_t Ms, const TStepTiming& Timing);
    // Timed events take their moments from Grid instead (ns from the clock's 0:
    // the offline render's FluidSynth placement; not owned; nullptr: the ideal
    // moments). Set before playing.
    void SetMomentGrid(const TFluidPlayerGrid* Grid) { FGrid = Grid; }
    const TFluidPlayerGrid* MomentGrid() const { return FGrid; }
    // The move to tick Ticks with the device in the settled state of that tick:
    // Reset, then SetPosition(Ticks), so the chase starts from the song-start
    // defaults whatever the position was. No notes are sent (the caller silences
    // those in flight first). Allocates nothing: the player's timer step may call it.
    void ChaseTo(int32_t Ticks);
    // After the last Update, every event of every track lies before Position (also
    // true when there are no outputs). Cleared by Reset.
    bool EndOfSong() const { return FEndOfSong; }

    // --- the settled state of one tick, settled once and replayed (the A-B loop's
    // start, so that a loop back costs the same wherever its start lies)
    struct TSnapshot {
        bool Valid = false;
        int32_t Ticks = 0;
        TMidiData* Song = nullptr;
        std::unique_ptr<TMidiPosition> Position;            // the position at Ticks
        std::vector<int32_t> EventIndexes;                   // each output's, in order
        std::vector<TPhysicalOutputPort*> Devices;           // the outputs' devices, in first use
        std::vector<TPhysicalOutputPort::TChase> Chases;     // each device's settled chase
        std::array<int, 16> Programs{};                      // the activity record's programs
        bool EndOfSong = false;
        std::string LyricText, ChordText, LastLyric;
        // What it was taken with: the chase passes muted channels over, and the texts
        // follow the lyric mode and capture.
        std::array<bool, 16> Muted{};
        uint8_t LyricMode = 0;
        bool LyricCapture = false;
    };
    // Settles the state ChaseTo(Ticks) would leave into Snapshot, sending nothing and
    // leaving the iterator where it was (position, event indexes, texts, activity).
    // Window thread, with the player's lock held; allocates. Without track outputs
    // or a song the snapshot is not valid.
    void TakeSnapshot(int32_t Ticks, TSnapshot& Snapshot);
    // ChaseTo(Snapshot.Ticks) from the snapshot: the same position, event indexes,
    // texts, activity and messages to the devices, at a cost that does not grow with
    // Ticks. False, with nothing done, when the snapshot does not fit any more (not
    // valid, another song, other outputs or devices, other mutes, lyric mode or
    // capture than it was taken with): the caller then chases. The caller silences
    // the notes in flight first. Timer path: no allocation.
    bool RestoreSnapshot(const TSnapshot& Snapshot);
    // Set only while Advance runs.
    bool SendNotes() const { return FSendNotes; }

    // --- the two steps of TMidiPosition
    // The pass over the tracks (see above).
    void Update() override;
    // TMidiPosition's Reset, then EndOfSong false, forgets dropped transposed keys,
    // and with track outputs: ResetIndexes, a chase opened from the defaults on their
    // ports, and SendPatches into it (the next Update sends it, before anything else).
    void Reset() override;

    // --- settings (any thread)
    // Semitones added to the keys of notes and key pressure outside channel 10
    // while TransposeOn; applied afresh each time an event is passed.
    int8_t Transpose() const { return FTranspose.load(std::memory_order_relaxed); }
    void SetTranspose(int8_t Value) { FTranspose.store(Value, std::memory_order_relaxed); }
    bool TransposeOn() const { return FTransposeOn.load(std::memory_order_relaxed); }
    void SetTransposeOn(bool Value) { FTransposeOn.store(Value, std::memory_order_relaxed); }
    // Capture lyric or text events at all.
    bool LyricCapture() const { return FLyricCapture.load(std::memory_order_relaxed); }
    void SetLyricCapture(bool Value) { FLyricCapture.store(Value, std::memory_order_relaxed); }
    // 1 lyric meta events (type 05), 2 text meta events (type 01), other values nothing.
    uint8_t LyricMode() const { return FLyricMode.load(std::memory_order_relaxed); }
    void SetLyricMode(uint8_t Value) { FLyricMode.store(Value, std::memory_order_relaxed); }

    // --- captured texts (the moving thread, or under the player's lock)
    // Mode 1: the latest lyric examined (one event ahead of its time); mode 2: the
    // latest due text event, line breaks kept.
    const std::string& LyricText() const { return FLyricText; }
    // The chord named by the latest chord event examined; nothing clears it.
    const std::string& ChordText() const { return FChordText; }
    // Mode 1: the latest lyric examined, its first CR and first LF removed.
    const std::string& LastLyric() const { return FLastLyric; }
    // Empties LyricText and LastLyric (the player does at every start).
    void ClearLyricTexts();
    // Makes room in LyricText and LastLyric for the longest lyric or text event of
    // the song, so that Advance never allocates. Window thread, before playing.
    void ReserveTexts();

    // --- what was sent, per channel (any thread reads, without the player's lock):
    // every message the pass hands to a port, and the programs Reset sends, are
    // recorded; Reset forgets the programs first.
    const TChannelActivity& Activity() const { return FActivity; }

private:
    // The text of a meta event (after its type byte, up to a zero byte) into Text;
    // on the timer path cut to the room Text already has.
    void StoreText(std::string& Text, const uint8_t* Bytes, std::size_t Length);
    void CopyText(std::string& Text, const std::string& From);
    // The programs SendPatches has just sent, into the activity record.
    void RecordPatches();
    // Text := From cut to the room Text already has (never allocates).
    static void CopyInPlace(std::string& Text, const std::string& From);
    // The distinct devices of the outputs' ports, in first use.
    void CollectDevices(std::vector<TPhysicalOutputPort*>& Devices) const;
    // While TakeSnapshot's chase runs: the chase stays open for it to take.
    bool FSnapshotting = false;

    bool FSendNotes = false;
    const TFluidPlayerGrid* FGrid = nullptr;
    // Set only while a timed Advance runs, with its step.
    bool FTimed = false;
    TStepTiming FTiming;
    TTrackOutputs* FTrackOutputs = nullptr;
    // A chase opened by Reset that the next Update sends.
    bool FChaseOpen = false;
    bool FEndOfSong = false;
    std::string FLyricText;
    std::string FChordText;
    std::string FLastLyric;
    std::atomic<bool> FLyricCapture{false};
    std::atomic<uint8_t> FLyricMode{0};
    std::atomic<int8_t> FTranspose{0};
    std::atomic<bool> FTransposeOn{false};
    bool FDestroying = false;
    // Note-ons not sent because their transposed key left 0..127, by [channel][key as
    // stored]: the note-offs of those keys are dropped alike. Owned by the moving thread.
    std::array<std::array<uint8_t, 128>, 16> FDroppedKeys{};
    // Written by the moving thread, read by the mute window: atomics of their own.
    TChannelActivity FActivity;
};

} // namespace vendrel
