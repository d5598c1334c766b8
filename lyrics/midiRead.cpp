#include "lyrics/midiRead.h"

#include "common/Exceptions.h"
#include "platform/AtomicFile.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace midiRead {
namespace {

// The one reading state of the process. Running and saved status survive tracks and
// files on purpose: a file whose first event lacks a status byte is read with
// whatever status the previous scan left.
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
    static TReadingState state;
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
// Small enough to be inlined into ReadEvent: a big song has millions of events.

[[noreturn, gnu::noinline]] void EndOfImage()
{
    throw TEndOfImage{};
}

inline uint8_t PeekByte(const TReadingState& s)
{
    if (s.Position >= s.Image.size())
        EndOfImage();
    return uint8_t(s.Image[s.Position]);
}

inline uint8_t ConsumeByte(TReadingState& s)
{
    const uint8_t b = PeekByte(s);
    ++s.Position;
    --s.TrackBytesLeft;
    return b;
}

// Appends Length bytes to Text, checking first that the image holds them all.
void ConsumeBytes(TReadingState& s, uint32_t Length, std::string& Text)
{
    if (Length > Remaining())
        EndOfImage();
    Text.append(s.Image.data() + s.Position, Length);
    s.Position += Length;
    s.TrackBytesLeft -= Length;
}

// As many bytes as have the top bit set, then one more; the value wraps at 32 bits.
inline uint32_t ReadVarLen(TReadingState& s)
{
    uint8_t b = ConsumeByte(s);
    uint32_t value = b & 0x7F;
    while (b & 0x80) {
        b = ConsumeByte(s);
        value = (value << 7) + (b & 0x7F);
    }
    return value;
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
    const uint8_t runningBefore = s.RunningStatus;
    const uint8_t savedBefore = s.SavedStatus;
    // Filled in place (a failed read empties it again): no event is built and copied.
    Event.Data1 = Event.Data2 = Event.MetaType = 0;
    Event.Text.clear();
    try {
        // After a SysEx or meta event the channel status before it is in force again.
        if (s.RunningStatus >= 0xF0)
            s.RunningStatus = s.SavedStatus;
        Event.Delta = ReadVarLen(s);
        s.SavedStatus = s.RunningStatus;
        if (PeekByte(s) >= 0x80)
            s.RunningStatus = ConsumeByte(s);
        const uint8_t status = s.RunningStatus;
        Event.Status = status;
        if ((status >> 4) != 0xF) {
            Event.Data1 = ConsumeByte(s);
            // Program change and channel pressure have one data byte; a note-off's
            // velocity is given as 0.
            const uint8_t kind = status >> 4;
            if (kind != 0xC && kind != 0xD) {
                const uint8_t data2 = ConsumeByte(s);
                Event.Data2 = kind == 0x8 ? 0 : data2;
            }
        } else if (status == 0xF0 || status == 0xF7) {
            const uint32_t length = ReadVarLen(s);
            if (status == 0xF0)
                Event.Text.push_back(char(0xF0));
            ConsumeBytes(s, length, Event.Text);
        } else if (status == 0xFF) {
            Event.MetaType = ConsumeByte(s);
            const uint32_t length = ReadVarLen(s);
            ConsumeBytes(s, length, Event.Text);
        }
    } catch (const TEndOfImage&) {
        // The file ends inside this event: no event, and the track stops here.
        s.RunningStatus = runningBefore;
        s.SavedStatus = savedBefore;
        s.Position = s.Image.size();
        s.TrackBytesLeft = 0;
        Event.Delta = 0;
        Event.Status = Event.Data1 = Event.Data2 = Event.MetaType = 0;
        Event.Text.clear();
        return false;
    }
    return true;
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
