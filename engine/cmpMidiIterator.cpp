#include "engine/cmpMidiIterator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>

#include "engine/FluidPlayerGrid.h"
#include "engine/cmpTrackOutputs.h"
#include "song/ChordName.h"
#include "song/cmpMidiData.h"
#include "song/unitMidiTrackStream.h"

namespace vendrel {

namespace {

// 32-bit wrapping arithmetic: the operation in 64 bits, the low 32 bits kept
// (a well-defined conversion since C++20), so out-of-range songs never overflow.
constexpr int32_t Wrap(int64_t value) { return static_cast<int32_t>(value); }
constexpr int32_t Add(int32_t a, int32_t b) { return Wrap(int64_t(a) + b); }
constexpr int32_t Sub(int32_t a, int32_t b) { return Wrap(int64_t(a) - b); }
constexpr int32_t Mul(int32_t a, int32_t b) { return Wrap(int64_t(a) * b); }

constexpr int64_t NsPerUs = 1000;
constexpr int64_t NsPerMs = 1000000;

// 128 bits hold any product of ticks, tempo and ns per us (about 2^66 at most).
using Wide = __int128;

// Song ns of Ticks at TempoUs per quarter note and PPQN > 0, truncated toward zero.
constexpr int64_t TicksToNs(int64_t ticks, int32_t tempoUs, int32_t ppqn)
{
    return static_cast<int64_t>(Wide(ticks) * tempoUs * NsPerUs / ppqn);
}

// Whole ticks in Ns of song time at TempoUs (> 0) per quarter note, truncated toward
// zero, wrapped to 32 bits.
constexpr int32_t NsToTicks(int64_t ns, int32_t tempoUs, int32_t ppqn)
{
    return static_cast<int32_t>(static_cast<int64_t>(Wide(ns) * ppqn / (Wide(tempoUs) * NsPerUs)));
}

// Whole ms of an exact song time, wrapped to 32 bits.
constexpr int32_t WholeMs(int64_t ns) { return Wrap(ns / NsPerMs); }

// Ticks per beat for a denominator power; 0 when the beat is shorter than a tick.
int32_t BeatLength(int32_t ppqn, int32_t denominator)
{
    const uint32_t ticks = static_cast<uint32_t>(ppqn);
    if (denominator > 2) {
        // A shift by the register width or more would be undefined; nothing is left of PPQN.
        const int64_t shift = int64_t(denominator) - 2;
        return shift >= 32 ? 0 : static_cast<int32_t>(ticks >> shift);
    }
    if (denominator < 2) {
        const int64_t shift = 2 - int64_t(denominator);
        return shift >= 32 ? 0 : static_cast<int32_t>(ticks << shift);
    }
    return ppqn;
}

// The meta data byte after the type, k from 0; the caller has checked the length.
uint8_t MetaByte(const TTrackEvent& event, int k)
{
    return event.Data.ExtData[1 + k];
}

bool IsMeta(const TTrackEvent& event, uint8_t type, int dataBytes)
{
    const uint8_t* block = event.Data.ExtData;
    return event.Data.Status == StatusMeta && block != nullptr && event.DataLength >= 1 + dataBytes
        && block[0] == type;
}

} // namespace

TMidiPosition::TMidiPosition()
{
    TMidiPosition::Reset();
}

void TMidiPosition::SetMidiData(TMidiData* song)
{
    if (song == FMidiData)
        return;
    FMidiData = song;
    const int32_t remembered = FPosition;
    Reset();
    SetPosition(remembered);
}

void TMidiPosition::Update() {}

void TMidiPosition::Reset()
{
    FPosition = 0;
    FTime = 0;
    FPPQN = FMidiData != nullptr ? FMidiData->PPQN() : DefaultPPQN;
    // A division of 0 leaves no tick length at all; time such a song at the default.
    if (FPPQN <= 0)
        FPPQN = DefaultPPQN;
    FTempo = DefaultTempo;
    FTempoTick = 0;
    FTempoTimeNs = 0;
    FDenominator = 2;
    FNumerator = 4;
    FSignatureTick = 0;
    FSignatureBar = 0;
    FBar = 0;
    FBeat = 0;
    FTick = 0;
    FTempoIndex = 0;
    CalcBarLength();
    BeginSegments();
}

void TMidiPosition::BeginSegments()
{
    FSegments[0] = {FTempoTick, FTempo, FTempoTimeNs};
    FSegmentCount = 1;
}

int64_t TMidiPosition::SongNsAt(int32_t ticks) const
{
    int k = FSegmentCount - 1;
    while (k > 0 && FSegments[std::size_t(k)].Tick > ticks)
        --k;
    const TTempoSegment& s = FSegments[std::size_t(std::max(k, 0))];
    return s.TimeNs + TicksToNs(int64_t(ticks) - s.Tick, s.Tempo, FPPQN);
}

int64_t TMidiPosition::NsAtTicks(int32_t ticks) const
{
    return FTempoTimeNs + TicksToNs(int64_t(ticks) - FTempoTick, FTempo, FPPQN);
}

int32_t TMidiPosition::TempoTime() const
{
    return WholeMs(FTempoTimeNs);
}

void TMidiPosition::CalcBarLength()
{
    FTicksPerBeat = BeatLength(FPPQN, FDenominator);
    FTicksPerBar = Mul(FTicksPerBeat, FNumerator);
}

void TMidiPosition::SplitPosition(int32_t rel)
{
    FPosition = Add(FSignatureTick, rel);
    const int32_t beats = rel / FTicksPerBeat;
    FTick = rel % FTicksPerBeat;
    FBar = Add(beats / FNumerator, FSignatureBar);
    FBeat = beats % FNumerator;
}

bool TMidiPosition::IsTempo(const TTrackEvent& event, int32_t& usPerQuarter)
{
    if (!IsMeta(event, MetaTempo, 3))
        return false;
    usPerQuarter = MetaByte(event, 0) * 65536 + MetaByte(event, 1) * 256 + MetaByte(event, 2);
    return true;
}

bool TMidiPosition::IsTimeSignature(const TTrackEvent& event, int32_t& numerator, int32_t& denominatorPower)
{
    if (!IsMeta(event, MetaTimeSignature, 2))
        return false;
    numerator = MetaByte(event, 0);
    denominatorPower = MetaByte(event, 1);
    return true;
}

const TMidiTrackStream* TMidiPosition::FirstTrack() const
{
    return FMidiData != nullptr ? FMidiData->GetTrack(0) : nullptr;
}

bool TMidiPosition::ApplyTempoMapEvent(const TTrackEvent& event)
{
    const int32_t time = event.Time;
    int32_t tempo;
    if (IsTempo(event, tempo)) {
        if (tempo < 1000)   // faster than a quarter note per ms: no usable tempo
            return false;
        FTempoTimeNs = NsAtTicks(time);
        FTempoTick = time;
        FTempo = tempo;
        if (FSegmentCount == MaxSegments) {   // a rare move across very many changes: forget the oldest
            std::copy(FSegments.begin() + 1, FSegments.end(), FSegments.begin());
            --FSegmentCount;
        }
        FSegments[std::size_t(FSegmentCount++)] = {FTempoTick, FTempo, FTempoTimeNs};
        return true;
    }
    int32_t numerator, denominator;
    if (IsTimeSignature(event, numerator, denominator)) {
        if (numerator <= 0 || BeatLength(FPPQN, denominator) <= 0)
            return false;   // a bar or beat of no ticks cannot be counted
        // A change in the middle of a bar closes that bar; the new signature starts a
        // new bar at the event.
        const int32_t d = Sub(time, FSignatureTick);
        int32_t bars = d / FTicksPerBar;
        if (d % FTicksPerBar > 0)
            bars = Add(bars, 1);
        FSignatureTick = time;
        FSignatureBar = Add(FSignatureBar, bars);
        FNumerator = numerator;
        FDenominator = denominator;
        CalcBarLength();
        return true;
    }
    return false;
}

template <class Retarget>
void TMidiPosition::Scan(int32_t target, Retarget retarget)
{
    const TMidiTrackStream* track = FirstTrack();
    if (track == nullptr)
        return;
    const int32_t count = track->EventCount;
    while (FTempoIndex < count) {
        const TTrackEvent* event = track->GetEvent(FTempoIndex);
        if (event->Time > target)
            break;
        ++FTempoIndex;
        if (event->Data.Status == StatusMeta && ApplyTempoMapEvent(*event))
            target = retarget();
    }
}

int32_t TMidiPosition::TimeAtPosition() const
{
    return WholeMs(NsAtTicks(FPosition));
}

void TMidiPosition::MoveToPosition(int32_t ticks)
{
    if (ticks < FPosition)
        Reset();
    BeginSegments();
    if (Sub(ticks, FSignatureTick) < 0)
        return;   // only a negative target gets here, and Reset has put us at the start
    // Signature events move SignatureTick, never the target.
    Scan(ticks, [ticks] { return ticks; });
    SplitPosition(Sub(ticks, FSignatureTick));
    FTime = TimeAtPosition();
}

void TMidiPosition::MoveToTime(int32_t ms)
{
    if (ms < FTime)
        Reset();
    BeginSegments();
    FTime = ms;
    // Ticks since the last tempo change.
    // The last tick whose exact time is at or before the whole ms asked for.
    auto sinceTempo = [this] { return NsToTicks(int64_t(FTime) * NsPerMs - FTempoTimeNs, FTempo, FPPQN); };
    int32_t t = sinceTempo();
    if (FMidiData == nullptr)
        return;
    Scan(Add(FTempoTick, t), [&] {
        t = sinceTempo();
        return Add(FTempoTick, t);
    });
    SplitPosition(Sub(Add(t, FTempoTick), FSignatureTick));
}

void TMidiPosition::SetPosition(int32_t ticks)
{
    MoveToPosition(ticks);
    Update();
}

void TMidiPosition::SetTime(int32_t ms)
{
    MoveToTime(ms);
    Update();
}

void TMidiPosition::SetBarBeatTick(int32_t bar, int32_t beat, int32_t tick)
{
    const bool earlier = bar != FBar ? bar < FBar : beat != FBeat ? beat < FBeat : tick < FTick;
    if (earlier)
        Reset();
    BeginSegments();
    auto relative = [&] {
        return Add(Add(Mul(Sub(bar, FSignatureBar), FTicksPerBar), Mul(beat, FTicksPerBeat)), tick);
    };
    int32_t rel = relative();
    if (rel < 0)
        return;
    Scan(Add(FSignatureTick, rel), [&] {
        rel = relative();
        return Add(FSignatureTick, rel);
    });
    SplitPosition(rel);
    FTime = TimeAtPosition();
    Update();
}

void TMidiPosition::GotoEnd()
{
    SetPosition(GetSongEnd());
}

int32_t TMidiPosition::GetSongEnd() const
{
    if (FMidiData == nullptr)
        return 0;
    bool any = false;
    int32_t end = 0;
    for (int32_t i = 0; i < FMidiData->TrackCount(); ++i) {
        const TMidiTrackStream* track = FMidiData->GetTrack(i);
        if (track == nullptr || track->EventCount <= 0)
            continue;
        // Back over the trailing meta and SysEx events to the last channel message.
        int32_t k = track->EventCount - 1;
        while (k > 0 && track->GetEvent(k)->Data.Status >= 0xF0)
            --k;
        const int32_t time = track->GetEvent(k)->Time;
        if (!any || time > end)
            end = time;
        any = true;
    }
    return end;
}

void TMidiPosition::SetChannelMuted(const std::array<bool, 16>& flags)
{
    for (size_t ch = 0; ch < flags.size(); ++ch)
        FChannelMuted[ch].store(flags[ch], std::memory_order_relaxed);
}

bool TMidiPosition::ChannelMuted(int channel) const
{
    if (channel < 0 || channel >= 16)
        return false;
    return FChannelMuted[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
}

void TMidiPosition::Assign(const TMidiPosition& source)
{
    if (&source != this) {
        FMidiData = source.FMidiData;
        FPosition = source.FPosition;
        FTime = source.FTime;
        FPPQN = source.FPPQN;
        FTempo = source.FTempo;
        FTempoTick = source.FTempoTick;
        FTempoTimeNs = source.FTempoTimeNs;
        FDenominator = source.FDenominator;
        FNumerator = source.FNumerator;
        FSignatureTick = source.FSignatureTick;
        FSignatureBar = source.FSignatureBar;
        FTicksPerBar = source.FTicksPerBar;
        FTicksPerBeat = source.FTicksPerBeat;
        FBar = source.FBar;
        FBeat = source.FBeat;
        FTick = source.FTick;
        FTempoIndex = source.FTempoIndex;
        BeginSegments();
    }
    for (auto& muted : FChannelMuted)
        muted.store(false, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- TMidiIterator

namespace {

// The meta type of a meta event that has one, else -1.
int MetaType(const TTrackEvent& event)
{
    if (event.Data.Status != StatusMeta || event.Data.ExtData == nullptr || event.DataLength < 1)
        return -1;
    return event.Data.ExtData[0];
}

// The meta data after the type byte, up to its first zero byte.
std::size_t MetaTextLength(const TTrackEvent& event)
{
    const uint8_t* text = event.Data.ExtData + 1;
    const std::size_t length = event.DataLength - 1u;
    const void* zero = std::memchr(text, 0, length);
    return zero != nullptr ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - text) : length;
}

void EraseFirst(std::string& text, char c)
{
    const std::size_t at = text.find(c);
    if (at != std::string::npos)
        text.erase(at, 1);
}

} // namespace

TMidiIterator::TMidiIterator()
{
    TMidiIterator::Reset();
}

TMidiIterator::~TMidiIterator()
{
    FDestroying = true;
}

void TMidiIterator::SetTrackOutputs(TTrackOutputs* outputs)
{
    if (FTrackOutputs != nullptr && FChaseOpen)
        FTrackOutputs->EndChase();
    FChaseOpen = false;
    FTrackOutputs = outputs;
    if (outputs != nullptr) {
        outputs->ResetIndexes();
        outputs->SendPatches();
        RecordPatches();
    }
}

void TMidiIterator::Reset()
{
    TMidiPosition::Reset();
    FEndOfSong = false;
    FDroppedKeys = {};
    FActivity.ForgetPrograms();
    if (FTrackOutputs != nullptr) {
        FTrackOutputs->ResetIndexes();
        FTrackOutputs->BeginChase(true);
        FChaseOpen = true;
        FTrackOutputs->SendPatches();
        RecordPatches();
    }
}

void TMidiIterator::RecordPatches()
{
    for (int32_t o = 0; o < FTrackOutputs->Count(); ++o) {
        const TMidiTrackStream* track = FTrackOutputs->Items(o)->Track;
        if (track != nullptr)
            FActivity.RecordProgram(track->Channel, track->Patch);
    }
}

void TMidiIterator::ChaseTo(int32_t ticks)
{
    Reset();
    SetPosition(ticks);
}

void TMidiIterator::Advance(int32_t ms)
{
    if (FDestroying) {
        FEndOfSong = true;
        return;
    }
    // Song time only moves forward here: a backward move would rewind and replay
    // from the song start with notes.
    const int64_t target = int64_t(Time()) + std::max<int32_t>(ms, 0);
    FSendNotes = true;
    SetTime(static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)));
    FSendNotes = false;
}

void TMidiIterator::Advance(int32_t ms, const TStepTiming& timing)
{
    FTiming = timing;
    FTimed = timing.RatePercent > 0;
    Advance(ms);
    FTimed = false;
}

void TMidiIterator::ClearLyricTexts()
{
    FLyricText.clear();
    FLastLyric.clear();
}

void TMidiIterator::ReserveTexts()
{
    std::size_t longest = 0;
    TMidiData* song = MidiData();
    if (song != nullptr) {
        for (int32_t t = 0; t < song->TrackCount(); ++t) {
            const TMidiTrackStream* track = song->GetTrack(t);
            for (int32_t i = 0; track != nullptr && i < track->EventCount; ++i) {
                const TTrackEvent* e = track->GetEvent(i);
                const int type = MetaType(*e);
                if (type == MetaText || type == MetaLyric)
                    longest = std::max(longest, MetaTextLength(*e));
            }
        }
    }
    FLyricText.reserve(longest);
    FLastLyric.reserve(longest);
}

void TMidiIterator::StoreText(std::string& text, const uint8_t* bytes, std::size_t length)
{
    if (FSendNotes)
        length = std::min(length, text.capacity());
    text.assign(reinterpret_cast<const char*>(bytes), length);
}

void TMidiIterator::CopyText(std::string& text, const std::string& from)
{
    StoreText(text, reinterpret_cast<const uint8_t*>(from.data()), from.size());
}

void TMidiIterator::Update()
{
    FEndOfSong = true;
    if (FTrackOutputs == nullptr)
        return;
    // The settings the window may change meanwhile, once per pass.
    const uint8_t lyricMode = LyricMode();
    const bool capture = LyricCapture();
    const bool transposeOn = TransposeOn();
    const int transpose = Transpose();
    const int32_t position = Position();
    const bool chasing = !FSendNotes;
    // The ticks beyond the position SongNsAt still times right: up to the next
    // first-track event not yet applied (a tempo change there moves only later ticks).
    const bool early = FTimed && !chasing && FTiming.EndSongNs != INT64_MIN;
    int32_t earlyLimit = INT32_MAX;
    if (early) {
        const TMidiTrackStream* first = MidiData() != nullptr ? MidiData()->GetTrack(0) : nullptr;
        if (first != nullptr && TempoIndex() < first->EventCount)
            earlyLimit = first->GetEvent(TempoIndex())->Time;
    }
    if (chasing)
        FTrackOutputs->BeginChase(false);   // joins the one Reset opened
    else if (FChaseOpen)
        FTrackOutputs->EndChase();          // the rewind's settings go before the notes
    FChaseOpen = false;

    for (int32_t o = 0; o < FTrackOutputs->Count(); ++o) {
        TTrackOutput* output = FTrackOutputs->Items(o);
        const TMidiTrackStream* track = output->Track;
        if (track == nullptr)
            continue;
        TMidiOutputPort* port = output->OutputPort.get();
        const int32_t count = track->EventCount;
        int32_t j = output->EventIndex;
        while (j < count) {
            const TTrackEvent& e = *track->GetEvent(j);
            const int32_t time = e.Time;
            const uint8_t status = e.Data.Status;

            // Chords and (mode 1) lyrics are looked at before the due test, so each
            // shows from the moment the event before it in its track is due.
            const int meta = MetaType(e);
            if (meta == MetaChord) {
                const std::string name = ChordName(std::span<const uint8_t>(e.Data.ExtData + 1, e.DataLength - 1u),
                                                   TChordTypeTest::Iterator);
                if (!name.empty())
                    CopyText(FChordText, name);   // a chord name never needs the heap
            }
            if (lyricMode == 1 && capture && meta == MetaLyric && e.DataLength > 2) {
                StoreText(FLastLyric, e.Data.ExtData + 1, MetaTextLength(e));
                EraseFirst(FLastLyric, '\r');
                EraseFirst(FLastLyric, '\n');
            }
            if (lyricMode == 2 && capture && time < position && meta == MetaText)
                StoreText(FLyricText, e.Data.ExtData + 1, MetaTextLength(e));

            // Due when strictly before the position; a channel message beyond it
            // when the step has passed its exact time (see TStepTiming).
            if (time >= position && !(early && status < 0xF0 && time <= earlyLimit && SongNsAt(time) < FTiming.EndSongNs)) {
                if (lyricMode == 1)
                    CopyText(FLyricText, FLastLyric);
                break;
            }
            ++j;

            if (status >= 0xF0)
                continue;
            const uint8_t kind = status & 0xF0;
            const bool isNote = kind == KindNoteOff || kind == KindNoteOn;
            const uint8_t channel = status & 0x0F;
            const uint8_t key = e.Data.Data1;
            const uint8_t data2 = e.Data.Data2;
            const bool noteOff = kind == KindNoteOff || (kind == KindNoteOn && data2 == 0);
            // The note-off of a note-on that was dropped for its transposed key is
            // dropped too, whether it would be sent, muted or passed over.
            bool endsDropped = false;
            if (noteOff && key < 128 && FDroppedKeys[channel][key] > 0) {
                --FDroppedKeys[channel][key];
                endsDropped = true;
            }
            if (chasing && (isNote || kind == KindKeyPressure))
                continue;

            // A muted channel still passes whatever sets something to 0: note-offs
            // of release 0, note-ons of velocity 0, controllers to 0, programs, pressure.
            bool send = (!ChannelMuted(channel) || data2 == 0) && !endsDropped;
            TEventData message = e.Data;
            if (send && transposeOn && channel != PercussionChannel && (isNote || kind == KindKeyPressure)
                && key < 128) {
                const int moved = key + transpose;
                if (moved < 0 || moved > 127) {
                    // Never a data byte of 128 or more: the note stays silent.
                    if (kind == KindNoteOn && !noteOff && FDroppedKeys[channel][key] < UINT8_MAX)
                        ++FDroppedKeys[channel][key];
                    send = false;
                } else {
                    message.Data1 = static_cast<uint8_t>(moved);
                }
            }
            if (send && port != nullptr) {
                if (chasing)
                    port->ChaseEvent(message);
                else if (FTimed && FGrid != nullptr)
                    port->OutputEvent(message, FGrid->MomentNsOfTick(time));
                else if (FTimed)
                    port->OutputEvent(message, FTiming.StartNs + (SongNsAt(time) - FTiming.SongNs) * 100 /
                                                                     FTiming.RatePercent);
                else
                    port->OutputEvent(message);
                FActivity.Record(message);
            }
            if (lyricMode == 1)
                CopyText(FLyricText, FLastLyric);
        }
        output->EventIndex = j;
        if (j < count)
            FEndOfSong = false;
    }
    if (chasing && !FSnapshotting)
        FTrackOutputs->EndChase();
}

// ---------------------------------------------------------------- snapshots

void TMidiIterator::CopyInPlace(std::string& text, const std::string& from)
{
    text.assign(from, 0, std::min(from.size(), text.capacity()));
}

void TMidiIterator::CollectDevices(std::vector<TPhysicalOutputPort*>& devices) const
{
    devices.clear();
    for (int32_t o = 0; o < FTrackOutputs->Count(); ++o) {
        const TMidiOutputPort* port = FTrackOutputs->Items(o)->OutputPort.get();
        TPhysicalOutputPort* device = port != nullptr ? port->Device() : nullptr;
        if (device != nullptr && std::find(devices.begin(), devices.end(), device) == devices.end())
            devices.push_back(device);
    }
}

void TMidiIterator::TakeSnapshot(int32_t ticks, TSnapshot& snapshot)
{
    snapshot.Valid = false;
    if (FTrackOutputs == nullptr || MidiData() == nullptr)
        return;
    ticks = std::max(ticks, 0);   // a move to a negative tick would rewind again
    const int32_t count = FTrackOutputs->Count();

    // What stays: the iterator goes back here afterwards.
    TMidiPosition here;
    here.Assign(*this);
    std::array<bool, 16> muted{};
    for (int ch = 0; ch < 16; ++ch)
        muted[std::size_t(ch)] = ChannelMuted(ch);
    std::vector<int32_t> indexes(static_cast<std::size_t>(count));
    for (int32_t o = 0; o < count; ++o)
        indexes[std::size_t(o)] = FTrackOutputs->Items(o)->EventIndex;
    const std::string lyric = FLyricText, chord = FChordText, last = FLastLyric;
    const auto dropped = FDroppedKeys;
    const bool ended = FEndOfSong;
    std::array<int, 16> programs{};
    for (int ch = 0; ch < 16; ++ch)
        programs[std::size_t(ch)] = FActivity.Program(ch);

    // ChaseTo's work with the devices' chases kept open and taken, not sent.
    CollectDevices(snapshot.Devices);
    TMidiPosition::Reset();
    FEndOfSong = false;
    FDroppedKeys = {};
    FActivity.ForgetPrograms();
    FTrackOutputs->ResetIndexes();
    for (TPhysicalOutputPort* device : snapshot.Devices)
        device->BeginSnapshot();
    FTrackOutputs->SendPatches();
    RecordPatches();
    FChaseOpen = true;
    FSnapshotting = true;
    SetPosition(ticks);
    FSnapshotting = false;
    FChaseOpen = false;
    snapshot.Chases.resize(snapshot.Devices.size());
    for (std::size_t d = 0; d < snapshot.Devices.size(); ++d)
        snapshot.Devices[d]->TakeSnapshot(snapshot.Chases[d]);

    if (!snapshot.Position)
        snapshot.Position = std::make_unique<TMidiPosition>();
    snapshot.Position->Assign(*this);
    snapshot.EventIndexes.resize(std::size_t(count));
    for (int32_t o = 0; o < count; ++o)
        snapshot.EventIndexes[std::size_t(o)] = FTrackOutputs->Items(o)->EventIndex;
    for (int ch = 0; ch < 16; ++ch)
        snapshot.Programs[std::size_t(ch)] = FActivity.Program(ch);
    snapshot.EndOfSong = FEndOfSong;
    snapshot.LyricText = FLyricText;
    snapshot.ChordText = FChordText;
    snapshot.LastLyric = FLastLyric;
    snapshot.Muted = muted;
    snapshot.LyricMode = LyricMode();
    snapshot.LyricCapture = LyricCapture();
    snapshot.Ticks = ticks;
    snapshot.Song = MidiData();
    snapshot.Valid = true;

    // Back where it was.
    TMidiPosition::Assign(here);
    SetChannelMuted(muted);
    for (int32_t o = 0; o < count; ++o)
        FTrackOutputs->Items(o)->EventIndex = indexes[std::size_t(o)];
    FLyricText = lyric;
    FChordText = chord;
    FLastLyric = last;
    FDroppedKeys = dropped;
    FEndOfSong = ended;
    FActivity.ForgetPrograms();
    for (int ch = 0; ch < 16; ++ch)
        FActivity.RecordProgram(ch, programs[std::size_t(ch)]);
}

bool TMidiIterator::RestoreSnapshot(const TSnapshot& snapshot)
{
    if (!snapshot.Valid || FTrackOutputs == nullptr || snapshot.Song != MidiData() || !snapshot.Position)
        return false;
    const int32_t count = FTrackOutputs->Count();
    if (std::size_t(count) != snapshot.EventIndexes.size() || LyricMode() != snapshot.LyricMode ||
        LyricCapture() != snapshot.LyricCapture)
        return false;
    for (int ch = 0; ch < 16; ++ch) {
        if (ChannelMuted(ch) != snapshot.Muted[std::size_t(ch)])
            return false;
    }
    // The same devices in the same order (without allocating).
    std::size_t seen = 0;
    for (int32_t o = 0; o < count; ++o) {
        const TMidiOutputPort* port = FTrackOutputs->Items(o)->OutputPort.get();
        TPhysicalOutputPort* device = port != nullptr ? port->Device() : nullptr;
        if (device == nullptr)
            continue;
        const auto known = snapshot.Devices.begin() + std::ptrdiff_t(seen);
        if (std::find(snapshot.Devices.begin(), known, device) != known)
            continue;
        if (seen == snapshot.Devices.size() || snapshot.Devices[seen] != device)
            return false;
        ++seen;
    }
    if (seen != snapshot.Devices.size())
        return false;

    TMidiPosition::Assign(*snapshot.Position);
    SetChannelMuted(snapshot.Muted);   // Assign cleared them
    FEndOfSong = snapshot.EndOfSong;
    FDroppedKeys = {};
    FChaseOpen = false;
    for (int32_t o = 0; o < count; ++o)
        FTrackOutputs->Items(o)->EventIndex = snapshot.EventIndexes[std::size_t(o)];
    FActivity.ForgetPrograms();
    for (int ch = 0; ch < 16; ++ch)
        FActivity.RecordProgram(ch, snapshot.Programs[std::size_t(ch)]);
    CopyInPlace(FLyricText, snapshot.LyricText);
    CopyInPlace(FChordText, snapshot.ChordText);
    CopyInPlace(FLastLyric, snapshot.LastLyric);
    for (std::size_t d = 0; d < snapshot.Devices.size(); ++d)
        snapshot.Devices[d]->ReplaySnapshot(snapshot.Chases[d]);
    return true;
}

} // namespace vendrel
