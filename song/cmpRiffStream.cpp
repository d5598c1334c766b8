/*
 * Finds chunks in a RIFF file by their ID and passes reads, writes and seeks straight through to
 * one underlying file stream. The constructor turns the file mode into open flags and back into a
 * stream mode, then opens the file. Descend walks chunk headers from the current position, so
 * entering the outer RIFF chunk first makes a second call search the chunks inside it. Each chunk
 * entered is recorded in the list, and the shared file position is what links one call to the
 * next.
 */
#include "song/cmpRiffStream.h"

#include <cstring>

namespace vendrel {

namespace {

constexpr uint32_t MMIO_READ = 0x0000;
constexpr uint32_t MMIO_WRITE = 0x0001;
constexpr uint32_t MMIO_READWRITE = 0x0002;
constexpr uint32_t MMIO_CREATE = 0x1000;
constexpr uint32_t MMIO_EXCLUSIVE = 0x0010;
constexpr uint32_t MMIO_DENYWRITE = 0x0020;
constexpr uint32_t MMIO_DENYREAD = 0x0030;
constexpr uint32_t MMIO_DENYNONE = 0x0040;

// The open flags a file mode stands for.
uint32_t OpenFlags(uint16_t mode)
{
    // Compared as a whole value before the bit tests below, which would otherwise read its bits as
    // access and sharing.
    if (mode == fmCreate)
        return MMIO_CREATE;
    uint32_t access = MMIO_READ;
    if (mode & 0x01)
        access = MMIO_WRITE;
    else if (mode & 0x02)
        access = MMIO_READWRITE;
    uint32_t sharing = 0;
    // 0x30 holds both the 0x10 and the 0x20 bit, so it has to be tested before either of them
    // alone.
    if (mode & 0x40)
        sharing = MMIO_DENYNONE;
    else if ((mode & 0x30) == 0x30)
        sharing = MMIO_DENYREAD;
    else if (mode & 0x10)
        sharing = MMIO_EXCLUSIVE;
    else if (mode & 0x20)
        sharing = MMIO_DENYWRITE;
    return access | sharing;
}

// The file stream mode for open flags; sharing is not enforced on this system.
uint16_t FileMode(uint32_t flags)
{
    if (flags & MMIO_CREATE)
        return fmCreate;
    if (flags & MMIO_WRITE)
        return fmOpenWrite;
    if (flags & MMIO_READWRITE)
        return fmOpenReadWrite;
    // MMIO_READ is 0 and has no bit to test, so reading is what remains.
    return fmOpenRead;
}

constexpr uint32_t FourCC(const char (&s)[5])
{
    // The array size of 5 admits only four characters plus the terminating zero; "RIFF" gives
    // 0x46464952.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t FourCCRiff = FourCC("RIFF");
constexpr uint32_t FourCCList = FourCC("LIST");

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

uint32_t StringToFourCC(const std::string& s)
{
    uint8_t c[4] = {0, 0, 0, 0};
    // A shorter string leaves zero bytes at the end, a longer one is cut after four.
    std::memcpy(c, s.data(), s.size() < 4 ? s.size() : 4);
    return Le32(c);
}

// --- TRiffChunkInfo

TRiffChunkInfo::TRiffChunkInfo(const std::string& chunkId)
{
    // An empty ID passes and leaves both codes 0; a zero fccType lets MMIO_FINDRIFF accept any
    // form.
    if (!chunkId.empty() && chunkId.size() != 4)
        throw Exception(vendrel::Msg::RiffChunkId);
    ChunkId = chunkId;
    if (chunkId == "LIST" || chunkId == "RIFF")
        ChunkInfo.fccType = StringToFourCC(chunkId);
    else if (chunkId.size() == 4)
        ChunkInfo.ckid = StringToFourCC(chunkId);
}

// --- TRiffStream

TRiffStream::TRiffStream(const std::string& fileName, uint16_t mode)
{
    const uint32_t flags = OpenFlags(mode);
    try {
        FFile = std::make_unique<TFileStream>(fileName, FileMode(flags));
    } catch (const EFCreateError&) {
        throw EFCreateError(vendrel::Msg::RiffCreate, {fileName});
    } catch (const EFOpenError&) {
        throw EFOpenError(vendrel::Msg::RiffOpen, {fileName});
    }
}

TRiffStream::~TRiffStream() = default;

int32_t TRiffStream::Descend(const std::string& chunkId, uint32_t flags)
{
    auto info = std::make_unique<TRiffChunkInfo>(chunkId);
    for (;;) {
        const int64_t start = FFile->Position();
        uint8_t header[12];
        // A chunk header cut short by the end of the file ends the search.
        if (start < 0 || FFile->Read(header, 8) != 8)
            break;
        const uint32_t id = Le32(header);
        // Counts neither the 8 header bytes nor the fill byte: size 5 at offset 12 puts the next
        // header at 12 + 8 + 5 + 1 = 26.
        const uint32_t size = Le32(header + 4);
        const bool hasType = id == FourCCRiff || id == FourCCList;
        uint32_t type = 0;
        if (hasType) {
            if (FFile->Read(header + 8, 4) != 4)
                break;
            type = Le32(header + 8);
        }
        bool match;
        if (flags & MMIO_FINDRIFF)
            match = id == FourCCRiff && (info->ChunkInfo.fccType == 0 || info->ChunkInfo.fccType == type);
        else if (flags & MMIO_FINDCHUNK)
            match = id == info->ChunkInfo.ckid;
        else
            match = true;
        if (match) {
            info->ChunkInfo.ckid = id;
            info->ChunkInfo.cksize = size;
            info->ChunkInfo.fccType = type;
            // For "RIFF" and "LIST" this is the offset of the type field, while the file position
            // is already 4 bytes further on.
            info->ChunkInfo.dwDataOffset = static_cast<uint32_t>(start + 8);
            FChunks.push_back(std::move(info));
            return static_cast<int32_t>(FChunks.size()) - 1;
        }
        // Skip the whole chunk with its fill byte; its sub-chunks are not looked into.
        if (FFile->Seek(start + 8 + int64_t(size) + (size & 1), soFromBeginning) < 0)
            break;
    }
    // The position is not put back, so a new search from the start needs a Seek first; Chunks is
    // unchanged.
    throw Exception(vendrel::Msg::RiffDescend, {chunkId});
}

int32_t TRiffStream::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int32_t n = FFile->Read(buffer, count);
    return n < 0 ? 0 : n;
}

int32_t TRiffStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const int32_t n = FFile->Write(buffer, count);
    return n < 0 ? 0 : n;
}

int64_t TRiffStream::Seek(int64_t offset, uint16_t origin)
{
    const uint16_t from = origin == 1 ? soFromCurrent : origin == 2 ? soFromEnd : soFromBeginning;
    return FFile->Seek(offset, from);
}

int64_t TRiffStream::Size()
{
    return FFile->Size();
}

} // namespace vendrel
