/*
 * Fixes how ResponseError turns into bytes and back. Code 0 means no error and is written as zero
 * bytes; any other code is an error and travels as an Int8 code followed by a String. Decoding
 * keeps the code it finds, but bytes it cannot read become an error of code 1.
 */
#include "core/ResponseError.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using client_server_protocol::ResponseError;
using test_support::LogCapture;

TEST(ResponseErrorTest, NoErrorIsEmptyBytesAndBack)
{
    const ResponseError none;
    EXPECT_FALSE(none.isError());
    EXPECT_TRUE(none.toByteArray().isEmpty());
    EXPECT_EQ(ResponseError::fromByteArray(QByteArray()), none);
    EXPECT_EQ(none.toString(), "ResponseError[m_errorCode=0, m_errorText=]");
}

TEST(ResponseErrorTest, ErrorFromTextHasCodeOneAndRoundTrips)
{
    // Building from a text makes an error even when the text is null: the code, not the text,
    // decides.
    const ResponseError empty {QString()};
    EXPECT_EQ(empty.errorCode(), 1);
    EXPECT_TRUE(empty.isError());
    // Int8 1, String of length 0.
    EXPECT_EQ(empty.toByteArray(), QByteArray::fromHex("02011a00000000"));

    const ResponseError denied(QStringLiteral("Permission denied"));
    EXPECT_EQ(ResponseError::fromByteArray(denied.toByteArray()), denied);
    EXPECT_EQ(denied.toString(), "ResponseError[m_errorCode=1, m_errorText=Permission denied]");
}

TEST(ResponseErrorTest, DecodedCodesAreTakenUnchanged)
{
    struct Case
    {
        qint8 code;
        bool isError;
    };
    // Only 0 is no error; 2 and the negative -1 both count as errors. The text is kept even beside
    // code 0.
    for (const Case &c : {Case {0, false}, Case {2, true}, Case {-1, true}}) {
        ArgList args;
        args.appendInt8(c.code);
        args.appendString(QStringLiteral("text"));
        args.appendInt32(99); // a further element is ignored
        const ResponseError error = ResponseError::fromByteArray(args.toByteArray());
        EXPECT_EQ(error.errorCode(), c.code);
        EXPECT_EQ(error.errorText(), "text");
        EXPECT_EQ(error.isError(), c.isError);
    }
    ArgList minusOne;
    minusOne.appendInt8(-1);
    minusOne.appendString(QString());
    EXPECT_EQ(ResponseError::fromByteArray(minusOne.toByteArray()).toString(),
        "ResponseError[m_errorCode=-1, m_errorText=]");
    // Code 0 with a text serialises to nothing: the text is lost.
    EXPECT_TRUE(ResponseError(0, QStringLiteral("text")).toByteArray().isEmpty());
}

// Damaged bytes must not pass for success, so they give code 1, whereas zero bytes properly mean
// no error.
TEST(ResponseErrorTest, MalformedFormsReadAsErrorAfterOneLine)
{
    ArgList onlyCode;
    onlyCode.appendInt8(1);
    struct Case
    {
        QByteArray bytes;
        const char *line;
    };
    // The first input fails to parse as an ArgList; the second parses but lacks the text element.
    // Each stops at a different check with its own log line.
    for (const Case &c : {Case {QByteArray::fromHex("ff00ff"), "Invalid serializedResponseError"},
             Case {onlyCode.toByteArray(), "Wrong args; it="}}) {
        LogCapture log;
        const ResponseError error = ResponseError::fromByteArray(c.bytes);
        EXPECT_TRUE(error.isError());
        EXPECT_EQ(error.errorCode(), 1);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_TRUE(log.lines().first().text.startsWith(c.line)) << log.lines().first().text.toStdString();
    }
}
