#include "PeerOutputLedger.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpServer.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using http_request_processor_impl::WebSocketConnection;
using http_request_processor_impl::WebSocketServerSettings;
using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

// Room 10: users 1 and 2.
class WebSocketOutputLedgerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<StreamTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        m_server->createRoom(10, {1, 2});
    }

    // A stream of a new session of the user from a client that sends the upgrade and then
    // never reads: its receive window fills, then the server's socket buffer, then what waits
    // in the server.
    std::unique_ptr<QSslSocket> openUnreadStream(qint64 userId)
    {
        UserSession *session = m_server->createSession(userId);
        auto socket = std::make_unique<QSslSocket>();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setReadBufferSize(4096);
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8192);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
        EXPECT_TRUE(test_support::runEventLoopUntil([&socket] { return socket->isEncrypted(); }));
        const int before = streamCount();
        socket->write(
            "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nCookie: "
            "SorbelUserSessionId="
            + streamCookieValue(session).toLatin1() + "\r\n\r\n");
        EXPECT_TRUE(test_support::runEventLoopUntil([this, before] { return streamCount() == before + 1; }));
        return socket;
    }

    int streamCount() const { return int(m_server->webSocketServer()->connections().size()); }

    // What the streams of the user hold now, as each stream sees it: frames held and bytes
    // its sockets have not written; and how many of them are open, not closing.
    qint64 heldByStreamsOf(qint64 userId, int *open) const
    {
        qint64 held = 0;
        *open = 0;
        for (const WebSocketConnection *connection : m_server->webSocketServer()->connections()) {
            if (connection->userSession() != nullptr && connection->userSession()->userId() == userId) {
                held += connection->pendingOutputBytes();
                *open += connection->isClosing() ? 0 : 1;
            }
        }
        return held;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StreamTestServer> m_server;
};

} // namespace

// Streams of one member that never read share one bound: each may hold up to the stream's
// own limit, but together they hold no more than the account's; a stream whose events would
// pass it is closed with 1008, and another member's stream goes on receiving.
TEST_F(WebSocketOutputLedgerTest, StreamsOfOneMemberThatDoNotReadShareTheAccountsBound)
{
    WebSocketServerSettings settings;
    settings.maxPendingOutputSize = 256 * 1024;
    settings.maxPendingOutputPerAccount = 512 * 1024;
    settings.closeTimeoutMillis = 600000;
    m_server->webSocketServer()->setSettings(settings);
    constexpr int streams = 6;
    std::vector<std::unique_ptr<QSslSocket>> unread;
    for (int i = 0; i < streams; ++i) {
        unread.push_back(openUnreadStream(1));
    }
    StreamTestClient reader(m_server->port(), streamCookieValue(m_server->createSession(2)));
    ASSERT_TRUE(reader.waitConnected());
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCount() == streams + 1; }));

    const PeerOutputLedger *ledger = m_server->httpRequestProcessor()->httpServer()->outputLedger().get();
    const QString text(60000, QLatin1Char('x'));
    qint64 mostHeld = 0;
    int open = 0;
    constexpr int messages = 100;
    for (int i = 0; i < messages; ++i) {
        m_server->createTextMessage(2, 10, text);
        mostHeld = qMax(mostHeld, heldByStreamsOf(1, &open));
        // The ledger may learn of bytes that left a moment late, never of bytes that came.
        EXPECT_GE(ledger->byAccount(QStringLiteral("user:1")), heldByStreamsOf(1, &open)) << i;
    }
    // Without the shared bound each stream would hold up to its own limit: 6 times 256 KiB.
    EXPECT_LE(mostHeld, 512 * 1024);
    EXPECT_GT(mostHeld, 256 * 1024);
    // Streams were closed: the rest hold what the account may.
    EXPECT_LT(open, streams);
    // Those closed got the 1008 close frame behind what they had; the reader got every event.
    ASSERT_TRUE(reader.waitForEvents(2 * messages));
    EXPECT_TRUE(reader.isConnected());
    EXPECT_EQ(ledger->byAccount(QStringLiteral("user:2")), 0);
}
