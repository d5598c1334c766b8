#include "platform/ReservedMemory.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23   // Linux 5.14; older C libraries lack the name
#endif

namespace vendrel {

namespace {

std::size_t RoundUpToPage(std::size_t bytes) noexcept
{
    const std::size_t page = ReservedMemory::PageSize();
    return (bytes + page - 1) / page * page;
}

// A released range kept for reuse: its first Backed bytes are writable and hold
// memory with stale content; the rest has no access.
struct ParkedRange {
    uint8_t* Data;
    std::size_t Reserved;
    std::size_t Backed;
};

struct Pool {
    std::mutex Lock;
    std::vector<ParkedRange> Ranges;   // capacity ParkedRangesMax, never reallocated
    std::size_t Bytes = 0;
};

// Never destroyed: stores may be released during static destruction.
Pool& ThePool()
{
    static Pool* pool = [] {
        auto* p = new Pool;
        p->Ranges.reserve(ReservedMemory::ParkedRangesMax);
        return p;
    }();
    return *pool;
}

bool TakeParked(std::size_t reserved, ParkedRange& out) noexcept
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    for (std::size_t i = pool.Ranges.size(); i-- > 0;) {
        if (pool.Ranges[i].Reserved == reserved) {
            out = pool.Ranges[i];
            pool.Ranges[i] = pool.Ranges.back();
            pool.Ranges.pop_back();
            pool.Bytes -= out.Backed;
            return true;
        }
    }
    return false;
}

bool Park(const ParkedRange& range) noexcept
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    if (pool.Ranges.size() >= ReservedMemory::ParkedRangesMax ||
        pool.Bytes + range.Backed > ReservedMemory::ParkedBytesMax)
        return false;
    pool.Ranges.push_back(range);   // within the reserved capacity: no allocation
    pool.Bytes += range.Backed;
    return true;
}

} // namespace

std::size_t ReservedMemory::PageSize() noexcept
{
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t ReservedMemory::ParkedBytes() noexcept
{
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    return pool.Bytes;
}

ReservedMemory::~ReservedMemory()
{
    Release();
}

ReservedMemory::ReservedMemory(ReservedMemory&& other) noexcept
    : FData(other.FData), FReserved(other.FReserved), FCommitted(other.FCommitted), FBacked(other.FBacked)
{
    other.FData = nullptr;
    other.FReserved = other.FCommitted = other.FBacked = 0;
}

ReservedMemory& ReservedMemory::operator=(ReservedMemory&& other) noexcept
{
    if (this != &other) {
        Release();
        FData = other.FData;
        FReserved = other.FReserved;
        FCommitted = other.FCommitted;
        FBacked = other.FBacked;
        other.FData = nullptr;
        other.FReserved = other.FCommitted = other.FBacked = 0;
    }
    return *this;
}

bool ReservedMemory::Reserve(std::size_t bytes) noexcept
{
    Release();
    if (bytes == 0)
        return true;
    const std::size_t size = RoundUpToPage(bytes);
    if (size < bytes)
        return false;  // wrapped around
    ParkedRange parked{};
    if (TakeParked(size, parked)) {
        FData = parked.Data;
        FReserved = parked.Reserved;
        FBacked = parked.Backed;
        return true;
    }
    // A private mapping without access is not charged against the system's memory;
    // making pages writable in Commit is, so a commit the system cannot back fails
    // there (under strict overcommit) instead of at first touch.
    void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    FData = static_cast<uint8_t*>(p);
    FReserved = size;
    return true;
}

bool ReservedMemory::Commit(std::size_t bytes) noexcept
{
    if (bytes <= FCommitted)
        return true;
    if (bytes > FReserved)
        return false;
    const std::size_t end = RoundUpToPage(bytes);
    if (end > FBacked) {
        uint8_t* const from = FData + FBacked;
        const std::size_t length = end - FBacked;
        if (::mprotect(from, length, PROT_READ | PROT_WRITE) != 0)
            return false;
        // Committed memory is about to be written (the stores fill what they grow
        // by): fault it in with one call, which is much cheaper than a trap per
        // page, and learn here rather than at first touch when the system has no
        // memory for it. Kernels without the call (EINVAL) fault pages in on touch.
        if (::madvise(from, length, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
            ::madvise(from, length, MADV_DONTNEED);
            ::mprotect(from, length, PROT_NONE);
            return false;
        }
    }
    // Pages of a recycled range still hold what their last owner wrote.
    const std::size_t stale = (end < FBacked ? end : FBacked);
    if (stale > FCommitted)
        std::memset(FData + FCommitted, 0, stale - FCommitted);
    FCommitted = end;
    if (end > FBacked)
        FBacked = end;
    return true;
}

void ReservedMemory::Decommit(std::size_t keepBytes) noexcept
{
    const std::size_t keep = RoundUpToPage(keepBytes);
    if (keep < FBacked) {
        // DONTNEED drops the pages (they come back zero-filled); PROT_NONE makes a
        // stray access fault instead of silently committing them again.
        ::madvise(FData + keep, FBacked - keep, MADV_DONTNEED);
        ::mprotect(FData + keep, FBacked - keep, PROT_NONE);
        FBacked = keep;
    }
    if (keep < FCommitted)
        FCommitted = keep;
}

void ReservedMemory::Release() noexcept
{
    if (FData && !Park(ParkedRange{FData, FReserved, FBacked}))
        ::munmap(FData, FReserved);
    FData = nullptr;
    FReserved = FCommitted = FBacked = 0;
}

} // namespace vendrel
