#pragma once
// TVirtualMemoryStream: a memory stream with a fixed maximum size, whose block is
// made for that whole size when the stream is created, so Memory never moves and
// references into it stay valid while it grows. Bytes that come into use through
// growth read as zero.
//
// Small capacities (up to HeapCapacityMax) take an ordinary heap block of exactly
// that size, committed at once: a song of tens of thousands of short tracks must
// not cost a memory mapping and a page per track. Larger ones reserve address space
// and commit memory as the stream grows.

#include <cstdint>
#include <memory>

#include "common/Exceptions.h"
#include "common/Streams.h"
#include "platform/ReservedMemory.h"

namespace vendrel {

// "Size exceeds capacity", "Unable to reserve memory", "Unable to commit memory".
class EVirtualMemory : public Exception {
public:
    using Exception::Exception;
};

class TVirtualMemoryStream : public TCustomMemoryStream {
public:
    // Capacities up to this many bytes come from the heap, whole.
    static constexpr int64_t HeapCapacityMax = int64_t(64) << 10;

    // Makes the block for capacity bytes (negative: 0); commits the first
    // initialSize. Raises EVirtualMemory when the address space or the memory cannot
    // be had (the stream is not made).
    TVirtualMemoryStream(int64_t capacity, int64_t initialSize);
    ~TVirtualMemoryStream() override = default;

    // Replaces the block by one for capacity bytes; only for an empty stream (Size
    // 0), else "Size exceeds capacity". Raises as the constructor, and then keeps
    // the old block.
    void SetCapacity(int64_t capacity);

    // Grows by at least Increment bytes (never beyond Capacity; "Size exceeds
    // capacity" when newSize is larger), or shrinks and gives back the pages wholly
    // above newSize. Position is kept.
    void SetSize(int64_t newSize) override;
    // Grows the stream when needed, then copies; returns count (0 for count <= 0
    // or a negative position).
    int32_t Write(const void* buffer, int32_t count) override;

    int64_t Capacity() const { return FCapacity; }
    int32_t Increment() const { return FIncrement; }
    // Bytes of memory the block holds now: whole pages of a reservation, the whole
    // block of a heap one.
    int64_t CommittedBytes() const;

private:
    std::unique_ptr<uint8_t[]> FHeap;        // the block of a small capacity
    vendrel::ReservedMemory FReservation;    // the block of a large one
    int64_t FCapacity = 0;
    int32_t FIncrement = 1024;
};

} // namespace vendrel
