#pragma once
// TRiffStream: a stream over a RIFF file (chunks of "ID, little-endian size, data,
// fill byte after odd sizes") that can enter chunks by ID and is then read like
// any stream. Positions and sizes are those of the whole file; reading does not
// stop at the end of the chunk entered last. TRiffChunkInfo describes one chunk.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"
#include "common/Streams.h"

namespace vendrel {

// Descend search kinds.
inline constexpr uint32_t MMIO_FINDCHUNK = 0x0010;  // the next chunk with the given ID
inline constexpr uint32_t MMIO_FINDRIFF = 0x0020;   // the next "RIFF" chunk (of the form, if given)

// The chunk record: ID, size, form or list type, file offset of the data, flags.
struct TMMCKInfo {
    uint32_t ckid = 0;
    uint32_t cksize = 0;
    uint32_t fccType = 0;
    uint32_t dwDataOffset = 0;
    uint32_t dwFlags = 0;
};

// The four-character code: first character in the lowest byte (s has 4 bytes).
uint32_t StringToFourCC(const std::string& s);

class TRiffChunkInfo {
public:
    // chunkId is four characters or empty, else Exception "RIFF Chunk ID must be
    // four characters long". "RIFF" and "LIST" set the form type, other IDs the ID.
    explicit TRiffChunkInfo(const std::string& chunkId);

    std::string ChunkId;
    TMMCKInfo ChunkInfo;
};

class TRiffStream : public TStream {
public:
    // Opens the file with a file mode (fmCreate, fmOpenRead | fmShareDenyWrite, ...).
    // Raises EFOpenError "Unable to open <file>" or, for fmCreate, EFCreateError
    // "Unable to create <file>".
    TRiffStream(const std::string& fileName, uint16_t mode);
    ~TRiffStream() override;

    // Enters the next matching chunk from the current position (flags MMIO_FINDRIFF
    // or MMIO_FINDCHUNK; other flags take the next chunk whatever its ID) and leaves
    // the position at its data (after the form type for "RIFF" and "LIST"). Returns
    // the index of its entry in Chunks. Raises Exception "Unable to descend into
    // <chunkId>" when the file ends first (a truncated chunk header counts as the end).
    int32_t Descend(const std::string& chunkId, uint32_t flags);

    int32_t Read(void* buffer, int32_t count) override;          // 0 at the end / on failure
    int32_t Write(const void* buffer, int32_t count) override;   // 0 on failure
    // Origin 1 from the current position, 2 from the end, anything else from the start.
    int64_t Seek(int64_t offset, uint16_t origin) override;
    int64_t Size() override;   // the file's length

    const std::vector<std::unique_ptr<TRiffChunkInfo>>& Chunks() const { return FChunks; }

private:
    std::vector<std::unique_ptr<TRiffChunkInfo>> FChunks;
    std::unique_ptr<TFileStream> FFile;
};

} // namespace vendrel
