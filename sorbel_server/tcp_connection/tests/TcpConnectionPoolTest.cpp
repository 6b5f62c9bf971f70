/*
 * Runs a real pool against TLS clients on the local machine and checks how connections are made,
 * indexed, sent to, spread over worker threads and removed. The shared fixture owns the pool, and
 * each client it opens is paired with the connection announced for it, so a test can act on one
 * end and look at the other. Signals and socket traffic only move while the event loop runs, so
 * the tests wait on a condition before they check a result. The last test hands the pool a socket
 * it accepted itself, to control when the peer leaves.
 */
#include "TcpConnectionPool.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionTestSupport.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "impl/TcpSocketWorkerThreadSet.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QCoreApplication>
#include <QSet>
#include <QSslServer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

// A pool with a test listener and receiver, and a way to open clients and find the
// connection each one became.
class TcpConnectionPoolTest : public ::testing::Test
{
protected:
    // The settings are a parameter so that a derived fixture can run the same pool, receiver and
    // listener under other settings; the pool takes them at construction.
    explicit TcpConnectionPoolTest(const TcpConnectionSettings &settings = tcpTestSettings())
        : m_log()
        , m_pool(settings)
        , m_receiver(&m_pool)
        , m_listener(&m_pool)
    {
        // Nothing takes a pointer out of the list again when its connection goes, so a test that
        // closes a client must not use that entry afterwards.
        QObject::connect(&m_pool, &TcpConnectionPool::connectionCreated, &m_pool,
            [this](TcpConnection *connection) { m_created.append(connection); });
    }

    // Opens a client and returns it with its connection.
    std::pair<TcpTestClient *, TcpConnection *> openClient()
    {
        // The size before connecting tells the new connection from earlier ones. As each call
        // waits for its own connection, the last entry belongs to this client. On a time-out the
        // expectation fails without ending the test, and the caller gets a null connection.
        const qsizetype before = m_created.size();
        m_clients.push_back(std::make_unique<TcpTestClient>(m_listener.port()));
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return m_created.size() > before; }));
        return {m_clients.back().get(), m_created.size() > before ? m_created.last() : nullptr};
    }

    // First, so that it outlives the worker threads that log into it.
    test_support::LogCapture m_log;
    // Declared before the receiver and the listener, which are given its address in the
    // constructor and are destroyed before it.
    TcpConnectionPool m_pool;
    TcpTestReceiver m_receiver;
    TcpTestListener m_listener;
    QList<TcpConnection *> m_created;
    // Declared last, so the clients are destroyed first, while the pool and the listener still
    // exist.
    std::vector<std::unique_ptr<TcpTestClient>> m_clients;
};

TEST_F(TcpConnectionPoolTest, MessagesOfManyClientsReachTheMainThreadOnceEachWithTheirConnection)
{
    constexpr int ClientCount = 8;
    constexpr int PingsPerClient = 5;
    QList<TcpConnection *> connections;
    for (int i = 0; i < ClientCount; ++i) {
        connections.append(openClient().second);
    }
    for (int k = 0; k < PingsPerClient; ++k) {
        for (int i = 0; i < ClientCount; ++i) {
            // The id carries both the client and the turn: the third ping (k = 2) of client 3 is
            // 302. Ids stay distinct as long as a client sends no more than 100 pings.
            m_clients[size_t(i)]->send(TcpPingRequest(i * 100 + k, k, 0));
        }
    }
    ASSERT_TRUE(m_receiver.waitForCount(ClientCount * PingsPerClient));
    // The wait above ends as soon as the count is reached; the extra time lets a message delivered
    // twice show up in the exact count below.
    test_support::runEventLoopFor(100);
    EXPECT_EQ(m_receiver.messages().size(), ClientCount * PingsPerClient);
    for (const TcpTestReceivedMessage &message : m_receiver.messages()) {
        EXPECT_EQ(message.thread, QCoreApplication::instance()->thread());
    }
    for (int i = 0; i < ClientCount; ++i) {
        QList<qint32> expected;
        for (int k = 0; k < PingsPerClient; ++k) {
            expected.append(i * 100 + k);
        }
        // Compares the ids in order, so a message lost, swapped with its neighbour or given to
        // another client's connection fails here.
        EXPECT_EQ(m_receiver.requestIdsOf(connections[i]), expected) << "client " << i;
        // Every ping was answered on its own connection.
        ASSERT_TRUE(m_clients[size_t(i)]->waitForPayloads(PingsPerClient));
        EXPECT_EQ(tcpTestPayloadType(m_clients[size_t(i)]->receivedPayloads().first()).type,
            client_server_protocol::NetworkMessageType::TcpPingResponse);
    }
}

TEST_F(TcpConnectionPoolTest, SessionIndexOrderAndUnindexingWhenAConnectionGoes)
{
    auto [clientA, a] = openClient();
    auto [clientB, b] = openClient();
    const QByteArray session("session-1");
    a->setUserSessionId(session);
    b->setUserSessionId(session);
    // The connection given the id last is expected first, so the order of the two calls above
    // matters.
    EXPECT_EQ(m_pool.connectionsByUserSessionId(session), (TcpConnectionList {b, a}));
    EXPECT_TRUE(m_pool.connectionsByUserSessionId("other").isEmpty());

    // Taken now because the connection can't be asked for it once it is destroyed.
    const QString idOfA = a->connectionIdText();
    bool wasIndexedWhenAnnounced = false;
    int destroyedSignals = 0;
    // The init capture copies the pointer into a variable of the lambda's own, as a structured
    // binding can't be captured by name in every language standard. The lookups must run inside
    // the signal: listeners rely on finding the connection in both indexes until it has been
    // announced.
    QObject::connect(
        &m_pool, &TcpConnectionPool::connectionIsAboutToBeDestroyed, &m_pool, [&, a = a](TcpConnection *c) {
            wasIndexedWhenAnnounced = c == a && m_pool.connectionByConnectionId(idOfA) == a
                && m_pool.connectionsByUserSessionId(session).contains(a);
        });
    QObject::connect(&m_pool, &TcpConnectionPool::connectionDestroyed, &m_pool, [&] { ++destroyedSignals; });

    clientA->socket()->disconnectFromHost();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return destroyedSignals == 1; }));
    EXPECT_TRUE(wasIndexedWhenAnnounced);
    // An answer prepared for the connection that went finds nothing and is dropped.
    EXPECT_EQ(m_pool.connectionByConnectionId(idOfA), nullptr);
    EXPECT_EQ(m_pool.connectionsByUserSessionId(session), (TcpConnectionList {b}));
    EXPECT_EQ(m_pool.connectionCount(), 1);
    EXPECT_EQ(m_pool.connectionByConnectionId(b->connectionIdText()), b);
}

TEST_F(TcpConnectionPoolTest, ConnectionIdsAreKeyedByTheirHexTextSoNoTwoMerge)
{
    auto [client, connection] = openClient();
    const QString text = connection->connectionIdText();
    EXPECT_EQ(connection->connectionId().size(), 16);
    EXPECT_EQ(text, QString::fromLatin1(connection->connectionId().toHex()));
    EXPECT_EQ(m_pool.connectionByConnectionId(text), connection);
    // The lookup is case-sensitive. A text without any letter is its own upper case and would find
    // the connection, so a QString() is looked up in that case.
    EXPECT_EQ(m_pool.connectionByConnectionId(text.toUpper() == text ? QString() : text.toUpper()), nullptr);
    // Ids that a UTF-8 decoding would turn into the same replacement characters stay apart.
    const QByteArray first = QByteArray::fromHex("ff000000000000000000000000000000");
    const QByteArray second = QByteArray::fromHex("fe000000000000000000000000000000");
    // Checks the premise: neither 0xff nor 0xfe can occur in valid UTF-8, so both decode to the
    // replacement character and two different ids would become one key.
    ASSERT_EQ(QString::fromUtf8(first), QString::fromUtf8(second));
    EXPECT_NE(TcpConnection::connectionIdText(first), TcpConnection::connectionIdText(second));
}

struct SessionMisuseCase
{
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
    // characters GoogleTest allows there.
    const char *name;
    QByteArray secondId;
    const char *expectedLine;
};

class TcpConnectionSessionMisuseTest : public TcpConnectionPoolTest,
                                       public ::testing::WithParamInterface<SessionMisuseCase>
{
};

TEST_P(TcpConnectionSessionMisuseTest, KeepsTheFirstIdAndTellsNobody)
{
    auto [client, connection] = openClient();
    connection->setUserSessionId("first");
    int announcements = 0;
    // Connected after the first id is set, so that only an announcement of the second call would
    // be counted.
    QObject::connect(&m_pool, &TcpConnectionPool::userSessionIdSet, &m_pool, [&] { ++announcements; });
    m_log.clear();

    connection->setUserSessionId(GetParam().secondId);

    EXPECT_TRUE(m_log.contains(QtCriticalMsg, QString::fromLatin1(GetParam().expectedLine)));
    EXPECT_EQ(connection->userSessionId(), QByteArray("first"));
    EXPECT_EQ(announcements, 0);
    // The index must still hold the connection once, also when the same id is set again.
    EXPECT_EQ(m_pool.connectionsByUserSessionId("first"), (TcpConnectionList {connection}));
}

INSTANTIATE_TEST_SUITE_P(Misuses, TcpConnectionSessionMisuseTest,
    ::testing::Values(SessionMisuseCase {"Empty", QByteArray(), "The userSessionId is empty."},
        SessionMisuseCase {"Same", QByteArray("first"), "The userSessionId is already set to this value."},
        SessionMisuseCase {
            "Different", QByteArray("second"), "Attempt to change an already set m_userSessionId."}),
    [](const ::testing::TestParamInfo<SessionMisuseCase> &info) { return std::string(info.param.name); });

TEST_F(TcpConnectionPoolTest, SendToAllSkipsConnectionsWithoutHandshakeAndSendsOnceToADuplicate)
{
    auto [clientA, a] = openClient();
    auto [clientB, b] = openClient();
    auto [clientC, c] = openClient();
    // Three states are set up: a has version 21, c has version 0, and b never gets one. A version
    // of 0 counts as a handshake; an unset one does not.
    a->setClientProtocolVersion(21);
    c->setClientProtocolVersion(0);
    m_log.clear();

    const TcpConnectionList list {a, b, nullptr, a, c};
    // From five entries two remain: the null and the second a are dropped, and b is left out even
    // though the range starts at 0. Raising the lower bound to 1 then drops c as well.
    EXPECT_EQ(list.allByClientProtocolVersionRange(0, 32767), (TcpConnectionList {a, c}));
    EXPECT_EQ(list.allByClientProtocolVersionRange(1, 32767), (TcpConnectionList {a}));
    list.sendToAll(TcpPingResponse(77, 1, 2));

    ASSERT_TRUE(clientA->waitForPayloads(1));
    ASSERT_TRUE(clientC->waitForPayloads(1));
    // Gives a second copy to a, or a message to b, the time to arrive before their absence is
    // checked.
    test_support::runEventLoopFor(200);
    EXPECT_EQ(clientA->receivedPayloads().size(), 1);
    EXPECT_EQ(clientC->receivedPayloads().size(), 1);
    EXPECT_TRUE(clientB->receivedPayloads().isEmpty());
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Duplicate connection encountered. Ignored."));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "The nullptr encountered while a Connection* expected."));
}

TEST_F(TcpConnectionPoolTest, RemoveAllByUserSessionIdAlsoDropsNullEntries)
{
    auto [clientA, a] = openClient();
    auto [clientB, b] = openClient();
    a->setUserSessionId("s");
    m_log.clear();
    TcpConnectionList list {a, nullptr, b, a};
    list.removeAllByUserSessionId("s");
    // Both entries of a go, not just the first, and the null goes with them; b has no session id
    // and stays.
    EXPECT_EQ(list, (TcpConnectionList {b}));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "The nullptr encountered while a Connection* expected."));
}

TEST(TcpSocketWorkerThreadSetTest, ThreadCountFollowsTheSettingOrTheProcessorCount)
{
    EXPECT_EQ(tcp_connection_impl::TcpSocketWorkerThreadSet(1).threadCount(), 1);
    EXPECT_EQ(
        tcp_connection_impl::TcpSocketWorkerThreadSet(0).threadCount(), qMax(1, QThread::idealThreadCount()));

    // Rejection sampling: the first masked draw below the size.
    struct PickCase
    {
        int size;
        QList<quint64> draws;
        int expected;
    };
    // With a size of 5 the draws are masked with 7: 13 gives 5 and 15 gives 7, both rejected, then
    // 9 gives 1. With a size of 3 the mask is 3, so 3 and 7 both give 3 and are rejected, and 6
    // gives 2. When every draw is rejected, or the size is 0, the result is -1.
    const QList<PickCase> cases {{1, {0xFFFF}, 0}, {3, {3, 7, 6}, 2}, {4, {7}, 3}, {5, {13, 15, 9}, 1},
        {5, {7, 6, 5}, -1}, {0, {0}, -1}};
    for (const PickCase &pick : cases) {
        EXPECT_EQ(
            tcp_connection_impl::TcpSocketWorkerThreadSet::pickIndex(pick.size, pick.draws), pick.expected)
            << "size " << pick.size;
    }
}

class TcpConnectionOneThreadTest : public TcpConnectionPoolTest
{
protected:
    // Static because it is called to make the base class's argument, before any part of the object
    // is constructed.
    static TcpConnectionSettings oneThread()
    {
        TcpConnectionSettings settings = tcpTestSettings();
        settings.workerThreadCount = 1;
        return settings;
    }
    TcpConnectionOneThreadTest()
        : TcpConnectionPoolTest(oneThread())
    { }
};

TEST_F(TcpConnectionOneThreadTest, OneThreadCarriesEveryConnection)
{
    for (int i = 0; i < 4; ++i) {
        openClient().first->send(TcpPingRequest(i, 0, 0));
    }
    ASSERT_TRUE(m_receiver.waitForCount(4));
    ASSERT_EQ(m_pool.workerThreads().size(), 1);
    for (TcpConnection *connection : std::as_const(m_created)) {
        EXPECT_EQ(connection->workerThread(), m_pool.workerThreads().first());
    }
}

TEST_F(TcpConnectionPoolTest, WorkersLiveOnThePoolsThreadsNotOnTheMainThread)
{
    for (int i = 0; i < 6; ++i) {
        openClient();
    }
    const QList<QThread *> threads = m_pool.workerThreads();
    EXPECT_EQ(threads.size(), qMax(1, QThread::idealThreadCount()));
    // A worker moves at the turn after its connection is made.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return std::all_of(m_created.begin(), m_created.end(), [&threads](const TcpConnection *connection) {
            return threads.contains(connection->workerThread());
        });
    }));
    for (TcpConnection *connection : std::as_const(m_created)) {
        EXPECT_TRUE(threads.contains(connection->workerThread()));
        // Only the worker moves; the connection object itself stays on the main thread.
        EXPECT_EQ(connection->thread(), QCoreApplication::instance()->thread());
    }
}

} // namespace

namespace {

// A peer that left before its connection was made: the socket is handed over already
// disconnected, so its disconnect signal has gone by.
TEST(TcpConnectionLatePeerTest, AConnectionWhosePeerLeftBeforeItStartedGoesAtOnce)
{
    test_support::LogCapture log;
    // A ping time-out no test waits for: the connection must go because its peer left.
    TcpConnectionSettings settings = tcpTestSettings();
    settings.pingTimeoutInMillis = 3600 * 1000;
    TcpConnectionPool pool(settings);
    QSslServer server;
    server.setSslConfiguration(tcpTestServerTlsConfiguration());
    QList<QTcpSocket *> accepted;
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (server.hasPendingConnections()) {
            QTcpSocket *socket = server.nextPendingConnection();
            // Cuts the socket's signals to the server and, with the next line, its ownership by
            // the server, so that the server neither reacts to it nor deletes it.
            QObject::disconnect(socket, nullptr, &server, nullptr);
            socket->setParent(nullptr);
            accepted.append(socket);
        }
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    {
        TcpTestClient client(server.serverPort());
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !accepted.isEmpty(); }));
        client.socket()->disconnectFromHost();
        ASSERT_TRUE(client.waitDisconnected());
    }
    // The server's side learns of the disconnect only through the event loop. Without this wait
    // the socket could be handed over still connected, and the ordinary disconnect path would be
    // tested instead.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return accepted.first()->state() == QAbstractSocket::UnconnectedState; }));

    pool.createConnection(accepted.first());
    // The connection is counted right after the call even though its peer is gone; its removal
    // comes with the event loop.
    ASSERT_EQ(pool.connectionCount(), 1);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 0; }));
    EXPECT_FALSE(log.contains(QtDebugMsg, "Ping timeout"));
}

} // namespace
