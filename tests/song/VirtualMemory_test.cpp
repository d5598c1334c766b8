// The reserved-memory stream under the track event stores.

#include <gtest/gtest.h>

#include <cstring>

#include "SongTestSupport.h"
#include "song/unitVirtualMemory.h"

using namespace vendrel;

using songtest::ErrorOf;

namespace {

struct GrowCase {
    int64_t Capacity;
    int64_t From;
    int64_t To;
    int64_t Expected;   // Size afterwards
};

TEST(VirtualMemoryStream, SetSizeGrowsByAtLeastTheIncrement)
{
    for (const GrowCase& c : std::vector<GrowCase>{
             {100000, 0, 1, 1024},       // at least 1024
             {100000, 0, 5000, 5000},    // exactly when more
             {100000, 1024, 1025, 2048},
             {1500, 1024, 1100, 1500},   // never beyond the capacity
             {1500, 0, 1500, 1500},
             {100000, 5000, 100, 100},   // shrinking is exact
             {100000, 5000, 0, 0},
             {100000, 5000, 5000, 5000}}) {
        TVirtualMemoryStream s(c.Capacity, c.From);
        s.SetSize(c.To);
        EXPECT_EQ(s.Size(), c.Expected) << c.From << " -> " << c.To << " of " << c.Capacity;
    }
}

TEST(VirtualMemoryStream, BeyondCapacityChangesNothing)
{
    TVirtualMemoryStream s(4096, 100);
    EXPECT_EQ(ErrorOf([&] { s.SetSize(4097); }), "Size exceeds capacity");
    EXPECT_EQ(s.Size(), 100);
    EXPECT_EQ(ErrorOf([&] { TVirtualMemoryStream(10, 11); }), "Size exceeds capacity");
}

TEST(VirtualMemoryStream, MemoryStaysAndGrowthReadsAsZero)
{
    const int64_t capacity = 1 << 20;
    TVirtualMemoryStream s(capacity, 0);
    uint8_t* const memory = s.Memory();
    ASSERT_NE(memory, nullptr);

    std::vector<uint8_t> ones(300000, 0x11);
    EXPECT_EQ(s.Write(ones.data(), int32_t(ones.size())), int32_t(ones.size()));
    EXPECT_EQ(s.Memory(), memory);
    EXPECT_EQ(s.Position(), 300000);

    // Shrink into the middle of a page, then grow again: the bytes above the cut
    // come back as zero, those below keep their value.
    s.SetSize(1000);
    EXPECT_EQ(s.Position(), 300000);
    s.SetSize(300000);
    EXPECT_EQ(s.Memory(), memory);
    EXPECT_EQ(memory[999], 0x11);
    for (int64_t i = 1000; i < 300000; i += 997)
        ASSERT_EQ(memory[i], 0) << i;
    EXPECT_EQ(memory[299999], 0);
}

TEST(VirtualMemoryStream, ReadAndSeekAsAMemoryStream)
{
    TVirtualMemoryStream s(8192, 0);
    const char text[] = "abcdef";
    s.Write(text, 6);
    EXPECT_EQ(s.Size(), 1024);   // grown by the increment
    EXPECT_EQ(s.Seek(-2, soFromEnd), 1022);
    char out[8] = {};
    EXPECT_EQ(s.Read(out, 8), 2);
    EXPECT_EQ(s.Read(out, 8), 0);
    s.SetPosition(2);
    EXPECT_EQ(s.Read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "cde");
    // Writing past the capacity fails without writing.
    s.SetPosition(8190);
    EXPECT_EQ(ErrorOf([&] { s.Write(text, 6); }), "Size exceeds capacity");
}

TEST(VirtualMemoryStream, CommitsOnlyWhatIsUsed)
{
    TVirtualMemoryStream s(int64_t(1) << 30, 0);   // a gigabyte of address space
    EXPECT_EQ(s.CommittedBytes(), 0);
    s.SetSize(10000);
    EXPECT_GE(s.CommittedBytes(), 10000);
    EXPECT_LT(s.CommittedBytes(), 10000 + int64_t(vendrel::ReservedMemory::PageSize()));
    s.SetSize(0);
    EXPECT_EQ(s.CommittedBytes(), 0);
}

} // namespace
