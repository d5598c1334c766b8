/*
 * Checks that integers get a comma between groups of three digits, and that printf writes a
 * decimal point while a NumberFormatScope is alive.
 */
#include "common/NumberFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <climits>

using namespace vendrel;

TEST(NumberFormat, ThousandsAndDecimalPoint)
{
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(1000), "1,000");
    EXPECT_EQ(FormatThousands(-1234567), "-1,234,567");
    // The magnitude, 2^63, does not fit in a long long.
    EXPECT_EQ(FormatThousands(LLONG_MIN), "-9,223,372,036,854,775,808");

    NumberFormatScope scope;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.2f", 1.5);
    EXPECT_STREQ(buf, "1.50");
}
