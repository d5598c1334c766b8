#include "lyrics/midiRead.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace vendrel::midiRead {
namespace {

// Raised inside an event read when the image ends before the event does; never leaves this file.
struct TEndOfImage {};

// ---- Event bytes: each one consumed lowers the track bytes left ----------------
// An event is read through a copy of the reading position held in locals: a big
// song has millions of events, and the reader's own fields, written byte by byte
// and read back at the next event, would stall every one of them.

struct TCursor {
    const char* Data;
    std::size_t Size;
    std::size_t Position;
    int64_t TrackBytesLeft;
    // Whole words: bytes stored apart and read back together stall the processor.
    uint32_t RunningStatus;
    uint32_t SavedStatus;

    std::size_t Remaining() const { return Position < Size ? Size - Position : 0; }
};

[[noreturn, gnu::noinline]] void EndOfImage()
{
    throw TEndOfImage{};
}

inline uint8_t PeekByte(const TCursor& c)
{
    if (c.Position >= c.Size)
        EndOfImage();
    return uint8_t(c.Data[c.Position]);
}

inline uint8_t ConsumeByte(TCursor& c)
{
    const uint8_t b = PeekByte(c);
    ++c.Position;
    --c.TrackBytesLeft;
    return b;
}

// Appends Length bytes to Text, checking first that the image holds them all.
void ConsumeBytes(TCursor& c, uint32_t Length, std::string& Text)
{
    if (Length > c.Remaining())
        EndOfImage();
    Text.append(c.Data + c.Position, Length);
    c.Position += Length;
    c.TrackBytesLeft -= Length;
}

// Skips Length bytes, checking first that the image holds them all.
void SkipBytes(TCursor& c, uint32_t Length)
{
    if (Length > c.Remaining())
        EndOfImage();
    c.Position += Length;
    c.TrackBytesLeft -= Length;
}

// As many bytes as have the top bit set, then one more; the value wraps at 32 bits.
inline uint32_t ReadVarLen(TCursor& c)
{
    uint8_t b = ConsumeByte(c);
    uint32_t value = b & 0x7F;
    while (b & 0x80) {
        b = ConsumeByte(c);
        value = (value << 7) + (b & 0x7F);
    }
    return value;
}

// Reads one event into Event, whose Data1, Data2, MetaType and Text are empty.
// Without Keep, a channel message's data and a SysEx event's bytes are passed over
// unkept (the events a scan for meta events does not look at). Throws TEndOfImage
// when the image ends inside the event, the cursor then standing anywhere in it.
template <bool Keep>
inline void ReadOneEvent(TCursor& c, TMidiReadEvent& Event)
{
    // After a SysEx or meta event the channel status before it is in force again.
    if (c.RunningStatus >= 0xF0)
        c.RunningStatus = c.SavedStatus;
    Event.Delta = ReadVarLen(c);
    c.SavedStatus = c.RunningStatus;
    if (PeekByte(c) >= 0x80)
        c.RunningStatus = ConsumeByte(c);
    const uint8_t status = uint8_t(c.RunningStatus);
    Event.Status = status;
    if ((status >> 4) != 0xF) {
        const uint8_t data1 = ConsumeByte(c);
        // Program change and channel pressure have one data byte; a note-off's
        // velocity is given as 0.
        const uint8_t kind = status >> 4;
        const uint8_t data2 = kind != 0xC && kind != 0xD ? ConsumeByte(c) : 0;
        if (Keep) {
            Event.Data1 = data1;
            Event.Data2 = kind == 0x8 ? 0 : data2;
        }
    } else if (status == 0xF0 || status == 0xF7) {
        const uint32_t length = ReadVarLen(c);
        if (Keep) {
            if (status == 0xF0)
                Event.Text.push_back(char(0xF0));
            ConsumeBytes(c, length, Event.Text);
        } else {
            SkipBytes(c, length);
        }
    } else if (status == 0xFF) {
        Event.MetaType = ConsumeByte(c);
        const uint32_t length = ReadVarLen(c);
        ConsumeBytes(c, length, Event.Text);
    }
}

void ClearEvent(TMidiReadEvent& Event)
{
    Event.Delta = 0;
    Event.Status = Event.Data1 = Event.Data2 = Event.MetaType = 0;
    Event.Text.clear();
}

bool IsChunkIdByte(uint8_t b)
{
    return b >= 0x20 && b <= 0x7E;
}

} // namespace

std::size_t TMidiReader::Remaining() const
{
    return FPosition < FImage.size() ? FImage.size() - FPosition : 0;
}

// A byte of the image; bytes beyond the end of a short file count as 0.
uint8_t TMidiReader::ByteAt(std::size_t Offset) const
{
    return Offset < FImage.size() ? uint8_t(FImage[Offset]) : 0;
}

bool TMidiReader::IdAt(std::size_t Offset, const char (&Id)[5]) const
{
    for (std::size_t i = 0; i < 4; ++i)
        if (ByteAt(Offset + i) != uint8_t(Id[i]))
            return false;
    return true;
}

uint32_t TMidiReader::Le32At(std::size_t Offset) const
{
    return uint32_t(ByteAt(Offset)) | uint32_t(ByteAt(Offset + 1)) << 8 | uint32_t(ByteAt(Offset + 2)) << 16 |
           uint32_t(ByteAt(Offset + 3)) << 24;
}

uint32_t TMidiReader::Be32At(std::size_t Offset) const
{
    return uint32_t(ByteAt(Offset)) << 24 | uint32_t(ByteAt(Offset + 1)) << 16 | uint32_t(ByteAt(Offset + 2)) << 8 |
           uint32_t(ByteAt(Offset + 3));
}

// Where the MIDI data of a RIFF "RMID" file starts, found as the song loader finds
// it: the first "RIFF" chunk of form "RMID" among the top-level chunks, then the
// first "data" chunk among its sub-chunks (others are skipped with their fill
// byte). 0 for a file that is no such RIFF file; its header check then fails as
// for any other file without "MThd".
std::size_t TMidiReader::RiffDataOffset() const
{
    const std::size_t size = FImage.size();
    std::size_t at = 0;
    while (at + 12 <= size) {
        const uint32_t chunkSize = Le32At(at + 4);
        if (IdAt(at, "RIFF") && IdAt(at + 8, "RMID"))
            break;
        at += 8 + std::size_t(chunkSize) + (chunkSize & 1);
    }
    if (at + 12 > size)
        return 0;
    at += 12;
    while (at + 8 <= size) {
        if (IdAt(at, "data"))
            return at + 8;
        const uint32_t chunkSize = Le32At(at + 4);
        at += 8 + std::size_t(chunkSize) + (chunkSize & 1);
    }
    return 0;
}

void TMidiReader::ReadError(const std::string& Message, const std::string& Place) const
{
    EMidiRead error(Message);
    error.SetPlaceText(Place);
    throw error;
}

// The file ends inside an event: the status is as it was before that event, and
// the track stops.
void TMidiReader::EndAtCutEvent(uint32_t RunningBefore, uint32_t SavedBefore)
{
    FRunningStatus = uint8_t(RunningBefore);
    FSavedStatus = uint8_t(SavedBefore);
    FPosition = FImage.size();
    FTrackBytesLeft = 0;
}

bool TMidiReader::OpenMidiFile(const std::string& FileName)
{
    if (FileName.empty())
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec))
        ReadError("Reading Error: MIDI file " + FileName + " does not exists", {});

    std::string().swap(FImage);
    FPosition = 0;
    FBase = 0;
    FTrackBytesLeft = 0;
    FTracksStarted = 0;

    // The whole file, read through the platform layer straight into the image (a
    // pipe of that name never blocks); a song file of a gigabyte or more is no song.
    constexpr std::size_t MaxImageBytes = std::size_t(1) << 30;
    if (!vendrel::ReadSmallFile(FileName, FImage, MaxImageBytes))
        return false;
    FBase = RiffDataOffset();
    return true;
}

TMidiFileHeader TMidiReader::ReadFileHeader()
{
    // The header is taken as the song loader takes it, so that no song the player
    // plays is refused here: the format word is not examined, no tracks and a
    // division of 0 are no error, and the tracks follow the header's own length.
    const std::size_t b = FBase;
    if (!IdAt(b, "MThd"))
        ReadError("Reading Error: missing MIDI file header", "header, byte " + std::to_string(b));
    const uint32_t length = Be32At(b + 4);
    if (length < 6 || length > uint32_t(INT32_MAX))
        ReadError("Reading Error: illegal MIDI file header length", "header, byte " + std::to_string(b + 4));
    TMidiFileHeader h;
    h.Format = ByteAt(b + 9);
    h.TrackCount = uint16_t(ByteAt(b + 10) << 8 | ByteAt(b + 11));
    h.Division = uint16_t(ByteAt(b + 12) << 8 | ByteAt(b + 13));
    FPosition = b + 8 + length;
    FTracksStarted = 0;
    FTrackCount = h.TrackCount;
    return h;
}

void TMidiReader::ReadTrackHeader()
{
    // Whole chunks of other types are passed over; whatever else stands here is no
    // track, and the error names the byte.
    while (Remaining() >= 8 && !IdAt(FPosition, "MTrk") && IsChunkIdByte(ByteAt(FPosition)) &&
           IsChunkIdByte(ByteAt(FPosition + 1)) && IsChunkIdByte(ByteAt(FPosition + 2)) &&
           IsChunkIdByte(ByteAt(FPosition + 3)) && Be32At(FPosition + 4) <= Remaining() - 8)
        FPosition += 8 + std::size_t(Be32At(FPosition + 4));
    ++FTracksStarted;
    if (Remaining() < 4 || !IdAt(FPosition, "MTrk"))
        ReadError("Reading Error: missing MIDI track header",
                  "track " + std::to_string(FTracksStarted) + " of " + std::to_string(FTrackCount) + ", byte " +
                      std::to_string(std::min(FPosition, FImage.size())));
    FPosition += 4;
    if (Remaining() < 4) {
        FPosition = FImage.size();
        FTrackBytesLeft = 0;
        return;
    }
    FTrackBytesLeft = int32_t(Be32At(FPosition));
    FPosition += 4;
}

bool TMidiReader::ReadEvent(TMidiReadEvent& Event)
{
    TCursor c{FImage.data(), FImage.size(), FPosition, FTrackBytesLeft, FRunningStatus, FSavedStatus};
    // Filled in place (a failed read empties it again): no event is built and copied.
    ClearEvent(Event);
    try {
        ReadOneEvent<true>(c, Event);
    } catch (const TEndOfImage&) {
        EndAtCutEvent(FRunningStatus, FSavedStatus);
        ClearEvent(Event);
        return false;
    }
    FPosition = c.Position;
    FTrackBytesLeft = c.TrackBytesLeft;
    FRunningStatus = uint8_t(c.RunningStatus);
    FSavedStatus = uint8_t(c.SavedStatus);
    return true;
}

bool TMidiReader::ReadToNextMeta(TMidiReadEvent& Event, int64_t& Ticks)
{
    TCursor c{FImage.data(), FImage.size(), FPosition, FTrackBytesLeft, FRunningStatus, FSavedStatus};
    const auto store = [&] {
        FPosition = c.Position;
        FTrackBytesLeft = c.TrackBytesLeft;
        FRunningStatus = uint8_t(c.RunningStatus);
        FSavedStatus = uint8_t(c.SavedStatus);
    };
    uint32_t runningBefore = c.RunningStatus;
    uint32_t savedBefore = c.SavedStatus;
    ClearEvent(Event);
    try {
        while (c.TrackBytesLeft > 0 && c.Position < c.Size) {
            runningBefore = c.RunningStatus;
            savedBefore = c.SavedStatus;
            ReadOneEvent<false>(c, Event);
            Ticks += Event.Delta;
            if (Event.Status == 0xFF) {
                store();
                return true;
            }
        }
    } catch (const TEndOfImage&) {
        EndAtCutEvent(runningBefore, savedBefore);
        ClearEvent(Event);
        return false;
    }
    store();
    ClearEvent(Event);
    return false;
}

bool TMidiReader::EndOfTrack() const
{
    return FTrackBytesLeft <= 0 || Remaining() == 0;
}

void TMidiReader::ReleaseImage()
{
    std::string().swap(FImage);
    FPosition = 0;
    FBase = 0;
    FTrackBytesLeft = 0;
}

} // namespace vendrel::midiRead
