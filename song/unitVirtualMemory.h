#pragma once
// TVirtualMemoryStream: a memory stream that reserves its whole maximum size when
// it is created and commits memory as it grows, so Memory never moves and
// references into it stay valid while it grows. Bytes that come into use through
// growth read as zero.

#include <cstdint>

#include "common/Exceptions.h"
#include "common/Streams.h"
#include "platform/ReservedMemory.h"

// "Size exceeds capacity", "Unable to reserve memory", "Unable to commit memory".
class EVirtualMemory : public Exception {
public:
    using Exception::Exception;
};

class TVirtualMemoryStream : public TCustomMemoryStream {
public:
    // Reserves capacity bytes; commits the first initialSize. Raises EVirtualMemory
    // when the address space or the memory cannot be had (the stream is not made).
    TVirtualMemoryStream(int64_t capacity, int64_t initialSize);
    ~TVirtualMemoryStream() override = default;

    // Grows by at least Increment bytes (never beyond Capacity; "Size exceeds
    // capacity" when newSize is larger), or shrinks and gives back the pages wholly
    // above newSize. Position is kept.
    void SetSize(int64_t newSize) override;
    // Grows the stream when needed, then copies; returns count (0 for count <= 0
    // or a negative position).
    int32_t Write(const void* buffer, int32_t count) override;

    int64_t Capacity() const { return FCapacity; }
    int32_t Increment() const { return FIncrement; }
    // Bytes currently committed (whole pages).
    int64_t CommittedBytes() const { return static_cast<int64_t>(FReservation.Committed()); }

private:
    vendrel::ReservedMemory FReservation;
    int64_t FCapacity = 0;
    int32_t FIncrement = 1024;
};
