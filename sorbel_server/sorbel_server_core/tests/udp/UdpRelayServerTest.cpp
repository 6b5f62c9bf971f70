#include "Engine.h"
#include "MembershipSliceWalk.h"
#include "SorbelServer.h"
#include "UserIntercomSummary.h"
#include "UserSessionDiagnosticSettings.h"
#include "UserSessionTestSupport.h"
#include "UserToRoomRelationEngine.h"
#include "crypt/AesCrypt.h"
#include "diagnostics/UdpPingRequest.h"
#include "serialization/ArgList.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "udp/UdpDatagramProcessorHandler.h"
#include "voip/AudioFrameEvent.h"
#include "voip/TransmitAudioFrameCommand.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

using client_server_protocol::NetworkMessageType;

namespace {

// A logged-in client as the relay meets it: a TLS connection bound to its session, which
// brings the session's UDP key, and a UDP socket on 127.0.0.1.
class UdpRelayServerTestClient
{
public:
    UdpRelayServerTestClient(user_session_test::SessionTestServer *server, qint64 userId)
        : m_tcp(std::make_unique<user_session_test::SessionTestClient>(server))
    {
        m_session = server->createSession(userId, ClientType::Windows);
        m_userSessionId = m_session->userSessionId();
        m_userSessionIdHash = m_session->userSessionIdHash();
        m_tcp->bindTo(m_session);
        m_udp.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_udp, &QUdpSocket::readyRead, &m_udp, [this] { collect(); });
    }

    // Null once the test has ended it.
    UserSession *session() const { return m_session; }
    void endSession()
    {
        delete m_session;
        m_session = nullptr;
    }
    // The key the server sent over TCP; empty until it came.
    QByteArray udpCryptKey() const
    {
        const QList<QByteArray> keys = m_tcp->receivedUdpCryptKeys();
        return keys.isEmpty() ? QByteArray() : keys.last();
    }
    bool waitForKey()
    {
        return test_support::runEventLoopUntil([this] { return !udpCryptKey().isEmpty(); });
    }

    void send(quint16 port, const client_server_protocol::NetworkMessage &message)
    {
        ArgList inner;
        inner.appendByteArray(m_userSessionId);
        inner.appendByteArray(message.toByteArray(false));
        AesCrypt cipher;
        ArgList outer;
        outer.appendByteArray(m_userSessionIdHash);
        outer.appendByteArray(cipher.encrypt(inner.toByteArray(), udpCryptKey()));
        m_udp.writeDatagram(outer.toByteArray(), QHostAddress::LocalHost, port);
    }

    // Pings until answered; true with an answer carrying the request id from the port.
    bool ping(quint16 port, qint32 requestId)
    {
        for (int attempt = 0; attempt < 150; ++attempt) {
            send(port, client_server_protocol::UdpPingRequest(requestId));
            if (test_support::runEventLoopUntil([&] { return answeredPing(requestId, port); }, 200))
                return true;
        }
        return false;
    }

    // The audio events received, opened under the key and naming the session.
    int audioFrameCount() const
    {
        int count = 0;
        for (const auto &message : m_received)
            count += message->type() == NetworkMessageType::AudioFrameEvent ? 1 : 0;
        return count;
    }
    void clear() { m_received.clear(); }

private:
    bool answeredPing(qint32 requestId, quint16 port) const
    {
        for (qsizetype i = 0; i < m_received.size(); ++i) {
            const auto &message = m_received.at(i);
            if (message->type() == NetworkMessageType::UdpPingResponse && m_senderPorts.at(i) == port
                && static_cast<const client_server_protocol::UdpPingResponse &>(*message).requestId()
                    == requestId)
                return true;
        }
        return false;
    }

    void collect()
    {
        while (m_udp.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = m_udp.receiveDatagram();
            if (!datagram.isValid())
                break;
            AesCrypt cipher;
            ArgList inner;
            QByteArray sessionId;
            QByteArray messageBytes;
            if (!ArgList::fromByteArray(cipher.decrypt(datagram.data(), udpCryptKey()), &inner)
                || !inner.getByteArray(0, &sessionId) || sessionId != m_userSessionId
                || !inner.getByteArray(1, &messageBytes))
                continue;
            QSharedPointer<client_server_protocol::NetworkMessage> message(
                client_server_protocol::NetworkMessage::createFromByteArray(messageBytes));
            if (message) {
                m_received.append(message);
                m_senderPorts.append(quint16(datagram.senderPort()));
            }
        }
    }

    std::unique_ptr<user_session_test::SessionTestClient> m_tcp;
    UserSession *m_session = nullptr;
    QByteArray m_userSessionId;
    QByteArray m_userSessionIdHash;
    QUdpSocket m_udp;
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> m_received;
    QList<quint16> m_senderPorts;
};

class UdpRelayServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        for (qint64 userId = 1; userId <= 3; ++userId)
            m_server->createUser(userId);
        // Made while the server runs: the relay learns the first members with the room.
        m_server->createRoom(10, {1, 2});
        // The relay has the table once it has been read again after the room came.
        const auto *relations = m_server->server()->findChild<UdpDatagramProcessorHandler *>();
        ASSERT_NE(relations, nullptr);
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return !relations->isReadingUserToRoomRelations(); }));
        m_port = m_server->port();
    }

    void TearDown() override
    {
        m_clients.clear();
        m_server.reset();
    }

    UdpRelayServerTestClient *join(
        qint64 userId, const QList<qint64> &receiveFrom, const QList<qint64> &streamTo)
    {
        m_clients.push_back(std::make_unique<UdpRelayServerTestClient>(m_server.get(), userId));
        UdpRelayServerTestClient *client = m_clients.back().get();
        EXPECT_TRUE(client->waitForKey());
        client->session()->setUserIntercomSummary(
            UserIntercomSummary(userId, FlatSet<qint64>(receiveFrom), FlatSet<qint64>(streamTo), {}, {}));
        EXPECT_TRUE(client->ping(m_port, qint32(userId)));
        return client;
    }

    void sendAudio(UdpRelayServerTestClient *sender)
    {
        sender->send(
            m_port, client_server_protocol::TransmitAudioFrameCommand(OldSorbelAudioFrame("voice", 1, 2)));
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    std::vector<std::unique_ptr<UdpRelayServerTestClient>> m_clients;
    quint16 m_port = 0;
};

} // namespace

// The server's sessions, keys, intercom summaries, echo settings and memberships reach the
// relay, which listens beside the TCP listener on its port.
TEST_F(UdpRelayServerTest, SessionsAndMembershipsOfTheServerReachTheRelay)
{
    UdpRelayServerTestClient *talker = join(1, {10}, {10});
    UdpRelayServerTestClient *listener = join(2, {10}, {});
    UdpRelayServerTestClient *outsider = join(3, {10}, {});

    sendAudio(talker);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->audioFrameCount() == 1; }));
    test_support::runEventLoopFor(150);
    EXPECT_EQ(talker->audioFrameCount(), 0);
    EXPECT_EQ(outsider->audioFrameCount(), 0);

    // Voice echo from the session's diagnostic settings; a new member from the engine, passed
    // to the relay in the turn of the change.
    talker->session()->setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings(true, false, false));
    const auto *relations = m_server->server()->findChild<UdpDatagramProcessorHandler *>();
    ASSERT_NE(relations, nullptr);
    const int changesBefore = relations->sentUserToRoomRelationChanges();
    m_server->engine()->userToRoomRelationEngine()->createUserToRoomRelation(UserToRoomRelation(3, 10, {}));
    EXPECT_EQ(relations->sentUserToRoomRelationChanges(), changesBefore + 1);
    sendAudio(talker);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return talker->audioFrameCount() == 1 && listener->audioFrameCount() == 2
            && outsider->audioFrameCount() == 1;
    })) << talker->audioFrameCount()
        << listener->audioFrameCount() << outsider->audioFrameCount();

    // A renewed key reaches the relay with the client's copy.
    listener->clear();
    const QByteArray oldKey = listener->udpCryptKey();
    QMetaObject::invokeMethod(listener->session(), "renewUdpCryptKey");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->udpCryptKey() != oldKey; }));
    sendAudio(talker);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return listener->audioFrameCount() == 1; }));

    // A member removed from the room, passed to the relay in the turn of the change, hears the
    // room no more.
    listener->clear();
    outsider->clear();
    const int changesBeforeRemoval = relations->sentUserToRoomRelationChanges();
    m_server->engine()->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(3, 10);
    EXPECT_EQ(relations->sentUserToRoomRelationChanges(), changesBeforeRemoval + 1);
    sendAudio(talker);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->audioFrameCount() == 1; }));
    test_support::runEventLoopFor(150);
    EXPECT_EQ(outsider->audioFrameCount(), 0);
}

TEST_F(UdpRelayServerTest, AnEndedSessionIsNoLongerKnownToTheRelay)
{
    UdpRelayServerTestClient *listener = join(2, {10}, {});
    test_support::LogCapture log;
    listener->endSession();
    // A datagram may be lost on a loaded machine: the ping goes again until the relay tells.
    QTimer resend;
    QObject::connect(&resend, &QTimer::timeout, &resend,
        [&] { listener->send(m_port, client_server_protocol::UdpPingRequest(5)); });
    listener->send(m_port, client_server_protocol::UdpPingRequest(5));
    resend.start(500);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return log.contains(QtWarningMsg, "UdpConnection not found by userSessionIdHash"); }, 60000));
}

// The relay's table of memberships is read a slice per turn, not in the turn that starts the
// relay, and passed on whole once read; a change of a membership after that is passed on as
// the one change it is.
TEST(UdpRelayMembershipTableTest, TheMembershipsAreReadASlicePerTurn)
{
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    user_session_test::SessionTestServer server(folder.path());
    constexpr int MemberCount = 2 * MembershipSliceWalk::DefaultSliceRows + 500;
    QList<qint64> memberIds;
    for (qint64 userId = 1; userId <= MemberCount + 1; ++userId) {
        server.createUser(userId);
        if (userId <= MemberCount)
            memberIds.append(userId);
    }
    server.createRoom(10, memberIds);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !server.server()->findChild<UdpDatagramProcessorHandler *>()->isReadingUserToRoomRelations();
    }));

    // A relay handler made as the server makes its own when it starts.
    auto *handler = new UdpDatagramProcessorHandler(server.server()->udpDatagramProcessor(), server.server());
    EXPECT_TRUE(handler->isReadingUserToRoomRelations());
    EXPECT_EQ(handler->sentUserToRoomRelationTables(), 0) << "the table was read in the start's turn";
    int turns = 0;
    while (handler->isReadingUserToRoomRelations() && turns < 1000) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_EQ(handler->sentUserToRoomRelationTables(), 1);
    EXPECT_GE(turns, MemberCount / MembershipSliceWalk::DefaultSliceRows + 1)
        << "the memberships were read in " << turns << " turns";

    server.engine()->userToRoomRelationEngine()->createUserToRoomRelation(
        UserToRoomRelation(MemberCount + 1, 10, {}));
    EXPECT_EQ(handler->sentUserToRoomRelationChanges(), 1);
    EXPECT_EQ(handler->sentUserToRoomRelationTables(), 1);
    EXPECT_EQ(handler->userToRoomRelationWalks(), 1);
    delete handler;
}
