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
    std::vector<uint8_t> Image;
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

// A header byte; bytes beyond the end of a short file count as 0.
uint8_t ByteAt(std::size_t offset)
{
    const TReadingState& s = State();
    return offset < s.Image.size() ? s.Image[offset] : 0;
}

bool IdAt(std::size_t offset, const char (&id)[5])
{
    for (std::size_t i = 0; i < 4; ++i)
        if (ByteAt(offset + i) != uint8_t(id[i]))
            return false;
    return true;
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

uint8_t PeekByte()
{
    if (Remaining() == 0)
        throw TEndOfImage{};
    return State().Image[State().Position];
}

uint8_t ConsumeByte()
{
    uint8_t b = PeekByte();
    ++State().Position;
    --State().TrackBytesLeft;
    return b;
}

// Appends Length bytes to Text, checking first that the image holds them all.
void ConsumeBytes(uint32_t Length, std::string& Text)
{
    if (Length > Remaining())
        throw TEndOfImage{};
    TReadingState& s = State();
    Text.append(reinterpret_cast<const char*>(s.Image.data() + s.Position), Length);
    s.Position += Length;
    s.TrackBytesLeft -= Length;
}

// As many bytes as have the top bit set, then one more; the value wraps at 32 bits.
uint32_t ReadVarLen()
{
    uint8_t b = ConsumeByte();
    uint32_t value = b & 0x7F;
    while (b & 0x80) {
        b = ConsumeByte();
        value = (value << 7) + (b & 0x7F);
    }
    return value;
}

void ReadChannelData(uint8_t Status, TMidiReadEvent& E)
{
    E.Data1 = ConsumeByte();
    uint8_t kind = Status >> 4;
    if (kind != 0xC && kind != 0xD)
        E.Data2 = ConsumeByte();
}

void ReadSysEx(uint8_t Status, TMidiReadEvent& E)
{
    uint32_t length = ReadVarLen();
    if (Status == 0xF0)
        E.Text.push_back(char(0xF0));
    ConsumeBytes(length, E.Text);
}

void ReadMeta(TMidiReadEvent& E)
{
    E.MetaType = ConsumeByte();
    uint32_t length = ReadVarLen();
    ConsumeBytes(length, E.Text);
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

    // The whole file, read through the platform layer (a pipe of that name never
    // blocks); a song file of a gigabyte or more is no song.
    constexpr std::size_t MaxImageBytes = std::size_t(1) << 30;
    std::string bytes;
    if (!vendrel::ReadSmallFile(FileName, bytes, MaxImageBytes))
        return false;
    std::vector<uint8_t> image(bytes.begin(), bytes.end());
    s.Image = std::move(image);
    return true;
}

TMidiFileHeader ReadFileHeader()
{
    if (!IdAt(0, "MThd"))
        ReadError("Reading Error: missing MIDI file header");
    if (ByteAt(7) != 6)
        ReadError("Reading Error: illegal MIDI file header length");
    TMidiFileHeader h;
    h.Format = ByteAt(9);
    if (h.Format > 1)
        ReadError("Reading Error: illegal MIDI file type");
    h.TrackCount = uint16_t(ByteAt(10) << 8 | ByteAt(11));
    if (h.TrackCount == 0)
        ReadError("Reading Error: zero number of MIDI tracks");
    h.Division = uint16_t(ByteAt(12) << 8 | ByteAt(13));
    if (h.Division == 0)
        ReadError("Reading Error: zero number of ticks per quarternote");
    // The first track follows the 14-byte header directly, whatever the length field says.
    State().Position = 14;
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
    TMidiReadEvent e;
    try {
        // After a SysEx or meta event the channel status before it is in force again.
        if (s.RunningStatus >= 0xF0)
            s.RunningStatus = s.SavedStatus;
        e.Delta = ReadVarLen();
        s.SavedStatus = s.RunningStatus;
        if (PeekByte() >= 0x80)
            s.RunningStatus = ConsumeByte();
        const uint8_t status = s.RunningStatus;
        e.Status = status;
        if ((status >> 4) != 0xF)
            ReadChannelData(status, e);
        if ((status >> 4) == 0x8)
            e.Data2 = 0;
        if (status == 0xF0 || status == 0xF7)
            ReadSysEx(status, e);
        else if (status == 0xFF)
            ReadMeta(e);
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
    Event.Delta = e.Delta;
    Event.Status = e.Status;
    Event.Data1 = e.Data1;
    Event.Data2 = e.Data2;
    Event.MetaType = e.MetaType;
    Event.Text.swap(e.Text);
    return true;
}

bool EndOfTrack()
{
    return State().TrackBytesLeft <= 0 || Remaining() == 0;
}

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook Hook)
{
    TMessageBoxHook previous = std::move(State().MessageBox);
    State().MessageBox = std::move(Hook);
    return previous;
}

} // namespace midiRead
