/*
 * Checks how the handshake and connection messages are read from argument lists, above all when
 * optional elements are absent or values are unusable. Lists are built by hand and passed to
 * fromArgs, and the result is examined through its getters and its printed text. Depending on the
 * fault, a message becomes null, or stays valid with a fallback value, and LogCapture shows what
 * was reported.
 */
#include "ServerErrorEvent.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/RenewWebApiAccessTokenResponse.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
using test_support::LogCapture;

TEST(HandshakeMessagesTest, HandshakeRequestOptionalElements)
{
    // The smallest valid request has two elements, and each later list extends a copy of the one
    // before: two, then four, then five elements.
    ArgList versionOnly;
    versionOnly.appendInt32(1);
    versionOnly.appendInt32(21);
    const HandshakeRequest bare = HandshakeRequest::fromArgs(versionOnly);
    ASSERT_FALSE(bare.isNull());
    EXPECT_EQ(bare.clientProtocolVersion(), 21);
    // Absent elements read as an empty host, port 0 and no types, without making the request null.
    EXPECT_TRUE(bare.sorbelServerHostPort().host().isEmpty());
    EXPECT_EQ(bare.sorbelServerHostPort().port(), 0);
    EXPECT_TRUE(bare.networkMessageTypesSupportedByClient().isEmpty());

    ArgList withHost = versionOnly;
    withHost.appendString(QStringLiteral("chat.example"));
    withHost.appendUInt16(55443);
    const HandshakeRequest hostOnly = HandshakeRequest::fromArgs(withHost);
    ASSERT_FALSE(hostOnly.isNull());
    EXPECT_EQ(hostOnly.sorbelServerHostPort(), HostPort(QStringLiteral("chat.example"), 55443));
    EXPECT_TRUE(hostOnly.networkMessageTypesSupportedByClient().isEmpty());

    ArgList withTypes = withHost;
    // Given unsorted and with 5 twice. The request keeps them sorted and without duplicates, as 1,
    // 3, 5, 32512.
    withTypes.appendInt16List({5, 1, 32512, 5, 3});
    const HandshakeRequest full = HandshakeRequest::fromArgs(withTypes);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.networkMessageTypesSupportedByClient(), QList<qint16>({1, 3, 5, 32512}));
    EXPECT_TRUE(full.isNetworkMessageTypeSupportedByClient(
        NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
    // A client that sent no list counts as not supporting the type.
    EXPECT_FALSE(hostOnly.isNetworkMessageTypeSupportedByClient(
        NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
}

TEST(HandshakeMessagesTest, HandshakeRequestWithHostButNoPortLogsTheReaderText)
{
    ArgList args;
    args.appendInt32(1);
    args.appendInt32(21);
    args.appendString(QStringLiteral("chat.example"));
    LogCapture log;
    // Host and port are optional only as a pair. Once index 2 holds a host, the port at index 3 is
    // required and its absence makes the whole request null.
    EXPECT_TRUE(HandshakeRequest::fromArgs(args).isNull());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "\"Cannot read quint16 by index 3\"");
}

TEST(HandshakeMessagesTest, HandshakeResponseTurnsAnInvalidRedirectIntoTheNullAddress)
{
    // Each address lacks one half: the first has a port but no host, the second a host but port 0.
    for (const HostPort &redirect :
        {HostPort(QString(), 443), HostPort(QStringLiteral("other.example"), 0)}) {
        ArgList args;
        args.appendInt32(2);
        args.appendByteArray(QByteArray());
        args.appendInt16(21);
        args.appendInt16(21);
        args.appendString(redirect.host());
        args.appendUInt16(redirect.port());
        const HandshakeResponse response = HandshakeResponse::fromArgs(args);
        // A bad redirect does not spoil the response, which stays valid and only loses the
        // redirect.
        ASSERT_FALSE(response.isNull());
        EXPECT_TRUE(response.redirectHostPort().isNull());
        EXPECT_TRUE(response.serverId().isEmpty());
        EXPECT_TRUE(response.toString().contains("m_redirectHostPort=HostPort[Null]"))
            << response.toString().toStdString();
    }
    // A response built from an error alone has neutral values in its other fields, so they mean
    // nothing until the error has been checked.
    const HandshakeResponse failed(4, ResponseError(QStringLiteral("no")));
    EXPECT_EQ(failed.minProtocolVersionSupportedByServer(), 0);
    EXPECT_TRUE(failed.redirectHostPort().isNull());
    EXPECT_TRUE(failed.networkMessageTypesSupportedByServer().isEmpty());
}

TEST(HandshakeMessagesTest, InitConnectionStatusAndSessionIdPrint)
{
    ArgList args;
    args.appendInt32(6);
    // The element has the right kind, but 2 is no known status. The response stays valid, the
    // value is logged and the status falls back to UnknownError.
    args.appendInt8(2);
    LogCapture log;
    const InitConnectionResponse response = InitConnectionResponse::fromArgs(args);
    EXPECT_FALSE(response.isNull());
    EXPECT_EQ(response.status(), InitConnectionResponse::Status::UnknownError);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "Unexpected statusValue: 2");
    EXPECT_EQ(InitConnectionResponse().status(), InitConnectionResponse::Status::UnknownError);
    // The print shows the number of the fallback status, 3, and not the 2 that was received.
    EXPECT_TRUE(response.toString().endsWith("m_status=3]"));

    // The session id is a secret, so the print gives its length of 3 bytes in place of its
    // content.
    const InitConnectionRequest request(7, QByteArray::fromHex("a1b2c3"));
    EXPECT_EQ(request.toString(), "InitConnectionRequest[requestId()=7, m_userSessionId.size()=3]");
    const RenewWebApiAccessTokenResponse token(8, QByteArray::fromHex("a1b2c3d4"));
    // The token's bytes must not appear in the print either, not even as hex.
    EXPECT_FALSE(token.toString().contains("a1b2"));
}

TEST(HandshakeMessagesTest, ServerErrorEventNeedsItsExplanation)
{
    LogCapture log;
    // The explanation is the only content of the event, so an empty list gives a null event and a
    // logged refusal.
    const ServerErrorEvent event = ServerErrorEvent::fromArgs(ArgList());
    EXPECT_TRUE(event.isNull());
    EXPECT_EQ(event.toString(), "ServerErrorEvent[Null]");
    EXPECT_EQ(log.linesContaining("Wrong args:").size(), 1);
    EXPECT_EQ(ServerErrorEvent(QStringLiteral("Unhandled case: 5")).toString(),
        "ServerErrorEvent[m_explanation=Unhandled case: 5]");
}
