#include "lyrics/midiRead.h"

#include "common/Exceptions.h"
#include "platform/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace midiRead {
namespace {

// The reading state, one per thread (the window thread has the one the windows use;
// the library's scan workers each read with their own). Running and saved status
// survive tracks and files on purpose: a file whose first event lacks a status byte
// is read with whatever status the previous scan of that thread left.
struct TReadingState {
    std::string Image;
    std::size_t Base = 0;          // where the Standard MIDI File starts in Image (after a RIFF wrapper)
    std::size_t Position = 0;      // next unread byte of Image; may stand beyond its end
    int64_t TrackBytesLeft = 0;    // the chunk length is signed 32-bit; 64 bits so consuming never overflows
    uint8_t RunningStatus = 0;
    uint8_t SavedStatus = 0;
    TMessageBoxHook MessageBox;
};

TReadingState& State()
{
    thread_local TReadingState state;
    return state;
}

// Raised inside ReadEvent when the image ends before the event does; never leaves this file.
struct TEndOfImage {};

std::size_t Remaining()
{
    const TReadingState& s = State();
    return s.Position < s.Image.size() ? s.Image.size() - s.Position : 0;
}

// A byte of the image; bytes beyond the end of a short file count as 0.
uint8_t ByteAt(std::size_t offset)
{
    const TReadingState& s = State();
    return offset < s.Image.size() ? uint8_t(s.Image[offset]) : 0;
}

bool IdAt(std::size_t offset, const char (&id)[5])
{
    for (std::size_t i = 0; i < 4; ++i)
        if (ByteAt(offset + i) != uint8_t(id[i]))
            return false;
    return true;
}

uint32_t Le32At(std::size_t offset)
{
    return uint32_t(ByteAt(offset)) | uint32_t(ByteAt(offset + 1)) << 8 | uint32_t(ByteAt(offset + 2)) << 16 |
           uint32_t(ByteAt(offset + 3)) << 24;
}

// Where the MIDI data of a RIFF "RMID" file starts, found as the song loader finds
// it: the first "RIFF" chunk of form "RMID" among the top-level chunks, then the
// first "data" chunk among its sub-chunks (others are skipped with their fill
// byte). 0 for a file that is no such RIFF file; its header check then fails as
// for any other file without "MThd".
std::size_t RiffDataOffset()
{
    const std::size_t size = State().Image.size();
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


[[noreturn]] void ReadError(const std::string& Message)
{
    TReadingState& s = State();
    if (s.MessageBox)
        s.MessageBox(Message);
    else
        std::fprintf(stderr, "%s\n", Message.c_str());
    throw EAbort();
}

// ---- Event bytes: each one consumed lowers the track bytes left ----------------
// An event is read through a copy of the reading position held in locals: a big
// song has millions of events, and the state's own fields, written byte by byte
// and read back at the next event, would stall every one of them.

struct TCursor {
    const char* Data;
    std::size_t Size;
    std::size_t Position;
    int64_t TrackBytesLeft;
    // Whole words: bytes stored apart and read back together stall the processor.
    uint32_t RunningStatus;
    uint32_t SavedStatus;

    explicit TCursor(const TReadingState& s)
        : Data(s.Image.data()), Size(s.Image.size()), Position(s.Position), TrackBytesLeft(s.TrackBytesLeft),
          RunningStatus(s.RunningStatus), SavedStatus(s.SavedStatus)
    {
    }
    void StoreInto(TReadingState& s) const
    {
        s.Position = Position;
        s.TrackBytesLeft = TrackBytesLeft;
        s.RunningStatus = uint8_t(RunningStatus);
        s.SavedStatus = uint8_t(SavedStatus);
    }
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

// The file ends inside an event: the status is as it was before that event, and
// the track stops.
void EndAtCutEvent(TReadingState& s, uint32_t RunningBefore, uint32_t SavedBefore)
{
    s.RunningStatus = uint8_t(RunningBefore);
    s.SavedStatus = uint8_t(SavedBefore);
    s.Position = s.Image.size();
    s.TrackBytesLeft = 0;
}

} // namespace

bool OpenMidiFile(const std::string& FileName)
{
    if (FileName.empty())
        return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec))
        ReadError("Reading Error: MIDI file " + FileName + " does not exists");

    TReadingState& s = State();
    s.Image.clear();
    s.Image.shrink_to_fit();
    s.Position = 0;
    s.Base = 0;

    // The whole file, read through the platform layer straight into the image (a
    // pipe of that name never blocks); a song file of a gigabyte or more is no song.
    constexpr std::size_t MaxImageBytes = std::size_t(1) << 30;
    if (!vendrel::ReadSmallFile(FileName, s.Image, MaxImageBytes))
        return false;
    s.Base = RiffDataOffset();
    return true;
}

TMidiFileHeader ReadFileHeader()
{
    // The header is taken as the song loader takes it, so that no song the player
    // plays is refused here: the format word is not examined, no tracks and a
    // division of 0 are no error, and the tracks follow the header's own length.
    const std::size_t b = State().Base;
    if (!IdAt(b, "MThd"))
        ReadError("Reading Error: missing MIDI file header");
    const uint32_t length = uint32_t(ByteAt(b + 4)) << 24 | uint32_t(ByteAt(b + 5)) << 16 |
                            uint32_t(ByteAt(b + 6)) << 8 | uint32_t(ByteAt(b + 7));
    if (length < 6 || length > uint32_t(INT32_MAX))
        ReadError("Reading Error: illegal MIDI file header length");
    TMidiFileHeader h;
    h.Format = ByteAt(b + 9);
    h.TrackCount = uint16_t(ByteAt(b + 10) << 8 | ByteAt(b + 11));
    h.Division = uint16_t(ByteAt(b + 12) << 8 | ByteAt(b + 13));
    State().Position = b + 8 + length;
    return h;
}

void ReadTrackHeader()
{
    TReadingState& s = State();
    if (Remaining() < 4 || !IdAt(s.Position, "MTrk"))
        ReadError("Reading Error: missing MIDI track header");
    s.Position += 4;
    if (Remaining() < 4) {
        s.Position = s.Image.size();
        s.TrackBytesLeft = 0;
        return;
    }
    uint32_t length = uint32_t(ByteAt(s.Position)) << 24 | uint32_t(ByteAt(s.Position + 1)) << 16 |
                      uint32_t(ByteAt(s.Position + 2)) << 8 | uint32_t(ByteAt(s.Position + 3));
    s.TrackBytesLeft = int32_t(length);
    s.Position += 4;
}

bool ReadEvent(TMidiReadEvent& Event)
{
    TReadingState& s = State();
    TCursor c(s);
    // Filled in place (a failed read empties it again): no event is built and copied.
    ClearEvent(Event);
    try {
        ReadOneEvent<true>(c, Event);
    } catch (const TEndOfImage&) {
        EndAtCutEvent(s, s.RunningStatus, s.SavedStatus);
        ClearEvent(Event);
        return false;
    }
    c.StoreInto(s);
    return true;
}

bool ReadToNextMeta(TMidiReadEvent& Event, int64_t& Ticks)
{
    TReadingState& s = State();
    TCursor c(s);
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
                c.StoreInto(s);
                return true;
            }
        }
    } catch (const TEndOfImage&) {
        EndAtCutEvent(s, runningBefore, savedBefore);
        ClearEvent(Event);
        return false;
    }
    c.StoreInto(s);
    ClearEvent(Event);
    return false;
}

bool EndOfTrack()
{
    return State().TrackBytesLeft <= 0 || Remaining() == 0;
}

void ReleaseImage()
{
    TReadingState& s = State();
    std::string().swap(s.Image);
    s.Position = 0;
    s.Base = 0;
    s.TrackBytesLeft = 0;
}

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook)
{
    TMessageBoxHook previous = std::move(State().MessageBox);
    State().MessageBox = std::move(Hook);
    return previous;
}

} // namespace midiRead
