#include "support/HttpTestServer.h"

#include "Engine.h"
#include "HttpServer.h"
#include "PeerOutputLedger.h"
#include "Room.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using http_test::HttpTestServer;

namespace {

// For one page: the pages come one after another, and a wait for all of them lasts as long as
// they keep coming.
constexpr int LargeListingWaitMillis = 60000;
constexpr qint64 LargeListingRoomId = 40;
// 1,000,000 units of U+0001 are written as 6,000,000 bytes: one message passes the page's
// 1,048,576 bytes, so each page holds one, far past what a member may hold, and more than
// the kernel takes into a socket's send buffer (4 MiB at most by default).
constexpr int LargeListingTextUnits = 1000000;
constexpr int LargeListingMessageCount = 2;

// A TLS client that takes little of what it is sent until it reads: small buffers of its own.
class LargeListingClient
{
public:
    LargeListingClient(quint16 port, const QHostAddress &localAddress)
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.setReadBufferSize(4096);
        m_socket.bind(localAddress);
        m_socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8192);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    bool isEncrypted() const { return m_socket.isEncrypted(); }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    qint64 unread() const { return m_socket.bytesAvailable(); }
    // Reads from now on; whether a whole answer has come.
    bool readAnswer()
    {
        m_socket.setReadBufferSize(0);
        m_received += m_socket.readAll();
        const qsizetype headEnd = m_received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = m_received.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length: ");
        if (at < 0)
            return false;
        const qint64 length = head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
        return m_received.size() >= headEnd + 4 + length;
    }
    // What has come so far, read or not.
    qint64 received() const { return m_received.size() + m_socket.bytesAvailable(); }
    QJsonObject json() const
    {
        return QJsonDocument::fromJson(m_received.mid(m_received.indexOf("\r\n\r\n") + 4)).object();
    }

private:
    QSslSocket m_socket;
    QByteArray m_received;
};

class LargeListingBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<HttpTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet members;
        members.insert(UserToRoomRelation(1, LargeListingRoomId, {}));
        members.insert(UserToRoomRelation(2, LargeListingRoomId, {}));
        m_server->engine()->roomEngine()->createRoom(
            Room(LargeListingRoomId, RoomType::Public, QStringLiteral("large"), RoomProperties(), now, now),
            members);
        for (int n = 0; n < LargeListingMessageCount; ++n) {
            m_ids.append(m_server->engine()->textMessageEngine()->createTextMessage(1, LargeListingRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain,
                QString(LargeListingTextUnits, QChar(1)) + QString::number(n), TextMessageProperties()));
        }
        m_server->finishTurn();
    }

    const PeerOutputLedger *ledger() const
    {
        auto *processor = qobject_cast<http_request_processor_impl::HttpRequestProcessorImpl *>(
            m_server->httpRequestProcessor());
        return processor->httpServer()->outputLedger().get();
    }

    // With one token of the user: a newer one would replace it.
    QByteArray listingRequest(const QByteArray &token)
    {
        return "GET /api/v1/rooms/" + QByteArray::number(LargeListingRoomId)
            + "/messages HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n"
              "Authorization: Bearer "
            + token + "\r\n\r\n";
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;
    QList<qint64> m_ids;
};

} // namespace

// Many connections of one member from one address ask for a large listing and read nothing:
// the page is counted at its worst case before it is built, so one page is built and handed
// to a socket at a time; the other requests wait, read and not carried out. Another member
// from another address is served meanwhile. Once they read, every page arrives whole.
TEST_F(LargeListingBoundsTest, ManyUnreadConnectionsOfAMemberHoldOneLargePageAtATime)
{
    constexpr int connections = 3;
    const QHostAddress hostile(QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<LargeListingClient>> clients;
    for (int c = 0; c < connections; ++c)
        clients.push_back(std::make_unique<LargeListingClient>(m_server->port(), hostile));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return std::all_of(clients.begin(), clients.end(), [](auto &c) { return c->isEncrypted(); }); },
        LargeListingWaitMillis));
    const QByteArray request = listingRequest(m_server->createAccessToken(1).toHex());
    for (auto &client : clients)
        client->send(request);

    // One page goes out; the other connections wait in the ledger (the one writing waits for
    // its peer to read too).
    const auto receiving = [&] {
        return std::count_if(clients.begin(), clients.end(), [](auto &c) { return c->unread() > 0; });
    };
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return receiving() == 1 && ledger()->waiterCount() == connections; }, LargeListingWaitMillis))
        << receiving() << " " << ledger()->waiterCount();
    // The member from another address gets its page meanwhile.
    const http_test::CurlResult other = m_server->curl({QStringLiteral("-H"),
        QStringLiteral("Authorization: Bearer ")
            + QString::fromLatin1(m_server->createAccessToken(2).toHex()),
        m_server->url(QStringLiteral("/api/v1/rooms/%1/messages").arg(LargeListingRoomId))});
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(
        QJsonDocument::fromJson(other.body).object().value(QStringLiteral("messages")).toArray().size(), 1);
    EXPECT_EQ(receiving(), 1);
    // What the server holds for the member: no more than one page of 6,000,000 written bytes
    // and its frame, less what the kernel took.
    EXPECT_LE(ledger()->byPeer(PeerKey(hostile)), 6100000);
    EXPECT_GE(ledger()->byPeer(PeerKey(hostile)), 1000000);

    // They read: every page comes, whole, the same page for each.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            bool all = true;
            for (auto &client : clients)
                all = client->readAnswer() && all;
            return all;
        },
        [&] {
            qint64 received = 0;
            for (auto &client : clients)
                received += client->received();
            return received;
        },
        LargeListingWaitMillis));
    for (auto &client : clients) {
        const QJsonArray messages = client->json().value(QStringLiteral("messages")).toArray();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages.first().toObject().value(QStringLiteral("messageId")).toInteger(), m_ids.first());
    }
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return ledger()->byPeer(PeerKey(hostile)) == 0; }, LargeListingWaitMillis));
}
