#pragma once
// The lyric event reader: a small Standard MIDI File reader, apart from the song
// container, with which the lyric scan reads a song on disk for lyric, text,
// cue-point and chord meta events before playback. It loads the whole file, checks
// the header chunk, then hands out the events of each track chunk one at a time
// with their raw fields (delta times only; nobody adds them up). It is more lenient
// than the song loader on purpose: a chunk that claims more bytes than the file
// holds is read to the file's end, an event running past its chunk is completed,
// and an event the end of the file cuts off ends the track, so the lyric of a
// damaged song still shows.
//
//   midiRead::TMidiReader reader;                      // or (carry) from an earlier file
//   if (!reader.OpenMidiFile(name)) return;            // unreadable: caller gives up quietly
//   midiRead::TMidiFileHeader h = reader.ReadFileHeader();
//   midiRead::TMidiReadEvent e;
//   for (unsigned t = 0; t < h.TrackCount; ++t) {
//       reader.ReadTrackHeader();
//       while (!reader.EndOfTrack()) {
//           reader.ReadEvent(e);
//           if (e.Status == 0xFF && e.MetaType == 0x05) ... e.Text ...
//       }
//   }
//
// A reading error (no such file, bad header, no "MTrk" chunk where a track should
// be) leaves as EMidiRead with its text and where reading stopped; nothing is shown
// here: the caller decides (the lyric window shows it in a message box).
//
// All reading state lives in the reader object. The running status and the saved
// status are never reset at a new track, so the first event of a track without a
// status byte is read with the status the track before it left. A reader starts
// from the TRunningStatus it is given (zero by default) and hands out the one it
// ends with (Carry), for a caller that reads file after file as one stream of
// status bytes. One thread per reader.
//
// Nothing is ever read past the end of the file image. An event that the end of the
// file cuts off is not returned: ReadEvent gives false with an empty event, and the
// track ends there.

#include <cstdint>
#include <string>

#include "common/Exceptions.h"

namespace vendrel::midiRead {

// "Reading Error: ..." texts; Place says where reading stopped when the error lies
// inside the file ("track 2 of 5, byte 1234": tracks counted from 1, bytes from the
// file's start).
class EMidiRead : public vendrel::Exception {
public:
    using vendrel::Exception::Exception;
};

// The header chunk's fields as ReadFileHeader accepted them.
struct TMidiFileHeader {
    uint8_t Format = 0;       // the low byte of the format field, not examined
    uint16_t TrackCount = 0;  // may be 0
    uint16_t Division = 0;    // taken as it is
};

// One event of a track chunk, raw.
struct TMidiReadEvent {
    uint32_t Delta = 0;    // ticks since the previous event of the track
    uint8_t Status = 0;    // status in force: 0x80..0xEF channel, 0xF0/0xF7 SysEx, 0xFF meta
    uint8_t Data1 = 0;     // first data byte of a channel message, else 0
    uint8_t Data2 = 0;     // second data byte; 0 for note-off, program change, channel pressure
    uint8_t MetaType = 0;  // meta type for status 0xFF, else 0
    std::string Text;      // meta: its data; 0xF0: 0xF0 then the data; 0xF7: the data; else empty
};

// The status bytes an event without a status byte of its own is read with.
struct TRunningStatus {
    uint8_t Running = 0;   // the status in force
    uint8_t Saved = 0;     // the channel status before a SysEx or meta event
    bool operator==(const TRunningStatus&) const = default;
};

class TMidiReader {
public:
    explicit TMidiReader(TRunningStatus Carry = {}) : FRunningStatus(Carry.Running), FSavedStatus(Carry.Saved) {}

    // ---- Reading, in calling order --------------------------------------------

    // Loads the whole file into the image, read once and not copied. A RIFF "RMID"
    // file (.rmi) is unwrapped as the song loader does it: the MIDI data starts at
    // the data of the first "data" chunk inside the "RIFF" "RMID" chunk, and every
    // offset below counts from there. False for an empty name, and (without an
    // error) when the file exists but cannot be opened or read; the image is then
    // empty. No such file (or not a regular file): EMidiRead
    // "Reading Error: MIDI file <FileName> does not exists".
    bool OpenMidiFile(const std::string& FileName);

    // Checks the header chunk as the song loader does: "MThd" at 0, else
    // "Reading Error: missing MIDI file header"; a header length (offsets 4-7,
    // big-endian) of at least 6, else "Reading Error: illegal MIDI file header
    // length". The format, track count and division are returned as they stand
    // (format 2, no tracks and a division of 0 are no error: the player plays such
    // files). Bytes missing at the end of a short file count as 0. The read
    // position becomes 8 + the header length, where the first chunk starts.
    TMidiFileHeader ReadFileHeader();

    // Passes over chunks of other types (four printable ASCII characters and a
    // length that lies within the file: the format lets a file carry chunks a
    // reader does not know), then checks for "MTrk" (EMidiRead "Reading Error:
    // missing MIDI track header" otherwise, also when fewer than 4 bytes are left)
    // and loads the track bytes left from the big-endian, signed 32-bit chunk
    // length. A chunk length cut off by the end of the file gives an empty track.
    void ReadTrackHeader();

    // Reads the next event of the current track into Event. Every byte consumed
    // lowers the track bytes left by one; an event running past the chunk's declared
    // length is completed, the bytes left go negative and the track ends after it.
    // True when an event was read. False when the end of the file cuts the event
    // off: Event is then empty (all 0, Text ""), the running and saved status stay
    // as they were before it, and the track has ended (EndOfTrack is true).
    bool ReadEvent(TMidiReadEvent& Event);

    // Reads on in the current track, as ReadEvent does event by event, to the next
    // meta event, returned in Event; every event read, that one included, adds its
    // delta time to Ticks, and the events passed over are read without keeping
    // their data. False when the track ends first (or the end of the file cuts an
    // event off): Event is then empty. A scan for meta events of a big song runs
    // this way without handing out each of its notes.
    bool ReadToNextMeta(TMidiReadEvent& Event, int64_t& Ticks);

    // True when the track bytes left are zero or less, or the image has been read
    // to its end. An empty chunk is at its end right after ReadTrackHeader, so test
    // this before each ReadEvent: reading an event there would take the next
    // chunk's bytes.
    bool EndOfTrack() const;

    // Gives the image's memory back once a scan is done (the running and saved
    // status stay). Reading on finds the image empty: EndOfTrack is true.
    void ReleaseImage();

    // The running and saved status as they stand now: what the next file read as
    // part of the same stream starts from.
    TRunningStatus Carry() const { return {FRunningStatus, FSavedStatus}; }

private:
    [[noreturn]] void ReadError(const std::string& Message, const std::string& Place) const;
    std::size_t Remaining() const;
    uint8_t ByteAt(std::size_t Offset) const;
    bool IdAt(std::size_t Offset, const char (&Id)[5]) const;
    uint32_t Le32At(std::size_t Offset) const;
    uint32_t Be32At(std::size_t Offset) const;
    std::size_t RiffDataOffset() const;
    void EndAtCutEvent(uint32_t RunningBefore, uint32_t SavedBefore);

    std::string FImage;
    std::size_t FBase = 0;          // where the Standard MIDI File starts in FImage (after a RIFF wrapper)
    std::size_t FPosition = 0;      // next unread byte of FImage; may stand beyond its end
    int64_t FTrackBytesLeft = 0;    // the chunk length is signed 32-bit; 64 bits so consuming never overflows
    uint8_t FRunningStatus = 0;
    uint8_t FSavedStatus = 0;
    unsigned FTracksStarted = 0;    // track chunks looked for so far, for the place of an error
    unsigned FTrackCount = 0;       // the header's count, for the same
};

} // namespace vendrel::midiRead
