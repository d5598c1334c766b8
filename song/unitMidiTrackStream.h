#pragma once
// TMidiTrackStream: the events of one track in memory, one TTrackEvent record per
// event in nondecreasing Time order, in one block made for Capacity records that
// never moves while the store grows (record i at byte i * RecordSize).
//
// The song container creates one store per track chunk, loads it once and destroys
// it; a load sizes the block from the chunk's own count of events, so a track holds
// as many events as its chunk has. The playback engine reads records through
// GetEvent and EventCount and never changes them. The store owns the data block of
// every record with Status 0xF0, 0xF7 or 0xFF and frees it with delete[] when it is
// destroyed. No locks: nothing may read a store while it loads, inserts or is
// destroyed.

#include <cstdint>

#include "common/Exceptions.h"
#include "common/Streams.h"
#include "song/unitMidiGlobals.h"
#include "song/unitVirtualMemory.h"

namespace vendrel {

// "Invalid track start ID", "Error in Running Status", "Error in Sysex",
// "System error inserting event", and for broken chunks "Invalid track length",
// "Unexpected end of track", "Sysex event too long", "Meta event too long", and
// "Track too long" for events at 2^31 ticks or later (times are 31-bit).
class EMidiTrackStream : public Exception {
public:
    using Exception::Exception;
};

// What a load keeps of a track chunk.
enum class TTrackLoad {
    Whole,     // every event: a track to play
    // A summary, for reports: the first event; every tempo, time-signature, text,
    // track-name, lyric, cue-point, chord (0x7F) and end-of-track meta event; every program
    // change; each channel's first sounding note (note-on with velocity > 0); and
    // the last channel message. In file order, so the song's end, its tempo map,
    // its first programs and its lyric read as from the whole track; a few records
    // where the whole track has millions. Never for playing.
    Summary,
};

class TMidiTrackStream : public TVirtualMemoryStream {
public:
    static constexpr int32_t RecordSize = static_cast<int32_t>(sizeof(TTrackEvent));

    // An empty store with room for capacity records (negative: none).
    explicit TMidiTrackStream(int32_t capacity);
    ~TMidiTrackStream() override;

    // Reads one track chunk ("MTrk", big-endian length L, L bytes) from the stream's
    // position into the empty store and leaves the stream right after it. Adds an
    // end-of-track event when the chunk has none. The block is made anew for the
    // chunk's records when they need more than Capacity. Raises EMidiTrackStream for
    // format errors (before any record exists), EVirtualMemory when the memory for
    // the records cannot be had, EReadError when the stream ends inside the chunk.
    // Every error names the byte of the stream where reading stopped (Place "byte N").
    // Kind: every event, or only a summary's (the same format errors either way).
    void LoadFromStream(TStream& stream, TTrackLoad Kind = TTrackLoad::Whole);

    // Record index, or nullptr when index < 0 or index >= EventCount.
    const TTrackEvent* GetEvent(int32_t index) const;

    // Index by time (ticks): of the first record later than time when none has that
    // time; of the first (mode 0) or last (mode 1) record at time, any one of them
    // for other modes; -1 when every record is earlier (or the store is empty).
    int32_t FindEvent(int32_t time, uint8_t mode) const;

    // Inserts a record at time after every record of that time, but never behind
    // the final record (a final end-of-track event earlier than time moves to time).
    // Takes ownership of data.ExtData for Status 0xF0, 0xF7, 0xFF (allocated with
    // new[]). Raises "System error inserting event" when every record is earlier and
    // the last is no end-of-track event, EVirtualMemory when the store is full.
    // Sets Modified. Returns the new record.
    const TTrackEvent* InsertEvent(int32_t time, const TEventData& data, uint16_t dataLength);

    // Inserts a meta event: block "metaType, then length bytes of buffer" (buffer
    // may be nullptr when length is 0). Raises "Meta event too long" for length
    // 65535 or more, and as InsertEvent.
    const TTrackEvent* AddMetaEvent(int32_t time, uint8_t metaType, int32_t length, const void* buffer);

    int32_t EventCount = 0;   // number of records
    // Events the loaded chunk holds, with an end-of-track event the load added:
    // EventCount after a whole load, more after a summary.
    int32_t FileEventCount = 0;
    TPatchNo Patch = 0;       // program of the first program change; 0 without one
    TBankNo Bank = 0;         // bank that goes with Patch; always 0
    TChannel Channel = 0;     // channel of the first channel message; 0 without one
    // The channels of its note-on and note-off messages (bit n: channel n), set by a
    // whole load and by InsertEvent (0 after a summary): what a player's port
    // counts sounding notes for.
    uint16_t NoteChannels = 0;
    bool Modified = false;    // set by InsertEvent, cleared by the song container

private:
    // LoadFromStream's work; readAt follows the start of the piece being read.
    void LoadChunk(TStream& stream, int64_t& readAt, TTrackLoad kind);
    // The end of a load: the end-of-track event when the chunk had none, the counts.
    void FinishLoad(bool sawEndOfTrack, uint32_t lastTime, int64_t fileEvents);
    TTrackEvent* Record(int32_t index) const;
    void FreeRecords();   // frees every record's data block; EventCount := 0
};

} // namespace vendrel
