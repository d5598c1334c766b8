/*
 * Loads a MIDI file into a list of tracks and holds the header fields as the big-endian bytes they
 * have in the file. Open chooses the stream, then ReadHeader must run before ReadTracks, which
 * takes the number of tracks from it. Close puts the object back to an empty song with default
 * header values, and Open, New and Adopt all begin with it. Errors travel up as exceptions, and
 * Open and ReadTracks add the place where they happened.
 */
#include "song/cmpMidiData.h"

#include <cstring>
#include <limits>
#include <string>

#include "song/cmpRiffStream.h"

namespace vendrel {

namespace {

// The extension of the file name (from its last "." on, not looking into folder
// names), upper-cased; empty when it has none.
std::string UpperExtension(const std::string& fileName)
{
    // A dot before the last slash belongs to a folder: "/my.songs/tune" has no extension. The
    // result keeps its dot, so "a.rmi" gives ".RMI".
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = fileName.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

// The file name with its extension replaced by newExt (appended when it has none).
std::string ChangeExtension(const std::string& fileName, const std::string& newExt)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + newExt;
    return fileName.substr(0, dot) + newExt;
}

// The bytes 00 B4 give 0 * 256 + 180 = 180.
uint16_t BigEndian16(const uint8_t (&bytes)[2])
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace

TMidiData::TMidiData() = default;

TMidiData::~TMidiData()
{
    Close();
}

void TMidiData::SetActive(bool value)
{
    // Setting true on a song that is already active does not load it again.
    if (value == FActive)
        return;
    if (!value)
        Close();
    else if (!FileName.empty())
        Open();
    else
        New();
}

void TMidiData::SetPPQN(int32_t value)
{
    if (value == PPQN())
        return;
    // Stored high byte first, as in the file: 480 is 0x01E0 and becomes 01 E0. Only the low 16
    // bits are kept.
    FDivision[0] = static_cast<uint8_t>(value >> 8);
    FDivision[1] = static_cast<uint8_t>(value);
    FModified = true;
}

// The track still belongs to FTracks, so the pointer is good only until the song is closed or
// adopted by another.
TMidiTrackStream* TMidiData::GetTrack(int32_t index) const
{
    if (index < 0 || index >= TrackCount())
        return nullptr;
    return FTracks[static_cast<std::size_t>(index)].get();
}

uint16_t TMidiData::Format() const { return BigEndian16(FFormat); }
uint16_t TMidiData::NumTracks() const { return BigEndian16(FNumTracks); }
uint16_t TMidiData::Division() const { return BigEndian16(FDivision); }

void TMidiData::Open()
{
    // The song held so far is given up before the new file is touched, so a failed Open does not
    // bring it back. Close leaves FileName alone, which is still needed below.
    Close();
    const std::string ext = UpperExtension(FileName);
    FIsRiff = ext == ".RMI" || ext == ".RIFF";

    std::unique_ptr<TStream> stream;
    if (FIsRiff) {
        auto riff = std::make_unique<TRiffStream>(FileName, fmOpenRead | fmShareDenyWrite);
        // The MIDI file sits inside the data chunk of the RMID form; after these two steps
        // ReadHeader finds "MThd" first, as in a plain file.
        riff->Descend("RMID", MMIO_FINDRIFF);
        riff->Descend("data", MMIO_FINDCHUNK);
        stream = std::move(riff);
    } else {
        stream = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    }

    // From here on the stream is closed and Modified cleared whatever happens.
    struct Finally {
        TMidiData& Song;
        ~Finally() { Song.ClearModified(); }
    } clearAtEnd{*this};

    try {
        ReadHeader(*stream);
    } catch (Exception& error) {
        // The position is where reading stopped, which tells how far into the header the file was
        // usable.
        error.SetPlace({&vendrel::Msg::PlaceHeader, {std::to_string(stream->Position())}});
        throw;
    }
    try {
        ReadTracks(*stream);
    } catch (...) {
        // Drops the tracks loaded before the failing one, so that no partial song is left behind.
        Close();
        throw;
    }
    // Set only after both reads have succeeded; a failed load leaves the song inactive and its
    // name unchanged.
    FActive = true;
    if (FIsRiff)
        FileName = ChangeExtension(FileName, ".MID");
}

void TMidiData::New()
{
    Close();
    FileName.clear();
    FActive = true;
}

// Back to format 1, no tracks and a division of 0x00B4, 180. FileName is not cleared: SetActive
// uses it to open the song again, and New clears it itself.
void TMidiData::Close()
{
    FHeaderExtra.reset();
    FHeaderExtraSize = 0;
    FTracks.clear();
    FFormat[0] = 0x00; FFormat[1] = 0x01;
    FNumTracks[0] = 0x00; FNumTracks[1] = 0x00;
    FDivision[0] = 0x00; FDivision[1] = 0xB4;
    ClearModified();
    FActive = false;
}

void TMidiData::Adopt(TMidiData& source)
{
    // Without this test Close would destroy the very tracks that are to be taken over.
    if (&source == this)
        return;
    Close();
    FTracks = std::move(source.FTracks);
    source.FTracks.clear();
    FHeaderExtra = std::move(source.FHeaderExtra);
    FHeaderExtraSize = source.FHeaderExtraSize;
    FModified = source.FModified;
    FActive = source.FActive;
    std::memcpy(FFormat, source.FFormat, 2);
    std::memcpy(FNumTracks, source.FNumTracks, 2);
    std::memcpy(FDivision, source.FDivision, 2);
    FIsRiff = source.FIsRiff;
    FileName = source.FileName;
    LoadKind = source.LoadKind;
    // Comes last, since it resets the header fields copied above. The source ends up empty and
    // inactive but keeps its FileName.
    source.Close();
}

void TMidiData::ReadHeader(TStream& stream)
{
    char id[4];
    stream.ReadBuffer(id, 4);
    if (std::memcmp(id, "MThd", 4) != 0)
        throw EMidiData(vendrel::Msg::MidiFileId);
    uint32_t field;
    stream.ReadBuffer(&field, 4);
    // A length above 0x7FFFFFFF turns negative in the cast and is refused by the same test as one
    // that is too short.
    const int32_t headerLength = static_cast<int32_t>(SwapLong(field));
    if (headerLength < 6)
        throw EMidiData(vendrel::Msg::MidiHeaderSize);
    uint8_t words[6];
    stream.ReadBuffer(words, 6);
    std::memcpy(FFormat, words, 2);
    std::memcpy(FNumTracks, words + 2, 2);
    std::memcpy(FDivision, words + 4, 2);

    FHeaderExtra.reset();
    FHeaderExtraSize = 0;
    if (headerLength > 6) {
        const int32_t extra = headerLength - 6;
        // Fail as the read would when the file is shorter than the header claims,
        // without first allocating what it claims.
        const int64_t size = stream.Size();
        // A negative size skips this test and leaves it to the read to fail. A header length of 10
        // asks for 4 extra bytes.
        if (size >= 0 && int64_t(extra) > size - stream.Position())
            throw EReadError();
        FHeaderExtra.reset(new uint8_t[static_cast<std::size_t>(extra)]);
        FHeaderExtraSize = extra;
        stream.ReadBuffer(FHeaderExtra.get(), extra);
    }
}

void TMidiData::ReadTracks(TStream& stream)
{
    const uint16_t count = NumTracks();
    FTracks.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        try {
            SkipUnknownChunks(stream);
            // The track joins FTracks only once it has loaded, so one that fails is freed here and
            // never seen in the list.
            auto track = std::make_unique<TMidiTrackStream>(0);
            track->LoadFromStream(stream, LoadKind);
            FTracks.push_back(std::move(track));
        } catch (Exception& error) {
            error.AddOuterPlace({&vendrel::Msg::PlaceTrack, {std::to_string(i + 1), std::to_string(count)}});
            throw;
        }
    }
}

void TMidiData::SkipUnknownChunks(TStream& stream)
{
    // Each chunk passed over moves the stream on by at least its 8 header bytes. The loop ends at
    // a track, at a damaged header or when fewer than 8 bytes are left.
    for (;;) {
        const int64_t start = stream.Position();
        uint8_t head[8];
        const int32_t got = stream.Read(head, 8);
        const uint32_t length = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
        const int64_t size = stream.Size();
        // Not a whole chunk we could pass over: the track load says what is wrong.
        const bool skippable = got == 8 && std::memcmp(head, "MTrk", 4) != 0 && IsChunkId(head) &&
                               (size < 0 || int64_t(length) <= size - stream.Position());
        if (!skippable) {
            // Reading the header moved the stream, so it goes back and the track load sees the
            // chunk from its first byte.
            stream.SetPosition(start);
            return;
        }
        stream.Seek(length, soFromCurrent);
    }
}

// Only printable ASCII counts as an id, so stray binary data is not taken for a chunk whose length
// could be trusted.
bool TMidiData::IsChunkId(const uint8_t* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E)
            return false;
    return true;
}

// The song and its tracks have separate flags, and both kinds must be cleared for the song to
// count as unchanged.
void TMidiData::ClearModified()
{
    FModified = false;
    for (auto& track : FTracks)
        track->Modified = false;
}

} // namespace vendrel
