#include "song/unitVirtualMemory.h"

#include <algorithm>
#include <cstring>

TVirtualMemoryStream::TVirtualMemoryStream(int64_t capacity, int64_t initialSize)
{
    if (capacity < 0)
        capacity = 0;
    if (initialSize > capacity)
        throw EVirtualMemory("Size exceeds capacity");
    if (!FReservation.Reserve(static_cast<std::size_t>(capacity)))
        throw EVirtualMemory("Unable to reserve memory");
    FCapacity = capacity;
    SetPointer(FReservation.Data(), 0);
    if (initialSize > 0) {
        if (!FReservation.Commit(static_cast<std::size_t>(initialSize)))
            throw EVirtualMemory("Unable to commit memory");
        SetPointer(FReservation.Data(), initialSize);
    }
}

void TVirtualMemoryStream::SetSize(int64_t newSize)
{
    const int64_t size = Size();
    if (newSize < 0)
        newSize = 0;
    if (newSize == size)
        return;
    if (newSize > FCapacity)
        throw EVirtualMemory("Size exceeds capacity");
    if (newSize > size) {
        int64_t grow = std::max<int64_t>(newSize - size, FIncrement);
        if (size + grow > FCapacity)
            grow = FCapacity - size;
        if (!FReservation.Commit(static_cast<std::size_t>(size + grow)))
            throw EVirtualMemory("Unable to commit memory");
        SetPointer(FReservation.Data(), size + grow);
        return;
    }
    FReservation.Decommit(static_cast<std::size_t>(newSize));
    // The rest of the last kept page comes into use again on growth: clear it now,
    // so that growth always hands out zeroed bytes.
    const std::size_t committed = FReservation.Committed();
    if (committed > static_cast<std::size_t>(newSize))
        std::memset(FReservation.Data() + newSize, 0, std::min<std::size_t>(committed, size) - newSize);
    SetPointer(FReservation.Data(), newSize);
}

int32_t TVirtualMemoryStream::Write(const void* buffer, int32_t count)
{
    if (count <= 0 || FPosition < 0)
        return 0;
    if (Size() < FPosition + count)
        SetSize(FPosition + count);
    std::memcpy(Memory() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition += count;
    return count;
}
