#pragma once
// A small stream hierarchy with the read/seek/size behaviour of the window
// framework's streams, for the song data:
//   TStream              abstract: Read, Write, Seek; Position, Size; ReadBuffer/WriteBuffer
//   TCustomMemoryStream  over a block it does not own (Memory, Size, Position)
//   TMemoryStream        over a growing block of its own
//   TFileStream          over an open file
//
// Positions and sizes are bytes (64-bit); counts are 32-bit. Read returns what it
// could read (0 at the end); ReadBuffer demands the whole count and raises
// EReadError ("Stream read error") otherwise. Not thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Exceptions.h"

namespace vendrel {

// Seek origins.
inline constexpr uint16_t soFromBeginning = 0;
inline constexpr uint16_t soFromCurrent = 1;
inline constexpr uint16_t soFromEnd = 2;

// File modes: one access mode or'ed with one sharing mode, or fmCreate.
inline constexpr uint16_t fmCreate = 0xFFFF;
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Changes the size; the base does nothing.
    virtual void SetSize(int64_t newSize);
    // Copies up to count bytes to buffer; returns how many (0 at the end or on failure).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Copies count bytes from buffer; returns how many were written (0 on failure).
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Moves relative to soFromBeginning/soFromCurrent/soFromEnd; new position or -1.
    virtual int64_t Seek(int64_t offset, uint16_t origin) = 0;

    int64_t Position();
    void SetPosition(int64_t position);
    // The stream's length in bytes (the position is kept).
    virtual int64_t Size();

    // Reads exactly count bytes or raises EReadError.
    void ReadBuffer(void* buffer, int32_t count);
    // Writes exactly count bytes or raises EWriteError.
    void WriteBuffer(const void* buffer, int32_t count);
};

// A stream over a block of memory that someone else provides (Memory, Size).
// Read copies at most Size - Position bytes; Seek may go past Size (reads then give 0).
class TCustomMemoryStream : public TStream {
public:
    int32_t Read(void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;
    int64_t Size() override { return FSize; }

    uint8_t* Memory() const { return FMemory; }

protected:
    // Points the stream at a block; Position is kept.
    void SetPointer(uint8_t* memory, int64_t size);
    int64_t FPosition = 0;

private:
    uint8_t* FMemory = nullptr;
    int64_t FSize = 0;
};

// A memory stream over a block of its own that grows as it is written.
class TMemoryStream : public TCustomMemoryStream {
public:
    TMemoryStream() = default;
    // A stream holding these bytes, positioned at 0.
    explicit TMemoryStream(const std::vector<uint8_t>& bytes);

    void SetSize(int64_t newSize) override;   // new bytes read as zero
    int32_t Write(const void* buffer, int32_t count) override;
    // Replaces the content by the whole file; raises EFOpenError or EReadError.
    void LoadFromFile(const std::string& fileName);

private:
    std::vector<uint8_t> FBlock;
};

// A stream over a regular file. Opening anything else (a folder, a device, a pipe),
// a missing or unreadable file raises EFOpenError "Cannot open file <path>"
// (EFCreateError for fmCreate); it never waits for a writer.
// The sharing bits are accepted and not enforced. Reads go through a read-ahead
// buffer, so the many small reads of a loader cost no system call each.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;

    void SetSize(int64_t newSize) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;
    int64_t Size() override;

    const std::string& FileName() const { return FFileName; }

private:
    // Moves the file offset back to the stream's position and empties the buffer.
    bool DropReadAhead();

    std::string FFileName;
    int FHandle = -1;
    bool FReadOnly = false;
    int64_t FOffset = 0;               // the file offset, as our own calls left it
    int64_t FSize = -1;                // the file's size when opened read-only, else -1
    std::unique_ptr<uint8_t[]> FReadAhead;   // bytes read from the file beyond the position
    std::size_t FReadAheadPos = 0;     // next unread byte in FReadAhead
    std::size_t FReadAheadLen = 0;     // valid bytes in FReadAhead
};

} // namespace vendrel
