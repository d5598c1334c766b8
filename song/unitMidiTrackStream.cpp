#include "song/unitMidiTrackStream.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vendrel {

static_assert(std::endian::native == std::endian::little,
              "records and short messages are laid out for a little-endian machine");

namespace {

// What the counting pass learns about a chunk.
struct TrackSummary {
    int64_t Count = 0;
    uint32_t LastTime = 0;
    bool SawEndOfTrack = false;
    TPatchNo Patch = 0;
    TChannel Channel = 0;
    uint16_t NoteChannels = 0;
};

// The largest data blocks a 16-bit DataLength can describe: a SysEx packet of
// 65535 bytes, a meta event of 65534 data bytes (DataLength counts the type byte).
constexpr uint32_t MaxSysExLength = 0xFFFF;
constexpr uint32_t MaxMetaLength = 0xFFFE;

// Record times are 31-bit: an event at this tick or later cannot be held.
constexpr uint32_t TimeLimit = 0x80000000u;

[[noreturn]] void Fail(const vendrel::MessageText& message)
{
    throw EMidiTrackStream(message);
}

// A format error found Offset bytes into a chunk's data; the load names the place.
struct ParseFailure {
    const vendrel::MessageText* Message;
    std::ptrdiff_t Offset;
};

[[noreturn, gnu::noinline]] void FailAt(const vendrel::MessageText& message, std::ptrdiff_t offset)
{
    throw ParseFailure{&message, offset};
}

// "byte N": where in the stream reading stopped.
vendrel::Phrase BytePlace(int64_t position)
{
    return {&vendrel::Msg::PlaceByte, {std::to_string(position)}};
}

uint8_t* CopyBlock(const uint8_t* bytes, std::size_t n)
{
    auto* block = new uint8_t[n];
    std::memcpy(block, bytes, n);
    return block;
}

// Writes a whole channel-message record (every one of its bytes) with two
// overlapping 8-byte stores: Time, DataLength 0, Status, Data1 | Data1, Data2, 0...
inline void StoreChannelRecord(TTrackEvent* record, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    static_assert(sizeof(TTrackEvent) >= 15 && offsetof(TTrackEvent, Data) == 6);
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    const uint64_t head = uint64_t(time) | uint64_t(status) << 48 | uint64_t(data1) << 56;
    const uint64_t tail = uint64_t(data1) | uint64_t(data2) << 8;
    std::memcpy(bytes, &head, 8);
    std::memcpy(bytes + sizeof(TTrackEvent) - 8, &tail, 8);
}

// What a pass of the event parser does with the events it reads.
enum class Pass {
    Count,     // raises every format error and fills the summary
    Store,     // runs the same steps over the same bytes, writing record i for the i-th event
    Summary,   // counts as Count does and keeps the few records a summary needs
};

// The records a summary load keeps, gathered while the chunk is counted; frees
// the data blocks of what it still holds (a load that fails half-way).
struct KeptRecords {
    std::vector<TTrackEvent> Records;
    bool HasPending = false;         // the last channel message read is not kept
    TTrackEvent Pending{};
    std::size_t PendingAt = 0;       // where it belongs among Records

    KeptRecords() = default;
    KeptRecords(const KeptRecords&) = delete;
    KeptRecords& operator=(const KeptRecords&) = delete;
    ~KeptRecords()
    {
        for (TTrackEvent& record : Records)
            if (HasDataBlock(record.Data.Status))
                delete[] record.Data.ExtData;
    }
    // The last channel message goes in where it stood, so that the song's end and
    // the order of a track's events stay as the whole track has them.
    void Finish()
    {
        if (HasPending)
            Records.insert(Records.begin() + std::ptrdiff_t(PendingAt), Pending);
        HasPending = false;
    }
};

// Meta types a summary keeps: what the position's tempo map reads, what the lyric
// scan reads (texts, track names for the title, lyrics, cue points, chords), and
// the end of the track.
constexpr bool SummaryKeepsMeta(uint8_t type)
{
    return type == MetaTempo || type == MetaTimeSignature || type == MetaText || type == 0x03 /* track name */ ||
           type == MetaLyric || type == 0x07 /* cue point */ || type == MetaChord || type == MetaEndOfTrack;
}

// One pass of the event parser over a chunk's bytes (see Pass). Every read is
// checked against the end of the chunk first.
template <Pass Mode>
void ParseTrack(const uint8_t* data, std::size_t length, TTrackEvent* records, TrackSummary& summary,
                KeptRecords* kept = nullptr)
{
    constexpr bool Store = Mode == Pass::Store;
    const uint8_t* p = data;
    const uint8_t* const end = data + length;
    uint64_t time = 0;
    uint8_t runningStatus = 0;   // 0: none yet
    bool sysExContinues = false; // the last packet did not end with F7
    bool firstProgram = true;
    bool firstChannel = true;
    TTrackEvent* record = records;
    int64_t count = 0;
    // Summary: the channels whose first sounding note is kept, and the last channel
    // message when it is not kept (time; status, data 1, data 2; its place).
    [[maybe_unused]] uint16_t channelsWithNote = 0;
    [[maybe_unused]] uint16_t noteChannels = 0;
    [[maybe_unused]] bool hasPending = false;
    [[maybe_unused]] uint32_t pendingTime = 0;
    [[maybe_unused]] uint32_t pendingBytes = 0;
    [[maybe_unused]] std::size_t pendingAt = 0;

    auto readVarLen = [&]() -> uint32_t {
        uint32_t value = 0;
        uint8_t b;
        do {
            // A length of 2^32 or more lies beyond the end of any chunk.
            if (p == end || value > (0xFFFFFFFFu >> 7))
                FailAt(vendrel::Msg::TrackEnd, p - data);
            b = *p++;
            value = (value << 7) + (b & 0x7F);
        } while (b & 0x80);
        return value;
    };

    while (p < end) {
        // The delta time, most often a single byte. A delta that reaches TimeLimit,
        // even through more length bytes than the four a file should use, ends the
        // load before it can wrap around; the sum of smaller ones cannot wrap in 64
        // bits, and times only grow, so the last one is checked after the loop.
        uint8_t b = *p++;
        uint32_t delta = b & 0x7F;
        while (b & 0x80) {
            if (p == end)
                FailAt(vendrel::Msg::TrackEnd, p - data);
            b = *p++;
            delta = (delta << 7) + (b & 0x7F);
            if (delta >= TimeLimit >> 7 && (b & 0x80))
                FailAt(vendrel::Msg::TrackTooLong, p - data);
        }
        time += delta;
        if (p == end)
            FailAt(vendrel::Msg::TrackEnd, p - data);
        b = *p++;
        if (sysExContinues && b != StatusSysExContinuation)
            FailAt(vendrel::Msg::SysexError, p - data);

        if (b < 0xF0) {
            // Channel message, with a new status or the running one. Data bytes
            // are taken as they come, whatever their top bit.
            uint8_t status;
            uint8_t data1;
            if (b >= 0x80) {
                status = runningStatus = b;
                if (p == end)
                    FailAt(vendrel::Msg::TrackEnd, p - data);
                data1 = *p++;
            } else {
                if (runningStatus == 0)
                    FailAt(vendrel::Msg::RunningStatus, p - data);
                status = runningStatus;
                data1 = b;
            }
            uint8_t data2 = 0;
            if ((status & 0xE0) != 0xC0) {   // all but program change and channel pressure
                if (p == end)
                    FailAt(vendrel::Msg::TrackEnd, p - data);
                data2 = *p++;
            }
            if constexpr (Store) {
                StoreChannelRecord(record, static_cast<uint32_t>(time), status, data1, data2);
                // Note-ons and note-offs: the channels a player counts notes on
                // (here, where the record stores hide the cost).
                noteChannels |= uint16_t(((status & 0xE0) == 0x80) << (status & 0x0F));
            } else {
                if constexpr (Mode == Pass::Summary) {
                    // The first event, every program change and each channel's first
                    // sounding note; the last channel message read waits as pending
                    // (in locals: this runs for millions of notes).
                    const uint16_t bit = uint16_t(1u << (status & 0x0F));
                    const bool sounding = (status & 0xF0) == KindNoteOn && data2 > 0;
                    if (count == 0 || (status & 0xF0) == KindProgramChange ||
                        (sounding && !(channelsWithNote & bit))) [[unlikely]] {
                        if (sounding)
                            channelsWithNote |= bit;
                        TTrackEvent event;
                        StoreChannelRecord(&event, static_cast<uint32_t>(time), status, data1, data2);
                        kept->Records.push_back(event);
                        hasPending = false;
                    } else {
                        pendingTime = static_cast<uint32_t>(time);
                        pendingBytes = uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
                        pendingAt = kept->Records.size();
                        hasPending = true;
                    }
                }
                if (firstProgram && (status & 0xF0) == 0xC0) {
                    summary.Patch = data1;
                    firstProgram = false;
                }
                if (firstChannel) {
                    summary.Channel = status & 0x0F;
                    firstChannel = false;
                }
            }
        } else if (b == StatusSysEx || b == StatusSysExContinuation) {
            const uint32_t n = readVarLen();
            if (n > uint32_t(end - p))
                FailAt(vendrel::Msg::TrackEnd, p - data);
            if (n > MaxSysExLength)
                FailAt(vendrel::Msg::SysexTooLong, p - data);
            if constexpr (Store) {
                record->Time = static_cast<int32_t>(time);
                record->Data.Status = b;
                record->DataLength = static_cast<uint16_t>(n);
                record->Data.ExtData = n ? CopyBlock(p, n) : nullptr;
            } else if constexpr (Mode == Pass::Summary) {
                if (count == 0) {
                    TTrackEvent event{};
                    event.Time = static_cast<int32_t>(time);
                    event.Data.Status = b;
                    event.DataLength = static_cast<uint16_t>(n);
                    kept->Records.push_back(event);
                    kept->Records.back().Data.ExtData = n ? CopyBlock(p, n) : nullptr;
                }
            }
            p += n;
            // For n = 0 this looks at the length byte (0), so an empty packet
            // also demands an F7 packet next.
            sysExContinues = p[-1] != 0xF7;
        } else if (b == StatusMeta) {
            if (p == end)
                FailAt(vendrel::Msg::TrackEnd, p - data);
            const uint8_t type = *p++;
            const uint32_t n = readVarLen();
            if (n > uint32_t(end - p))
                FailAt(vendrel::Msg::TrackEnd, p - data);
            if (n > MaxMetaLength)
                FailAt(vendrel::Msg::MetaTooLong, p - data);
            if constexpr (Store) {
                auto* block = new uint8_t[n + 1];
                block[0] = type;
                std::memcpy(block + 1, p, n);
                record->Time = static_cast<int32_t>(time);
                record->Data.Status = b;
                record->DataLength = static_cast<uint16_t>(n + 1);
                record->Data.ExtData = block;
            } else {
                if (type == MetaEndOfTrack)
                    summary.SawEndOfTrack = true;
                if constexpr (Mode == Pass::Summary) {
                    if (count == 0 || SummaryKeepsMeta(type)) {
                        TTrackEvent event{};
                        event.Time = static_cast<int32_t>(time);
                        event.Data.Status = b;
                        event.DataLength = static_cast<uint16_t>(n + 1);
                        kept->Records.push_back(event);
                        auto* block = new uint8_t[n + 1];
                        block[0] = type;
                        std::memcpy(block + 1, p, n);
                        kept->Records.back().Data.ExtData = block;
                    }
                }
            }
            p += n;
        } else if constexpr (Store) {
            // Other system status bytes carry nothing more.
            record->Time = static_cast<int32_t>(time);
            record->Data.Status = b;
        } else if constexpr (Mode == Pass::Summary) {
            if (count == 0) {
                TTrackEvent event{};
                event.Time = static_cast<int32_t>(time);
                event.Data.Status = b;
                kept->Records.push_back(event);
            }
        }
        // None of the system events touches the running status.
        if constexpr (Store)
            ++record;
        ++count;
    }
    if constexpr (!Store) {
        if (time >= TimeLimit)
            FailAt(vendrel::Msg::TrackTooLong, p - data);
        summary.Count = count;
        summary.LastTime = static_cast<uint32_t>(time);
    } else {
        summary.NoteChannels = noteChannels;
    }
    if constexpr (Mode == Pass::Summary) {
        if (hasPending) {
            StoreChannelRecord(&kept->Pending, pendingTime, uint8_t(pendingBytes), uint8_t(pendingBytes >> 8),
                               uint8_t(pendingBytes >> 16));
            kept->PendingAt = pendingAt;
            kept->HasPending = true;
        }
    }
}

bool IsEndOfTrack(const TTrackEvent& record)
{
    return record.Data.Status == StatusMeta && record.DataLength >= 1 && record.Data.ExtData &&
           record.Data.ExtData[0] == MetaEndOfTrack;
}

} // namespace

TMidiTrackStream::TMidiTrackStream(int32_t capacity)
    : TVirtualMemoryStream(int64_t(std::max(capacity, 0)) * RecordSize, 0)
{
}

TMidiTrackStream::~TMidiTrackStream()
{
    FreeRecords();
}

void TMidiTrackStream::FreeRecords()
{
    // Only records inside the committed size can hold a block; bytes never written
    // are zero, so a half-stored load frees exactly what it allocated.
    const int32_t stored = static_cast<int32_t>(std::min<int64_t>(EventCount, Size() / RecordSize));
    for (int32_t i = 0; i < stored; ++i) {
        TTrackEvent* record = Record(i);
        if (HasDataBlock(record->Data.Status)) {
            delete[] record->Data.ExtData;
            record->Data.ExtData = nullptr;
        }
    }
    EventCount = 0;
}

TTrackEvent* TMidiTrackStream::Record(int32_t index) const
{
    return reinterpret_cast<TTrackEvent*>(Memory() + int64_t(index) * RecordSize);
}

void TMidiTrackStream::LoadFromStream(TStream& stream, TTrackLoad kind)
{
    // Every error leaves with the byte where reading stopped: the start of the piece
    // that could not be read, or the byte the event parser stood at.
    const int64_t chunkStart = stream.Position();
    int64_t readAt = chunkStart;
    try {
        LoadChunk(stream, readAt, kind);
    } catch (const ParseFailure& failure) {
        EMidiTrackStream error(*failure.Message);
        error.SetPlace(BytePlace(readAt + failure.Offset));
        throw error;
    } catch (Exception& error) {
        if (error.Place().empty())
            error.SetPlace(BytePlace(readAt));
        throw;
    }
}

void TMidiTrackStream::LoadChunk(TStream& stream, int64_t& readAt, TTrackLoad kind)
{
    FreeRecords();
    SetSize(0);
    NoteChannels = 0;

    char id[4];
    if (stream.Read(id, 4) != 4 || std::memcmp(id, "MTrk", 4) != 0)
        Fail(vendrel::Msg::TrackStartId);
    readAt += 4;
    uint32_t field;
    stream.ReadBuffer(&field, 4);
    const uint32_t length = SwapLong(field);
    if (length >= 0x80000000u)
        Fail(vendrel::Msg::TrackLength);
    readAt += 4;
    // A length beyond the end of the stream can never be copied: fail as the copy
    // would, without first allocating what the file claims.
    const int64_t size = stream.Size();
    if (size >= 0 && int64_t(length) > size - stream.Position())
        throw EReadError();

    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
    stream.ReadBuffer(bytes.get(), static_cast<int32_t>(length));

    TrackSummary summary;
    if (kind == TTrackLoad::Summary) {
        KeptRecords kept;
        ParseTrack<Pass::Summary>(bytes.get(), length, nullptr, summary, &kept);
        kept.Finish();
        Patch = summary.Patch;
        Channel = summary.Channel;
        const int64_t keptCount = int64_t(kept.Records.size());
        const int64_t records = keptCount + (summary.SawEndOfTrack ? 0 : 1);
        if (records * RecordSize > Capacity())
            SetCapacity(records * RecordSize);
        SetSize(keptCount * RecordSize);
        if (keptCount > 0)
            std::memcpy(Record(0), kept.Records.data(), std::size_t(keptCount) * RecordSize);
        kept.Records.clear();   // the store owns their blocks now
        EventCount = static_cast<int32_t>(keptCount);
        FinishLoad(summary.SawEndOfTrack, summary.LastTime, summary.Count);
        return;
    }

    ParseTrack<Pass::Count>(bytes.get(), length, nullptr, summary);
    Patch = summary.Patch;
    Channel = summary.Channel;

    // Every event takes at least two bytes of a chunk shorter than 2^31, so the
    // count fits EventCount, with room for the end-of-track event.
    const int64_t records = summary.Count + (summary.SawEndOfTrack ? 0 : 1);
    if (records * RecordSize > Capacity())
        SetCapacity(records * RecordSize);
    SetSize(summary.Count * RecordSize);
    EventCount = static_cast<int32_t>(summary.Count);
    ParseTrack<Pass::Store>(bytes.get(), length, Record(0), summary);
    NoteChannels = summary.NoteChannels;
    FinishLoad(summary.SawEndOfTrack, summary.LastTime, summary.Count);
}

void TMidiTrackStream::FinishLoad(bool sawEndOfTrack, uint32_t lastTime, int64_t fileEvents)
{
    if (!sawEndOfTrack && EventCount < fileEvents) {
        // A summary may hold nothing at the chunk's last tick: the end goes after
        // every record (the room for it is there).
        std::unique_ptr<uint8_t[]> block(new uint8_t[1]{MetaEndOfTrack});
        SetSize(int64_t(EventCount + 1) * RecordSize);
        TTrackEvent* record = Record(EventCount);
        std::memset(record, 0, RecordSize);
        record->Time = static_cast<int32_t>(lastTime);
        record->Data.Status = StatusMeta;
        record->DataLength = 1;
        record->Data.ExtData = block.release();
        ++EventCount;
    } else if (!sawEndOfTrack) {
        AddMetaEvent(static_cast<int32_t>(lastTime), MetaEndOfTrack, 0, nullptr);
    }
    FileEventCount = static_cast<int32_t>(fileEvents + (sawEndOfTrack ? 0 : 1));
    SetPosition(int64_t(EventCount) * RecordSize);
}

const TTrackEvent* TMidiTrackStream::GetEvent(int32_t index) const
{
    if (index < 0 || index >= EventCount)
        return nullptr;
    return Record(index);
}

int32_t TMidiTrackStream::FindEvent(int32_t time, uint8_t mode) const
{
    const int32_t count = EventCount;
    int32_t low = 0;
    int32_t high = count - 1;
    int32_t mid = 0;
    while (high >= low) {
        mid = low + (high - low) / 2;
        const int32_t t = Record(mid)->Time;
        if (time > t)
            low = mid + 1;
        else if (time == t)
            break;
        else
            high = mid - 1;
    }
    while (mid < count && Record(mid)->Time < time)
        ++mid;
    if (mid >= count)
        return -1;
    if (Record(mid)->Time != time)
        return mid;
    if (mode == 0) {
        while (mid > 0 && Record(mid - 1)->Time == time)
            --mid;
    } else if (mode == 1) {
        while (mid < count - 1 && Record(mid + 1)->Time == time)
            ++mid;
    }
    return mid;
}

const TTrackEvent* TMidiTrackStream::InsertEvent(int32_t time, const TEventData& data, uint16_t dataLength)
{
    if (EventCount > 0) {
        TTrackEvent* last = Record(EventCount - 1);
        if (IsEndOfTrack(*last) && last->Time < time)
            last->Time = time;
    }
    const int64_t needed = (int64_t(EventCount) + 1) * RecordSize;
    if (Size() < needed)
        SetSize(needed);

    int32_t c = 0;
    if (EventCount > 0) {
        c = FindEvent(time, 1);
        if (c == -1)
            Fail(vendrel::Msg::InsertEvent);
        if (c != EventCount - 1 && Record(c)->Time == time)
            ++c;
    }
    std::memmove(Record(c + 1), Record(c), std::size_t(EventCount - c) * RecordSize);
    TTrackEvent* record = Record(c);
    std::memset(record, 0, RecordSize);
    record->Time = time;
    record->DataLength = dataLength;
    record->Data.Status = data.Status;
    if (HasDataBlock(data.Status)) {
        record->Data.ExtData = data.ExtData;
    } else {
        // Only the two data bytes: the bytes after them stay 0, so the first four
        // bytes remain the packed short message.
        record->Data.Data1 = data.Data1;
        record->Data.Data2 = data.Data2;
        if ((data.Status & 0xE0) == 0x80)
            NoteChannels = uint16_t(NoteChannels | 1u << (data.Status & 0x0F));
    }
    ++EventCount;
    Modified = true;
    return record;
}

const TTrackEvent* TMidiTrackStream::AddMetaEvent(int32_t time, uint8_t metaType, int32_t length, const void* buffer)
{
    const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
    if (n > MaxMetaLength)
        Fail(vendrel::Msg::MetaTooLong);
    std::unique_ptr<uint8_t[]> block(new uint8_t[n + 1]);
    block[0] = metaType;
    if (n)
        std::memcpy(block.get() + 1, buffer, n);
    TEventData data{};
    data.Status = StatusMeta;
    data.ExtData = block.get();
    const TTrackEvent* record = InsertEvent(time, data, static_cast<uint16_t>(n + 1));
    block.release();  // the store owns it now
    return record;
}

} // namespace vendrel
