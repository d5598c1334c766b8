#pragma once
// An address range reserved up front and committed from its start as it is
// needed: the block never moves, and committed memory reads as zero until written.
// Reserve maps the range with no access, Commit makes a prefix readable and
// writable, Decommit gives the pages above a size back to the system, and the
// destructor releases the whole range.
//
// Songs are closed and re-read often (every stop, restart and re-open), so a
// released range is parked, with its memory, in a small process-wide pool (at most
// ParkedRangesMax ranges holding ParkedBytesMax bytes) and handed to the next
// reservation of the same size; its pages are cleared again as they are committed.
// One object is not thread-safe; the pool is.

#include <cstddef>
#include <cstdint>

namespace vendrel {

class ReservedMemory {
public:
    static constexpr std::size_t ParkedRangesMax = 256;
    static constexpr std::size_t ParkedBytesMax = std::size_t(64) << 20;

    ReservedMemory() noexcept = default;
    ~ReservedMemory();
    ReservedMemory(ReservedMemory&& other) noexcept;
    ReservedMemory& operator=(ReservedMemory&& other) noexcept;
    ReservedMemory(const ReservedMemory&) = delete;
    ReservedMemory& operator=(const ReservedMemory&) = delete;

    // Reserves address space for bytes (rounded up to whole pages), releasing any
    // earlier range. False when the system refuses; nothing is reserved then.
    // Reserving 0 bytes succeeds with no range.
    bool Reserve(std::size_t bytes) noexcept;
    // Makes the first bytes of the range usable (whole pages) and backs them with
    // memory at once; newly committed pages read as zero. Already committed pages
    // keep their content. False when bytes exceeds the range or the system has no
    // memory for it; what was committed before stays.
    bool Commit(std::size_t bytes) noexcept;
    // Gives back the committed pages that lie wholly above keepBytes; they read as
    // zero when committed again.
    void Decommit(std::size_t keepBytes) noexcept;
    // Releases the whole range (into the pool when it has room).
    void Release() noexcept;

    uint8_t* Data() const noexcept { return FData; }
    std::size_t Reserved() const noexcept { return FReserved; }
    std::size_t Committed() const noexcept { return FCommitted; }
    static std::size_t PageSize() noexcept;
    // Bytes of memory the pool holds for parked ranges.
    static std::size_t ParkedBytes() noexcept;

private:
    uint8_t* FData = nullptr;
    std::size_t FReserved = 0;   // bytes of address space, whole pages
    std::size_t FCommitted = 0;  // bytes usable from FData on, whole pages
    std::size_t FBacked = 0;     // bytes from FData on that are writable and hold
                                 // memory (>= FCommitted; more for a recycled range)
};

} // namespace vendrel
