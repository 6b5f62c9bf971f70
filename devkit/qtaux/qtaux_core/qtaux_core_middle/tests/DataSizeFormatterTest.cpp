/*
 * Checks the size texts at the borders between units, the handling of negative sizes and the unit
 * names at and beyond both ends of their range.
 */
#include <gtest/gtest.h>

#include "misc/DataSizeFormatter.h"
#include "test_support/LogCapture.h"

TEST(DataSizeFormatter, FormatsTheVectors)
{
    // The values sit on both sides of each change in form. 1048575 is 1023 KB and 1023 bytes:
    // above 999, so it moves up to MB with 1023 * 100 / 1024 = 99, giving 0.99MB.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0B"},
        {999, "999B"},
        {1000, "0.97KB"},
        {1023, "0.99KB"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {10240, "10.0KB"},
        {10752, "10.5KB"},
        {102400, "100KB"},
        {1048575, "0.99MB"},
        {1048576, "1.00MB"},
        {1572863, "1.49MB"},
        {5LL << 40, "5.00TB"},
        {std::numeric_limits<qint64>::max(), "7.99EB"},
    };
    for (const auto &[size, text] : cases) {
        EXPECT_EQ(DataSizeFormatter::format(size), text) << size;
    }
}

TEST(DataSizeFormatter, NegativeSizeIsLoggedAsZero)
{
    // Must exist before the call, as it records only what is logged during its lifetime.
    test_support::LogCapture log;
    EXPECT_EQ(DataSizeFormatter::format(-5), "0B");
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Invalid dataSize: -5"));
}

TEST(DataSizeFormatter, UnitNames)
{
    EXPECT_EQ(DataSizeFormatter::unitName(0), "B");
    EXPECT_EQ(DataSizeFormatter::unitName(6), "EB");
    EXPECT_EQ(DataSizeFormatter::unitName(7), "?");
    EXPECT_EQ(DataSizeFormatter::unitName(-1), "?");
}
