/*
 * Checks text-to-integer conversion at the edges of each target type. Success writes the output;
 * empty text, stray characters and values out of range return false and leave it alone.
 */
#include <gtest/gtest.h>

#include "prime/ConvertUtil.h"

TEST(ConvertUtil, ToUInt8)
{
    struct Case
    {
        const char *text;
        int base;
        bool ok;
        quint8 value;
    };
    const Case cases[] = {
        {"255", 10, true, 255},
        {"0", 10, true, 0},
        {"256", 10, false, 0},
        {"ff", 16, true, 255},
        {"1ff", 16, false, 0},
        {"-1", 10, false, 0},
        {"", 10, false, 0},
        {"x", 10, false, 0},
    };
    for (const Case &c : cases) {
        // The marker 7 is no expected result in the table, so it shows whether a failed call wrote
        // anything. For example, "1ff" in base 16 is 511, above 255, and must leave 7.
        quint8 out = 7;
        EXPECT_EQ(ConvertUtil::toUInt8(c.text, &out, c.base), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 7) << c.text;
    }
}

TEST(ConvertUtil, ToUInt16)
{
    quint16 out = 7;
    EXPECT_TRUE(ConvertUtil::toUInt16("65535", &out, 10));
    EXPECT_EQ(out, 65535);
    out = 7;
    EXPECT_FALSE(ConvertUtil::toUInt16("65536", &out, 10));
    EXPECT_FALSE(ConvertUtil::toUInt16("-1", &out, 10));
    EXPECT_FALSE(ConvertUtil::toUInt16("8443x", &out, 10));
    EXPECT_FALSE(ConvertUtil::toUInt16("", &out, 10));
    EXPECT_EQ(out, 7);
}

TEST(ConvertUtil, ToInt64)
{
    qint64 out = 7;
    EXPECT_TRUE(ConvertUtil::toInt64("-9223372036854775808", &out, 10));
    EXPECT_EQ(out, std::numeric_limits<qint64>::min());
    EXPECT_TRUE(ConvertUtil::toInt64("9223372036854775807", &out, 10));
    EXPECT_EQ(out, std::numeric_limits<qint64>::max());
    out = 7;
    EXPECT_FALSE(ConvertUtil::toInt64("12a", &out, 10));
    // One above the largest qint64 must fail, not wrap round or stop at the limit.
    EXPECT_FALSE(ConvertUtil::toInt64("9223372036854775808", &out, 10));
    EXPECT_EQ(out, 7);
}
