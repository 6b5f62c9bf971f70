/*
 * Checks strict hex decoding: either letter case is accepted, and bad input leaves the output
 * untouched and logs a critical message that gives the length but not the text.
 */
#include <gtest/gtest.h>

#include "prime/ByteArrayUtil.h"
#include "test_support/LogCapture.h"

TEST(ByteArrayUtil, DecodesHexOfEitherCase)
{
    QByteArray out = "old";
    EXPECT_TRUE(ByteArrayUtil::fromHex("0aFF", &out));
    EXPECT_EQ(out, QByteArray::fromHex("0aff"));
    EXPECT_TRUE(ByteArrayUtil::fromHex("", &out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(ByteArrayUtil, RejectsWhatIsNotStrictHex)
{
    // The last literal is split so that the escape ends before the digit 3; joined, both would
    // form one octal escape. Length 4 keeps the embedded zero byte.
    for (const QByteArray &input : {QByteArray("abc"), QByteArray("zz"), QByteArray("0g"), QByteArray(" f"),
             QByteArray("+f"), QByteArray("0x"),
             QByteArray("12\0"
                        "3",
                 4)}) {
        test_support::LogCapture log;
        QByteArray out = "old";
        EXPECT_FALSE(ByteArrayUtil::fromHex(input, &out)) << input.toStdString();
        EXPECT_EQ(out, "old");
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Wrong hexEncoded arg:"));
    }
}

TEST(ByteArrayUtil, DoesNotLogTheTextItself)
{
    test_support::LogCapture log;
    QByteArray out;
    EXPECT_FALSE(ByteArrayUtil::fromHex("00112233445566778899aabbccddeefX", &out));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_FALSE(log.lines().first().text.contains("0011"));
    EXPECT_TRUE(log.lines().first().text.contains("32"));
}
