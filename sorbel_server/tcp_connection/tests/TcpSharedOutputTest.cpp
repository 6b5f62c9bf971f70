#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "TcpOutgoingMessage.h"
#include "TcpOutputBatch.h"
#include "diagnostics/TcpPingResponse.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "impl/TcpOutputMailbox.h"
#include "impl/TcpSocketWorkerThread.h"
#include "serialization/ArgList.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "user_picture/UserPictureChangedEvent.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using client_server_protocol::HandshakeRequest;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::TcpPingResponse;
using client_server_protocol::UserPictureChangedEvent;

// The frame a connection used to make of a message for a client of each kind.
QByteArray sharedOutputOwnFrame(const NetworkMessage &message, bool compressionAllowed)
{
    return DataFrame(message.toByteArray(compressionAllowed)).toByteArray();
}

// An error event whose arguments take exactly the given number of bytes.
ServerErrorEvent sharedOutputEventOfArgumentSize(qsizetype argumentSize)
{
    for (int length = 0; length < 2 * argumentSize; ++length) {
        ServerErrorEvent event(QString(length, QLatin1Char('e')));
        if (event.toArgs().toByteArray().size() == argumentSize) {
            return event;
        }
    }
    ADD_FAILURE() << "no event with " << argumentSize << " argument bytes";
    return ServerErrorEvent();
}

TEST(TcpOutgoingMessageTest, FramesEqualTheMessagesOwnEncodingForPlainAndCompressingClients)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<NetworkMessage> message;
        bool isCompressedForm;
    };
    const std::vector<Case> cases {
        {"small", std::make_shared<ServerErrorEvent>(QStringLiteral("e")), false},
        {"arguments of exactly 256 bytes stay plain",
            std::make_shared<ServerErrorEvent>(sharedOutputEventOfArgumentSize(256)), false},
        {"arguments of 257 bytes are compressed",
            std::make_shared<ServerErrorEvent>(sharedOutputEventOfArgumentSize(257)), true},
        {"large", std::make_shared<ServerErrorEvent>(QString(5000, QLatin1Char('x'))), true},
        {"large of a type that is never compressed",
            std::make_shared<UserPictureChangedEvent>(
                UserPicture(7, QByteArray(4000, 'p'), UserPictureProperties(), 1, 2)),
            false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 encodingsBefore = TcpOutgoingMessage::argumentEncodingCount();
        const qint64 compressionsBefore = TcpOutgoingMessage::compressionCount();
        const TcpOutgoingMessagePointer outgoing = TcpOutgoingMessage::copyOf(*c.message);
        ASSERT_TRUE(outgoing);
        const QByteArray plain = sharedOutputOwnFrame(*c.message, false);
        const QByteArray compressing = sharedOutputOwnFrame(*c.message, true);
        EXPECT_EQ(plain == compressing, !c.isCompressedForm);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(outgoing->frame(TcpOutgoingMessage::Compression::NotAllowed), plain);
            EXPECT_EQ(outgoing->frame(TcpOutgoingMessage::Compression::Allowed), compressing);
        }
        EXPECT_EQ(outgoing->plainFrameSize(), plain.size());
        EXPECT_EQ(TcpOutgoingMessage::argumentEncodingCount() - encodingsBefore, 1);
        EXPECT_EQ(TcpOutgoingMessage::compressionCount() - compressionsBefore, c.isCompressedForm ? 1 : 0);
    }
}

// A pool on a few threads whose connections and clients are kept in the order they came.
class TcpSharedOutputTest : public ::testing::Test
{
protected:
    static TcpConnectionSettings settings()
    {
        TcpConnectionSettings settings = tcpTestSettings();
        settings.workerThreadCount = 3;
        return settings;
    }

    TcpSharedOutputTest()
        : m_pool(settings())
        , m_receiver(&m_pool)
        , m_listener(&m_pool)
    {
        QObject::connect(
            &m_pool, &TcpConnectionPool::connectionCreated, &m_pool, [this](TcpConnection *connection) {
                m_connections.append(connection);
                if (onConnectionCreated) {
                    onConnectionCreated(connection);
                }
            });
    }

    void openClients(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_clients.push_back(std::make_unique<TcpTestClient>(m_listener.port()));
        }
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return m_connections.size() == count; }, [&] { return qint64(m_connections.size()); }))
            << "no connection came for 30 s; " << m_connections.size() << " of " << count << " came";
    }

    // What the clients have had: payloads, and ends of their connections.
    qint64 clientProgress() const
    {
        qint64 progress = 0;
        for (const auto &client : m_clients) {
            progress += client->receivedPayloads().size()
                + (client->socket()->state() == QAbstractSocket::UnconnectedState);
        }
        return progress;
    }

    // Waits until every client has at least this many payloads, for as long as payloads come
    // to any of them.
    testing::AssertionResult waitForPayloadsOfAll(int count)
    {
        const auto hasThem = [count](const std::unique_ptr<TcpTestClient> &client) {
            return client->receivedPayloads().size() >= count;
        };
        if (test_support::runEventLoopWhileProgressing(
                [&] { return std::all_of(m_clients.cbegin(), m_clients.cend(), hasThem); },
                [this] { return clientProgress(); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
            << "no payload came for 30 s; " << std::count_if(m_clients.cbegin(), m_clients.cend(), hasThem)
            << " of " << m_clients.size() << " clients have " << count;
    }

    // Waits until the server has closed every client's connection, for as long as payloads
    // come or connections end.
    testing::AssertionResult waitAllDisconnected()
    {
        const auto isClosed = [](const std::unique_ptr<TcpTestClient> &client) {
            return client->socket()->state() == QAbstractSocket::UnconnectedState;
        };
        if (test_support::runEventLoopWhileProgressing(
                [&] { return std::all_of(m_clients.cbegin(), m_clients.cend(), isClosed); },
                [this] { return clientProgress(); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "no connection ended for 30 s; "
                                           << std::count_if(m_clients.cbegin(), m_clients.cend(), isClosed)
                                           << " of " << m_clients.size() << " are closed";
    }

    qint64 batchCount() const
    {
        qint64 count = 0;
        for (QThread *thread : m_pool.workerThreads()) {
            count += static_cast<tcp_connection_impl::TcpSocketWorkerThread *>(thread)
                         ->outputMailbox()
                         ->batchCount();
        }
        return count;
    }

    // First, so that it outlives the worker threads that log into it.
    test_support::LogCapture m_log;
    TcpConnectionPool m_pool;
    TcpTestReceiver m_receiver;
    TcpTestListener m_listener;
    std::function<void(TcpConnection *)> onConnectionCreated;
    TcpConnectionList m_connections;
    std::vector<std::unique_ptr<TcpTestClient>> m_clients;
};

// One event to 200 connections, half of whose clients take compressed messages: every client
// gets exactly the bytes that its own encoding of the event gave, the event's arguments are
// encoded once and compressed once, and each worker thread is handed the broadcast in one go.
TEST_F(TcpSharedOutputTest, OneEventToTwoHundredConnectionsIsEncodedOnceAndArrivesByteForByte)
{
    constexpr int ClientCount = 200;
    openClients(ClientCount);
    for (int i = 0; i < ClientCount; ++i) {
        QList<qint16> types {1, 3, 70};
        if (i % 2 == 0) {
            types.append(qint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
        }
        m_clients[size_t(i)]->send(HandshakeRequest(1, 21, HostPort("127.0.0.1", m_listener.port()), types));
    }
    ASSERT_TRUE(waitForPayloadsOfAll(1)) << "handshake answers";

    const ServerErrorEvent event(QString(3000, QLatin1Char('b')));
    const qint64 encodingsBefore = TcpOutgoingMessage::argumentEncodingCount();
    const qint64 compressionsBefore = TcpOutgoingMessage::compressionCount();
    const qint64 batchesBefore = batchCount();
    m_connections.sendToAll(event);
    EXPECT_LE(batchCount() - batchesBefore, m_pool.workerThreads().size());

    ASSERT_TRUE(waitForPayloadsOfAll(2)) << "the event";
    const QByteArray plain = event.toByteArray(false);
    const QByteArray compressed = event.toByteArray(true);
    ASSERT_NE(plain, compressed);
    for (int i = 0; i < ClientCount; ++i) {
        TcpTestClient &client = *m_clients[size_t(i)];
        ASSERT_EQ(client.receivedPayloads().size(), 2) << "client " << i;
        EXPECT_EQ(client.receivedPayloads().at(1), i % 2 == 0 ? compressed : plain) << "client " << i;
    }
    EXPECT_EQ(TcpOutgoingMessage::argumentEncodingCount() - encodingsBefore, 1);
    EXPECT_EQ(TcpOutgoingMessage::compressionCount() - compressionsBefore, 1);
}

// Messages sent before a worker reaches its thread, in batches, one by one between batches and
// as broadcasts, while the worker threads take batches at their own pace: each client gets its
// messages in the order they were sent to its connection, and the close request after them
// lets them all out first.
TEST_F(TcpSharedOutputTest, EachConnectionKeepsItsOrderAcrossBatchesSingleSendsAndTheWaitBeforeItsThread)
{
    constexpr int ClientCount = 6;
    constexpr int Rounds = 40;
    onConnectionCreated = [](TcpConnection *connection) {
        // Before the worker has moved to its thread.
        connection->sendToClient(TcpPingResponse(0, 0, 0));
        connection->sendToClient(TcpPingResponse(1, 0, 0));
    };
    openClients(ClientCount);
    for (TcpConnection *connection : m_connections) {
        connection->setClientProtocolVersion(21);
    }

    qint32 nextId = 2;
    for (int round = 0; round < Rounds; ++round) {
        {
            const TcpOutputBatch batch;
            for (TcpConnection *connection : m_connections) {
                connection->sendToClient(TcpPingResponse(nextId, round, 0));
            }
            // Nested: handed over with the outer batch.
            const TcpOutputBatch inner;
            m_connections.sendToAll(TcpPingResponse(nextId + 1, round, 1));
        }
        for (TcpConnection *connection : m_connections) {
            connection->sendToClient(TcpPingResponse(nextId + 2, round, 2));
        }
        nextId += 3;
        if (round % 3 == 0) {
            QCoreApplication::processEvents();
        }
    }
    for (TcpConnection *connection : m_connections) {
        connection->closeAfterPendingOutput();
    }

    ASSERT_TRUE(waitForPayloadsOfAll(nextId)) << "the messages";
    ASSERT_TRUE(waitAllDisconnected()) << "the close after the messages";
    for (int i = 0; i < ClientCount; ++i) {
        TcpTestClient &client = *m_clients[size_t(i)];
        QList<qint32> ids;
        for (const QByteArray &payload : client.receivedPayloads()) {
            std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
            ASSERT_TRUE(message);
            ASSERT_EQ(message->type(), NetworkMessageType::TcpPingResponse);
            ids.append(static_cast<const TcpPingResponse &>(*message).requestId());
        }
        QList<qint32> expected;
        for (qint32 id = 0; id < nextId; ++id) {
            expected.append(id);
        }
        EXPECT_EQ(ids, expected) << "client " << i;
    }
}

// A burst of small messages to one connection, as a restore's end gives a presence event per
// restored user to each administrator: they arrive whole and in order, and the worker hands
// them to its socket a record's worth at a time, not one write (and one TLS record and system
// call) per message, so that the other connections of its thread are not kept waiting behind
// them.
TEST_F(TcpSharedOutputTest, ABurstOfSmallMessagesIsWrittenARecordAtATime)
{
    constexpr qint32 MessageCount = 3000;
    openClients(1);
    TcpConnection *connection = m_connections.first();
    connection->setClientProtocolVersion(21);
    const TcpConnectionStatistics &statistics = connection->statistics();
    const qint64 writesBefore = statistics.socketWriteTurns.load();
    const qint64 bytesBefore = statistics.bytesSent.load();
    {
        const TcpOutputBatch batch;
        for (qint32 id = 0; id < MessageCount; ++id) {
            connection->sendToClient(TcpPingResponse(id, 0, 0));
        }
    }
    ASSERT_TRUE(waitForPayloadsOfAll(MessageCount)) << "the burst";

    const TcpTestClient &client = *m_clients.front();
    ASSERT_EQ(client.receivedPayloads().size(), MessageCount);
    for (qint32 id = 0; id < MessageCount; ++id) {
        std::unique_ptr<NetworkMessage> message(
            NetworkMessage::createFromByteArray(client.receivedPayloads().at(id)));
        ASSERT_TRUE(message) << "message " << id;
        ASSERT_EQ(message->type(), NetworkMessageType::TcpPingResponse) << "message " << id;
        ASSERT_EQ(static_cast<const TcpPingResponse &>(*message).requestId(), id) << "message " << id;
    }
    const qint64 bytes = statistics.bytesSent.load() - bytesBefore;
    const qint64 writes = statistics.socketWriteTurns.load() - writesBefore;
    // A record's worth per write, and where the socket sent a record late (its peer reading on the
    // same processor), at most one shorter write after it with what came meanwhile; one write per
    // message would be 3,000.
    constexpr qint64 RecordPayload = 16 * 1024;
    EXPECT_LE(writes, 2 * (bytes / RecordPayload) + 2)
        << writes << " writes for " << MessageCount << " messages of " << bytes << " bytes in all";
}

} // namespace
