/*
 * Keeps a growable memory stream inside one block of fixed capacity, taken either from the heap or
 * from reserved address space. SetCapacity chooses the backing and publishes its address with size
 * 0; SetSize then moves the end of the used part within that block, and Write calls SetSize when
 * it would pass that end. A non-null FHeap marks the heap backing for the other methods.
 */
#include "song/unitVirtualMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vendrel {

TVirtualMemoryStream::TVirtualMemoryStream(int64_t capacity, int64_t initialSize)
{
    SetCapacity(capacity);
    if (initialSize > FCapacity)
        throw EVirtualMemory(vendrel::Msg::SizeExceedsCapacity);
    if (initialSize > 0) {
        if (!FHeap && !FReservation.Commit(static_cast<std::size_t>(initialSize)))
            throw EVirtualMemory(vendrel::Msg::CommitMemory);
        SetPointer(Memory(), initialSize);
    }
}

void TVirtualMemoryStream::SetCapacity(int64_t capacity)
{
    if (Size() != 0)
        throw EVirtualMemory(vendrel::Msg::SizeExceedsCapacity);
    capacity = std::max<int64_t>(capacity, 0);
    // The new block is built in locals, so a throw below leaves the old block and its capacity in
    // place.
    std::unique_ptr<uint8_t[]> heap;
    vendrel::ReservedMemory reservation;
    if (capacity > HeapCapacityMax) {
        if (!reservation.Reserve(static_cast<std::size_t>(capacity)))
            throw EVirtualMemory(vendrel::Msg::ReserveMemory);
    } else if (capacity > 0) {
        // The trailing () zeroes the array, which growth relies on, and nothrow lets a failure
        // surface as EVirtualMemory instead of std::bad_alloc.
        heap.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(capacity)]());
        if (!heap)
            throw EVirtualMemory(vendrel::Msg::CommitMemory);
    }
    FHeap = std::move(heap);
    FReservation = std::move(reservation);
    FCapacity = capacity;
    SetPointer(FHeap ? FHeap.get() : FReservation.Data(), 0);
}

int64_t TVirtualMemoryStream::CommittedBytes() const
{
    return FHeap ? FCapacity : static_cast<int64_t>(FReservation.Committed());
}

void TVirtualMemoryStream::SetSize(int64_t newSize)
{
    const int64_t size = Size();
    if (newSize < 0)
        newSize = 0;
    if (newSize == size)
        return;
    if (newSize > FCapacity)
        throw EVirtualMemory(vendrel::Msg::SizeExceedsCapacity);
    if (newSize > size) {
        // Size can end above newSize: from 1000 to 1010 grows by 1024 to 2024, or by 500 to 1500
        // when the capacity is 1500.
        int64_t grow = std::max<int64_t>(newSize - size, FIncrement);
        if (size + grow > FCapacity)
            grow = FCapacity - size;
        if (!FHeap && !FReservation.Commit(static_cast<std::size_t>(size + grow)))
            throw EVirtualMemory(vendrel::Msg::CommitMemory);
        SetPointer(Memory(), size + grow);
        return;
    }
    if (FHeap) {
        std::memset(FHeap.get() + newSize, 0, static_cast<std::size_t>(size - newSize));
        SetPointer(Memory(), newSize);
        return;
    }
    FReservation.Decommit(static_cast<std::size_t>(newSize));
    // The rest of the last kept page comes into use again on growth: clear it now,
    // so that growth always hands out zeroed bytes.
    const std::size_t committed = FReservation.Committed();
    // Going from 10000 to 5000 with 8192 bytes still committed clears 3192 bytes.
    if (committed > static_cast<std::size_t>(newSize))
        std::memset(FReservation.Data() + newSize, 0, std::min<std::size_t>(committed, size) - newSize);
    SetPointer(FReservation.Data(), newSize);
}

int32_t TVirtualMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || FPosition < 0)
        return 0;
    // A position beyond the end grows the stream across the gap, which reads as zero.
    if (Size() < FPosition + count)
        SetSize(FPosition + count);
    std::memcpy(Memory() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition += count;
    return count;
}

} // namespace vendrel
