/*
 * Checks the bytes that toByteArray writes and that decoding them gives an equal message. The form
 * is a little-endian 16-bit type code followed by the tagged argument list. When the caller allows
 * it, the type permits it and the list exceeds 256 bytes, the compression mark goes first and the
 * list passes through qCompress. Small messages are compared with literal bytes, and the samples
 * then go through both settings. Null state is not part of the form.
 */
#include "SampleMessages.h"

#include "ServerErrorEvent.h"
#include "core/Request.h"
#include "core/UserSessionIdHash.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <memory>

using namespace client_server_protocol;
using test_support::LogCapture;

TEST(MessageEncodingTest, LogoutResponseWithoutErrorEncodesAsIdAndEmptyError)
{
    const LogoutResponse response(5, ResponseError());
    // Type 160, Int32 5, ByteArray of length 0.
    EXPECT_EQ(response.toByteArray(false),
        QByteArray::fromHex("a000"
                            "0605000000"
                            "1800000000"));
    // Allowing compression changes nothing here, since the ten argument bytes are far below the
    // limit.
    EXPECT_EQ(response.toByteArray(true), response.toByteArray(false));
    EXPECT_EQ(response.toString(),
        "LogoutResponse[m_requestId=5, m_error=ResponseError[m_errorCode=0, m_errorText=]]");
}

TEST(MessageEncodingTest, LogoutRequestIsItsIdAlone)
{
    const LogoutRequest request(5);
    EXPECT_EQ(request.toString(), "LogoutRequest[requestId()=5]");
    EXPECT_EQ(request.toArgs().toByteArray(), QByteArray::fromHex("0605000000"));
    EXPECT_EQ(request.toByteArray(false), QByteArray::fromHex("9f000605000000"));
    EXPECT_TRUE(request.isRequest());
    EXPECT_FALSE(request.isResponse());
    EXPECT_EQ(LogoutRequest().toString(), "LogoutRequest[Null]");
    EXPECT_EQ(LogoutResponse().toString(), "LogoutResponse[Null]");
}

TEST(MessageEncodingTest, BaseTextsOfRequestAndResponse)
{
    // The qualified call bypasses virtual dispatch and reaches the base class's text, which a
    // plain call would replace with that of LogoutRequest.
    EXPECT_EQ(LogoutRequest(7).Request::toString(), "Request[m_requestId=7]");
    EXPECT_EQ(LogoutRequest().Request::toString(), "Request[Null]");
    EXPECT_EQ(LogoutResponse().Response::toString(), "Response[Null]");
}

TEST(MessageEncodingTest, CompressionStartsAbove256ArgumentBytes)
{
    // A String element costs 5 bytes besides its text.
    const ServerErrorEvent exactly256(QString(251, QLatin1Char('a')));
    // 251 + 5 = 256 and 252 + 5 = 257, so the two events sit on either side of the limit, and 256
    // itself stays plain.
    const ServerErrorEvent bytes257(QString(252, QLatin1Char('a')));
    ASSERT_EQ(exactly256.toArgs().toByteArray().size(), 256);

    EXPECT_EQ(exactly256.toByteArray(true).left(2), QByteArray::fromHex("4600"));
    const QByteArray compressed = bytes257.toByteArray(true);
    EXPECT_EQ(compressed.left(4), QByteArray::fromHex("007f4600"));
    // mid(4) skips the mark and the type code 70 (46 00). The rest is the whole argument block,
    // including the size prefix that qCompress adds.
    EXPECT_EQ(compressed.mid(4), qCompress(bytes257.toArgs().toByteArray()));
    EXPECT_EQ(bytes257.toByteArray(false).left(2), QByteArray::fromHex("4600"));
}

TEST(MessageEncodingTest, NullMessageEncodesItsDefaults)
{
    const QByteArray bytes = ServerErrorEvent().toByteArray(false);
    EXPECT_EQ(bytes,
        QByteArray::fromHex("4600"
                            "1a00000000"));
    const std::unique_ptr<NetworkMessage> decoded(NetworkMessage::createFromByteArray(bytes));
    ASSERT_NE(decoded, nullptr);
    // The null event was written as an empty String, tag 1a and a zero length, with nothing to
    // mark it as null, so it comes back as a valid message.
    EXPECT_FALSE(decoded->isNull());
}

TEST(MessageEncodingTest, EveryClassRoundTripsPlainAndCompressed)
{
    LogCapture log;
    for (const auto &samples : {sampleMessages(), largeSampleMessages()}) {
        for (const QSharedPointer<NetworkMessage> &message : samples) {
            EXPECT_EQ(message->toString().section(QLatin1Char('['), 0, 0), message->type().name());
            for (bool compressionAllowed : {false, true}) {
                const QByteArray bytes = message->toByteArray(compressionAllowed);
                const QByteArray copy = bytes;
                const std::unique_ptr<NetworkMessage> decoded(NetworkMessage::createFromByteArray(bytes));
                ASSERT_NE(decoded, nullptr) << message->toString().toStdString();
                EXPECT_EQ(bytes, copy);
                EXPECT_EQ(decoded->type(), message->type());
                EXPECT_FALSE(decoded->isNull());
                EXPECT_EQ(decoded->isRequest(), message->isRequest());
                EXPECT_EQ(decoded->isResponse(), message->isResponse());
                EXPECT_EQ(decoded->toArgs(), message->toArgs()) << message->toString().toStdString();
                EXPECT_EQ(decoded->toString(), message->toString());
                // The expectation is worked out apart from the encoder: a list above 256 bytes
                // must still stay plain if its type is never compressed.
                const bool expectCompressed = compressionAllowed && message->type().isCompressible()
                    && message->toArgs().toByteArray().size() > 256;
                EXPECT_EQ(bytes.startsWith(QByteArray::fromHex("007f")), expectCompressed)
                    << message->toString().toStdString();
            }
        }
    }
    // The capture spans both sample sets, so a line logged while encoding, decoding or printing
    // any sample fails the test.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(MessageEncodingTest, ExtraTrailingElementIsIgnoredAndWiderIntegerIsRefused)
{
    ArgList longer;
    longer.appendInt32(3);
    longer.appendString(QStringLiteral("extra"));
    // fromArgs reads from the front and does not demand an exact element count, so the longer list
    // still gives a valid request.
    const LogoutRequest fromLonger = LogoutRequest::fromArgs(longer);
    EXPECT_FALSE(fromLonger.isNull());
    EXPECT_EQ(fromLonger.requestId(), 3);

    LogCapture log;
    ArgList wider;
    wider.appendInt64(3);
    // An Int64 is not narrowed to the expected Int32 even though its value 3 would fit; the
    // refused request is null and reports id 0.
    const LogoutRequest fromWider = LogoutRequest::fromArgs(wider);
    EXPECT_TRUE(fromWider.isNull());
    EXPECT_EQ(fromWider.requestId(), 0);
    EXPECT_EQ(log.linesContaining("Wrong args:").size(), 1);
}

TEST(MessageEncodingTest, UserSessionIdHashIsTheFirst16BytesOfSha1)
{
    for (const QByteArray &id : {QByteArray(), QByteArray(32, '\x5a')}) {
        const QByteArray hash = userSessionIdHash(id);
        EXPECT_EQ(hash.size(), 16);
        // SHA-1 gives 20 bytes, of which the last 4 are dropped. An empty id is hashed as well and
        // still gives 16 bytes.
        EXPECT_EQ(hash, QCryptographicHash::hash(id, QCryptographicHash::Sha1).left(16));
    }
}
