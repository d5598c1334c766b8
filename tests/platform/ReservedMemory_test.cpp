// Reserved address ranges: committing, giving back and releasing memory in place.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/ReservedMemory.h"

using vendrel::ReservedMemory;

namespace {

const std::size_t Page = ReservedMemory::PageSize();

TEST(ReservedMemory, CommitsAPrefixInPlace)
{
    ReservedMemory m;
    ASSERT_TRUE(m.Reserve(10 * Page + 1));
    EXPECT_EQ(m.Reserved(), 11 * Page);
    EXPECT_EQ(m.Committed(), 0u);
    uint8_t* const data = m.Data();

    ASSERT_TRUE(m.Commit(Page + 1));
    EXPECT_EQ(m.Committed(), 2 * Page);
    EXPECT_EQ(data[2 * Page - 1], 0);   // fresh memory reads as zero
    std::memset(data, 0x5A, 2 * Page);

    ASSERT_TRUE(m.Commit(4 * Page));
    EXPECT_EQ(m.Data(), data);
    EXPECT_EQ(data[Page], 0x5A);        // committed pages keep their content
    EXPECT_EQ(data[3 * Page], 0);

    EXPECT_FALSE(m.Commit(12 * Page));  // beyond the range
    EXPECT_EQ(m.Committed(), 4 * Page);
}

TEST(ReservedMemory, GivenBackPagesReturnAsZero)
{
    ReservedMemory m;
    ASSERT_TRUE(m.Reserve(8 * Page));
    ASSERT_TRUE(m.Commit(8 * Page));
    std::memset(m.Data(), 0x77, 8 * Page);
    m.Decommit(Page + 10);   // keeps the page holding byte Page + 9
    EXPECT_EQ(m.Committed(), 2 * Page);
    EXPECT_EQ(m.Data()[2 * Page - 1], 0x77);
    ASSERT_TRUE(m.Commit(8 * Page));
    EXPECT_EQ(m.Data()[2 * Page], 0);
    EXPECT_EQ(m.Data()[8 * Page - 1], 0);
    m.Decommit(0);
    EXPECT_EQ(m.Committed(), 0u);
}

TEST(ReservedMemory, ReleaseAndMove)
{
    ReservedMemory a;
    EXPECT_TRUE(a.Reserve(0));
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_FALSE(a.Commit(1));
    ASSERT_TRUE(a.Reserve(Page));
    ASSERT_TRUE(a.Commit(Page));
    uint8_t* data = a.Data();
    ReservedMemory b(std::move(a));
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(b.Data(), data);
    EXPECT_EQ(b.Committed(), Page);
    b.Release();
    EXPECT_EQ(b.Data(), nullptr);
    EXPECT_EQ(b.Reserved(), 0u);
}

TEST(ReservedMemory, ImpossibleReservationFails)
{
    ReservedMemory m;
    EXPECT_FALSE(m.Reserve(~std::size_t(0) - 10));   // wraps when rounded to pages
    EXPECT_FALSE(m.Reserve(std::size_t(1) << 62));   // more than the address space
    EXPECT_EQ(m.Data(), nullptr);
}

} // namespace

namespace {

TEST(ReservedMemory, RecycledRangesReadAsZero)
{
    // A released range goes to the pool and comes back for a reservation of the
    // same size: whatever its last owner wrote must not show through.
    const std::size_t size = 37 * Page;   // a size no other test uses
    uint8_t* first = nullptr;
    {
        ReservedMemory m;
        ASSERT_TRUE(m.Reserve(size));
        ASSERT_TRUE(m.Commit(20 * Page));
        std::memset(m.Data(), 0xC3, 20 * Page);
        first = m.Data();
    }
    ReservedMemory again;
    ASSERT_TRUE(again.Reserve(size));
    EXPECT_EQ(again.Data(), first);   // recycled
    EXPECT_EQ(again.Committed(), 0u);
    ASSERT_TRUE(again.Commit(3 * Page + 5));
    EXPECT_EQ(again.Committed(), 4 * Page);
    for (std::size_t i = 0; i < 4 * Page; i += 61)
        ASSERT_EQ(again.Data()[i], 0) << i;
    std::memset(again.Data(), 0x11, 4 * Page);
    ASSERT_TRUE(again.Commit(30 * Page));   // the rest of the old pages, then new ones
    EXPECT_EQ(again.Data()[4 * Page - 1], 0x11);
    for (std::size_t i = 4 * Page; i < 30 * Page; i += 61)
        ASSERT_EQ(again.Data()[i], 0) << i;

    // Given back pages of a recycled range come back zero too.
    std::memset(again.Data(), 0x22, 30 * Page);
    again.Decommit(2 * Page);
    ASSERT_TRUE(again.Commit(10 * Page));
    EXPECT_EQ(again.Data()[2 * Page - 1], 0x22);
    EXPECT_EQ(again.Data()[2 * Page], 0);
}

TEST(ReservedMemory, ThePoolStaysBounded)
{
    std::vector<ReservedMemory> ranges(ReservedMemory::ParkedRangesMax + 8);
    for (ReservedMemory& m : ranges) {
        ASSERT_TRUE(m.Reserve(3 * Page));
        ASSERT_TRUE(m.Commit(Page));
    }
    ranges.clear();
    EXPECT_LE(ReservedMemory::ParkedBytes(), ReservedMemory::ParkedBytesMax);
}

} // namespace
