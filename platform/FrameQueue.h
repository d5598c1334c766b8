#pragma once
// The synthesizer's schedule: messages by the frame they are due at, equal frames
// in the order they were pushed. A binary heap in room reserved (and touched) up
// front, so pushing and popping never allocate; a full queue refuses the push.
//
//   FrameQueue queue(4096);
//   queue.Push(0x00643C90, 1200);        // false when full
//   while (!queue.Empty() && queue.Top().Frame <= now) { use(queue.Top()); queue.Pop(); }
//
// Not thread-safe: the synthesizer guards it with its lock.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vendrel {

class FrameQueue {
public:
    struct Item {
        uint64_t Frame;
        uint64_t Sequence;   // push order, for equal frames
        uint32_t Message;
    };

    explicit FrameQueue(std::size_t capacity) : FItems(capacity) {}

    bool Empty() const noexcept { return FCount == 0; }
    std::size_t Size() const noexcept { return FCount; }
    const Item& Top() const noexcept { return FItems[0]; }

    bool Push(uint32_t message, uint64_t frame) noexcept
    {
        if (FCount == FItems.size())
            return false;
        const Item item{frame, FNextSequence++, message};
        std::size_t i = FCount++;
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!Before(item, FItems[parent]))
                break;
            FItems[i] = FItems[parent];
            i = parent;
        }
        FItems[i] = item;
        return true;
    }

    void Pop() noexcept
    {
        if (FCount == 0)
            return;
        const Item last = FItems[--FCount];
        std::size_t i = 0;
        for (;;) {
            std::size_t child = 2 * i + 1;
            if (child >= FCount)
                break;
            if (child + 1 < FCount && Before(FItems[child + 1], FItems[child]))
                ++child;
            if (!Before(FItems[child], last))
                break;
            FItems[i] = FItems[child];
            i = child;
        }
        if (FCount > 0)
            FItems[i] = last;
    }

    void Clear() noexcept { FCount = 0; }

private:
    static bool Before(const Item& a, const Item& b) noexcept
    {
        return a.Frame != b.Frame ? a.Frame < b.Frame : a.Sequence < b.Sequence;
    }

    std::vector<Item> FItems;   // value-initialised: every page touched once here
    std::size_t FCount = 0;
    uint64_t FNextSequence = 0;
};

} // namespace vendrel
