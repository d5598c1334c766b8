/*
 * Implements byte streams over memory and over files behind one set of virtual calls. The base
 * class builds Position, SetPosition and the all-or-nothing ReadBuffer and WriteBuffer from Read,
 * Write and Seek, and turns a short count into an exception. The memory streams keep a position
 * and a pointer to the block, which must be set again whenever the block may have moved. The file
 * stream reads ahead, so the descriptor's offset can be beyond the position the caller sees; that
 * position is FOffset minus the unread bytes, and writing or resizing first brings the two
 * together.
 */
#include "common/Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vendrel {

// --- TStream

void TStream::SetSize(int64_t) {}

int64_t TStream::Position()
{
    return Seek(0, soFromCurrent);
}

void TStream::SetPosition(int64_t position)
{
    Seek(position, soFromBeginning);
}

// Measures by seeking to the end and back, so it suits only a stream whose Seek can find the end
// without calling Size.
int64_t TStream::Size()
{
    const int64_t here = Seek(0, soFromCurrent);
    const int64_t size = Seek(0, soFromEnd);
    Seek(here, soFromBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count)
{
    // A zero count returns before Read, so buffer may then be null. A negative count raises, as
    // the streams here return 0 for it. After a short read the position has already moved past the
    // bytes that were obtained.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int32_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError();
}

// --- TCustomMemoryStream

int32_t TCustomMemoryStream::Read(void* buffer, int32_t count)
{
    // Seek stores any position without clamping, so both a negative one and one past the end must
    // be caught here, before the pointer arithmetic.
    if (count <= 0 || FPosition < 0 || FPosition >= FSize)
        return 0;
    const int64_t n = std::min<int64_t>(count, FSize - FPosition);
    std::memcpy(buffer, FMemory + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

int64_t TCustomMemoryStream::Seek(int64_t offset, uint16_t origin)
{
    switch (origin) {
    case soFromCurrent: FPosition += offset; break;
    case soFromEnd: FPosition = FSize + offset; break;
    default: FPosition = offset; break;
    }
    return FPosition;
}

void TCustomMemoryStream::SetPointer(uint8_t* memory, int64_t size)
{
    FMemory = memory;
    FSize = size;
}

// --- TMemoryStream

TMemoryStream::TMemoryStream(const std::vector<uint8_t>& bytes) : FBlock(bytes)
{
    SetPointer(FBlock.data(), static_cast<int64_t>(FBlock.size()));
}

void TMemoryStream::SetSize(int64_t newSize)
{
    if (newSize < 0)
        newSize = 0;
    // resize may move the block, so the base class gets the new address straight afterwards; its
    // old pointer would dangle.
    FBlock.resize(static_cast<size_t>(newSize));
    SetPointer(FBlock.data(), newSize);
    if (FPosition > newSize)
        FPosition = newSize;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || FPosition < 0)
        return 0;
    const int64_t end = FPosition + count;
    // Writing past the end fills the gap with zeros through resize: with size 10 and position 20,
    // four bytes make the size 24 and leave bytes 10 to 19 zero.
    if (end > Size()) {
        // Grow the block geometrically so a run of small writes stays linear.
        if (static_cast<size_t>(end) > FBlock.capacity())
            FBlock.reserve(std::max<size_t>(static_cast<size_t>(end), FBlock.capacity() * 2));
        FBlock.resize(static_cast<size_t>(end));
        SetPointer(FBlock.data(), end);
    }
    std::memcpy(FBlock.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    // ReadBuffer takes a 32-bit count, which sets the upper limit. Up to this point a failure
    // leaves the old content in place; after SetSize it is gone, even if the read then fails.
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        throw EReadError();
    SetSize(size);
    FPosition = 0;
    file.ReadBuffer(FBlock.data(), static_cast<int32_t>(size));
}

// --- TFileStream

namespace {

constexpr std::size_t ReadAheadSize = 64 * 1024;

// read(2) until count bytes or the end of the file; -1 only when nothing was read.
ssize_t ReadFully(int handle, uint8_t* out, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some bytes is reported as a short count, so the caller keeps what did
        // arrive.
        if (n <= 0)
            return done > 0 ? ssize_t(done) : n;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

} // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName)
{
    // Must come before the bit tests: fmCreate has all bits set and would otherwise pass for
    // fmOpenWrite.
    if (mode == fmCreate) {
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError::ForFile(fileName);
        return;
    }
    int access = O_RDONLY;
    if (mode & fmOpenWrite)
        access = O_WRONLY;
    else if (mode & fmOpenReadWrite)
        access = O_RDWR;
    // O_NONBLOCK so that a pipe without a writer cannot hold us at open; only
    // regular files are accepted afterwards anyway.
    FHandle = ::open(fileName.c_str(), access | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // The handle is closed by hand because a constructor that throws never runs its destructor.
    // Setting it to -1 lets one throw below serve both a failed open and a file of the wrong kind.
    if (FHandle >= 0 && (::fstat(FHandle, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(FHandle);
        FHandle = -1;
    }
    if (FHandle < 0)
        throw EFOpenError::ForFile(fileName);
    ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
    // Read-only songs are opened with others shut out from writing: the size stays.
    FReadOnly = access == O_RDONLY;
    if (FReadOnly)
        FSize = int64_t(info.st_size);
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

// With FOffset at 65536 and 100 bytes of the buffer consumed, 65436 are unread and the descriptor
// goes back to 100. Without this a write would land where the read-ahead stopped.
bool TFileStream::DropReadAhead()
{
    const std::size_t unread = FReadAheadLen - FReadAheadPos;
    FReadAheadPos = FReadAheadLen = 0;
    if (unread == 0)
        return true;
    const off_t offset = ::lseek(FHandle, off_t(FOffset) - off_t(unread), SEEK_SET);
    if (offset < 0)
        return false;
    FOffset = offset;
    return true;
}

void TFileStream::SetSize(int64_t newSize)
{
    // ftruncate does not move the offset, so after shrinking the position may lie beyond the new
    // end.
    if (newSize < 0 || !DropReadAhead() || ::ftruncate(FHandle, newSize) != 0)
        throw EWriteError();
}

int32_t TFileStream::Read(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Buffered bytes are served first: with 10 left and 30 asked for, 10 come from here and 20
    // from the file.
    const std::size_t done = std::min<std::size_t>(std::size_t(count), FReadAheadLen - FReadAheadPos);
    if (done)
        std::memcpy(out, FReadAhead.get() + FReadAheadPos, done);
    FReadAheadPos += done;
    const std::size_t rest = std::size_t(count) - done;
    if (rest == 0)
        return count;
    if (rest >= ReadAheadSize) {
        // Large reads go straight to the caller's buffer.
        const ssize_t n = ReadFully(FHandle, out + done, rest);
        if (n > 0)
            FOffset += n;
        return int32_t(done + (n > 0 ? std::size_t(n) : 0));
    }
    if (!FReadAhead)
        FReadAhead = std::make_unique_for_overwrite<uint8_t[]>(ReadAheadSize);
    const ssize_t n = ReadFully(FHandle, FReadAhead.get(), ReadAheadSize);
    FReadAheadPos = 0;
    // A read error counts as no bytes, so it looks like the end of the file to Read's caller;
    // ReadBuffer raises for either.
    FReadAheadLen = n > 0 ? std::size_t(n) : 0;
    FOffset += int64_t(FReadAheadLen);
    // Near the end of the file the refill may hold less than was asked for, and the result is then
    // a short count.
    const std::size_t more = std::min(rest, FReadAheadLen);
    std::memcpy(out + done, FReadAhead.get(), more);
    FReadAheadPos = more;
    return int32_t(done + more);
}

int32_t TFileStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || !DropReadAhead())
        return 0;
    int32_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    // write may accept only part of the data, so the loop goes on from there; on an error the
    // count so far is returned and FOffset advances by just that much.
    while (done < count) {
        const ssize_t n = ::write(FHandle, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    FOffset += done;
    return done;
}

int64_t TFileStream::Seek(int64_t offset, uint16_t origin)
{
    const int64_t here = FOffset - int64_t(FReadAheadLen - FReadAheadPos);
    int64_t target;
    if (origin == soFromCurrent) {
        target = here + offset;
    } else if (origin == soFromEnd) {
        const int64_t size = Size();
        if (size < 0)
            return -1;
        target = size + offset;
    } else {
        target = offset;
    }
    // Refused before any state changes, so the position stays where it was. There is no upper
    // limit: a target past the end is accepted.
    if (target < 0)
        return -1;
    // A move inside the read-ahead buffer needs no system call.
    const int64_t bufferStart = FOffset - int64_t(FReadAheadLen);
    if (target >= bufferStart && target <= FOffset) {
        FReadAheadPos = std::size_t(target - bufferStart);
        return target;
    }
    FReadAheadPos = FReadAheadLen = 0;
    const off_t result = ::lseek(FHandle, off_t(target), SEEK_SET);
    if (result < 0)
        return -1;
    FOffset = result;
    return result;
}

// This override is needed because Seek calls Size for soFromEnd; the base version, which seeks to
// the end, would recurse without end. A stream opened for writing asks the system each time, so
// growth through Write shows at once.
int64_t TFileStream::Size()
{
    if (FSize >= 0)
        return FSize;
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        return -1;
    return int64_t(info.st_size);
}

} // namespace vendrel
