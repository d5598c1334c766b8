// The synthesizer's schedule on its own: frame order, push order among equal
// frames, and a full queue that refuses rather than grows.

#include <gtest/gtest.h>

#include <vector>

#include "platform/FrameQueue.h"

namespace vendrel {
namespace {

std::vector<uint32_t> Drain(FrameQueue& queue)
{
    std::vector<uint32_t> out;
    for (; !queue.Empty(); queue.Pop())
        out.push_back(queue.Top().Message);
    return out;
}

TEST(FrameQueueTest, MessagesComeOutByFrameAndEqualFramesInPushOrder)
{
    FrameQueue queue(64);
    // Frames out of order, and many on one frame (a chord, a chase): the heap alone
    // would mix those.
    const struct {
        uint32_t Message;
        uint64_t Frame;
    } pushes[] = {{1, 500}, {2, 100}, {3, 300}, {4, 100}, {5, 300}, {6, 100}, {7, 0}, {8, 300}, {9, 100}};
    for (const auto& p : pushes)
        ASSERT_TRUE(queue.Push(p.Message, p.Frame));
    EXPECT_EQ(Drain(queue), (std::vector<uint32_t>{7, 2, 4, 6, 9, 3, 5, 8, 1}));
}

TEST(FrameQueueTest, AFullQueueRefusesAndKeepsWhatItHolds)
{
    FrameQueue queue(3);
    EXPECT_TRUE(queue.Push(1, 10));
    EXPECT_TRUE(queue.Push(2, 5));
    EXPECT_TRUE(queue.Push(3, 10));
    EXPECT_FALSE(queue.Push(4, 1));
    EXPECT_EQ(Drain(queue), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_TRUE(queue.Push(5, 0)) << "room again once popped";
}

} // namespace
} // namespace vendrel
