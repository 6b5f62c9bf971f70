#include "release/CommitReleaseGate.h"
#include "CommitTestSupport.h"
#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "TcpOutgoingMessage.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "impl/TcpOutputLedger.h"
#include "serialization/DataFrame.h"
#include "user_picture/UserPicturesChecksumResponse.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Response;
using client_server_protocol::ResponseError;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::SetUserSessionDiagnosticSettingsResponse;
using client_server_protocol::TcpPingResponse;
using client_server_protocol::UserPicturesChecksumResponse;
using commit_test::CommitTestClient;

TcpPingResponse commitGatePing(qint32 requestId)
{
    return TcpPingResponse(requestId, 1000 + requestId, 2000 + requestId);
}

// What a client received, as "type:request id:error code" for responses and the type code
// for anything else.
QStringList commitGateReceived(const CommitTestClient &client)
{
    QStringList items;
    for (const auto &message : client.received()) {
        if (message->isResponse()) {
            const auto &response = static_cast<const Response &>(*message);
            items.append(QStringLiteral("%1:%2:%3")
                             .arg(message->type().value())
                             .arg(response.requestId())
                             .arg(response.error().errorCode()));
        } else {
            items.append(QString::number(message->type().value()));
        }
    }
    return items;
}

QString commitGatePingItem(qint32 requestId)
{
    return QStringLiteral("%1:%2:0").arg(int(NetworkMessageType::TcpPingResponse)).arg(requestId);
}

// A response in the standard form, which carries its error.
SetUserSessionDiagnosticSettingsResponse commitGateStandardResponse(
    qint32 requestId, const QString &errorText = {})
{
    return SetUserSessionDiagnosticSettingsResponse(
        requestId, errorText.isEmpty() ? ResponseError() : ResponseError(errorText));
}

QString commitGateStandardItem(qint32 requestId, int errorCode)
{
    return QStringLiteral("%1:%2:%3")
        .arg(int(NetworkMessageType::SetUserSessionDiagnosticSettingsResponse))
        .arg(requestId)
        .arg(errorCode);
}

class CommitReleaseGateTest : public ::testing::Test
{
protected:
    static constexpr int BusyTimeoutMillis = 200;

    void SetUp() override { start(TcpConnectionSettings()); }

    void start(const TcpConnectionSettings &settings)
    {
        m_gate.reset();
        m_pool.reset();
        ASSERT_TRUE(m_folder.isValid());
        if (!m_storage) {
            m_storage = std::make_unique<commit_test::CommitTestStorage>(
                m_folder.filePath(QStringLiteral("database.db")), BusyTimeoutMillis);
        }
        m_pool = std::make_unique<TcpConnectionPool>(settings);
        QObject::connect(m_pool.get(), &TcpConnectionPool::connectionCreated, m_pool.get(),
            [this](TcpConnection *connection) { m_connections.append(connection); });
        m_gate = std::make_unique<CommitReleaseGate>(m_storage->engine(), m_pool.get());
        m_listener = std::make_unique<commit_test::CommitTestListener>(m_pool.get());
    }

    // A connected client and its connection on the server.
    TcpConnection *connect(std::unique_ptr<CommitTestClient> *client)
    {
        const qsizetype before = m_connections.size();
        *client = std::make_unique<CommitTestClient>(m_listener->port());
        EXPECT_TRUE((*client)->waitConnected());
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return m_connections.size() > before; }));
        return m_connections.size() > before ? m_connections.last() : nullptr;
    }

    QString userCount(int number) const
    {
        return commit_test::commitTestShellQuery(m_storage->databasePath(),
            QStringLiteral("SELECT count(*) FROM USER WHERE USER_NAME = '%1'")
                .arg(commit_test::commitTestUserName(number)));
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<commit_test::CommitTestStorage> m_storage;
    std::unique_ptr<TcpConnectionPool> m_pool;
    std::unique_ptr<CommitReleaseGate> m_gate;
    std::unique_ptr<commit_test::CommitTestListener> m_listener;
    QList<TcpConnection *> m_connections;
};

// An operator's shell reading keeps the COMMIT deferred turn after turn: what the turns send
// stays held, also a message of a turn without a write, and goes out in order once the COMMIT
// succeeds; a message before and after the transaction passes at once.
TEST_F(CommitReleaseGateTest, BusyCommitKeepsMessagesHeldUntilItSucceedsThenReleasesThemInOrder)
{
    std::unique_ptr<CommitTestClient> a;
    std::unique_ptr<CommitTestClient> b;
    TcpConnection *connectionA = connect(&a);
    TcpConnection *connectionB = connect(&b);
    ASSERT_NE(connectionA, nullptr);
    ASSERT_NE(connectionB, nullptr);

    connectionA->sendToClient(commitGatePing(1));
    EXPECT_EQ(m_gate->heldMessageCount(), 0);
    ASSERT_TRUE(a->waitForReceived(1));

    commit_test::CommitTestShell shell(m_storage->databasePath());
    shell.run("BEGIN; SELECT count(*) FROM USER;", "reading");
    test_support::LogCapture log;
    m_storage->createUser(1);
    connectionA->sendToClient(commitGatePing(2));
    connectionB->sendToClientWithDeletion(new TcpPingResponse(commitGatePing(20)));
    test_support::runEventLoopFor(3 * BusyTimeoutMillis);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("COMMIT deferred")));
    m_storage->createUser(2);
    connectionA->sendToClient(commitGatePing(3));
    test_support::runEventLoopFor(2 * BusyTimeoutMillis);
    connectionA->sendToClient(commitGatePing(4));

    EXPECT_EQ(m_gate->heldMessageCount(connectionA), 3);
    EXPECT_EQ(m_gate->heldMessageCount(connectionB), 1);
    EXPECT_GT(m_gate->heldBytes(connectionA), 3 * commitGatePing(2).toByteArray(false).size());
    // What is held counts for the connections' peer and the server in the pool's output ledger.
    const tcp_connection_impl::TcpOutputLedger &ledger = m_pool->outputLedger();
    EXPECT_GE(connectionA->outputHeld(), m_gate->heldBytes(connectionA));
    EXPECT_GE(connectionB->outputHeld(), m_gate->heldBytes(connectionB));
    EXPECT_GE(ledger.total(), m_gate->heldBytes());
    EXPECT_GE(ledger.byPeer(PeerKey(connectionA->peerAddress())), m_gate->heldBytes());
    EXPECT_EQ(commitGateReceived(*a), QStringList {commitGatePingItem(1)});
    EXPECT_TRUE(b->received().isEmpty());

    shell.run("COMMIT;", "done");
    ASSERT_TRUE(m_storage->finishTurn());
    EXPECT_EQ(m_gate->heldMessageCount(), 0);
    connectionA->sendToClient(commitGatePing(5));
    EXPECT_EQ(m_gate->heldMessageCount(), 0);

    ASSERT_TRUE(a->waitForReceived(5));
    ASSERT_TRUE(b->waitForReceived(1));
    EXPECT_EQ(commitGateReceived(*a),
        (QStringList {commitGatePingItem(1), commitGatePingItem(2), commitGatePingItem(3),
            commitGatePingItem(4), commitGatePingItem(5)}));
    EXPECT_EQ(commitGateReceived(*b), QStringList {commitGatePingItem(20)});
    // Given back once released and written.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return ledger.total() == 0; }));
    EXPECT_EQ(userCount(1), "1");
    EXPECT_EQ(userCount(2), "1");
}

// A COMMIT that the database refuses: no client hears success of the lost change. A success
// response becomes the error response of its request, an error response goes as it is; an
// event, a response without an error response and one whose short form loses the error are
// dropped and their connection closes after its other messages; clients are served on.
TEST_F(CommitReleaseGateTest, FailedCommitReplacesSuccessDropsEventsAndClosesTheirConnection)
{
    m_storage->prepareDeferredViolation();
    std::unique_ptr<CommitTestClient> requester;
    std::unique_ptr<CommitTestClient> watcher;
    std::unique_ptr<CommitTestClient> bystander;
    TcpConnection *requesterConnection = connect(&requester);
    TcpConnection *watcherConnection = connect(&watcher);
    TcpConnection *bystanderConnection = connect(&bystander);
    ASSERT_NE(bystanderConnection, nullptr);

    test_support::LogCapture log;
    m_storage->createUser(1);
    m_storage->writeDeferredViolation();
    requesterConnection->sendToClient(commitGateStandardResponse(1));
    requesterConnection->sendToClient(commitGateStandardResponse(2, QStringLiteral("Refused.")));
    watcherConnection->sendToClient(ServerErrorEvent(QStringLiteral("user created")));
    watcherConnection->sendToClient(UserPicturesChecksumResponse(3, QByteArray("a"), QByteArray("b")));
    watcherConnection->sendToClient(commitGatePing(4));
    watcherConnection->sendToClient(commitGateStandardResponse(5));
    ASSERT_TRUE(m_storage->finishTurn());

    EXPECT_EQ(m_gate->heldMessageCount(), 0);
    ASSERT_TRUE(requester->waitForReceived(2));
    ASSERT_TRUE(watcher->waitDisconnected());
    EXPECT_EQ(commitGateReceived(*requester),
        (QStringList {commitGateStandardItem(1, 1), commitGateStandardItem(2, 1)}));
    const auto &notStored = static_cast<const Response &>(*requester->received().at(0));
    EXPECT_EQ(notStored.error().errorText(), QStringLiteral("The change could not be stored."));
    EXPECT_EQ(static_cast<const Response &>(*requester->received().at(1)).error().errorText(),
        QStringLiteral("Refused."));
    EXPECT_EQ(commitGateReceived(*watcher), QStringList {commitGateStandardItem(5, 1)});
    // What was withdrawn is no longer counted as held.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return m_pool->outputLedger().total() == 0; }));
    EXPECT_EQ(userCount(1), "0");

    const auto criticalLines = log.linesContaining(QStringLiteral("messages held for clients"));
    ASSERT_EQ(criticalLines.size(), 1);
    EXPECT_EQ(criticalLines.first().type, QtCriticalMsg);
    EXPECT_TRUE(criticalLines.first().text.contains(
        QStringLiteral("2 success responses were replaced by error responses, 1 error responses were sent, "
                       "3 messages were dropped and 1 connections are closed")))
        << criticalLines.first().text.toStdString();

    // The next turn is stored and told as usual, to the requester and to the bystander.
    m_storage->createUser(2);
    requesterConnection->sendToClient(commitGateStandardResponse(6));
    bystanderConnection->sendToClient(commitGatePing(7));
    ASSERT_TRUE(m_storage->finishTurn());
    ASSERT_TRUE(requester->waitForReceived(3));
    ASSERT_TRUE(bystander->waitForReceived(1));
    EXPECT_EQ(commitGateReceived(*requester).last(), commitGateStandardItem(6, 0));
    EXPECT_EQ(commitGateReceived(*bystander), QStringList {commitGatePingItem(7)});
    EXPECT_TRUE(requester->isConnected());
    EXPECT_EQ(userCount(2), "1");
}

// Held bytes count into the connection's output limit: the message that would pass it drops
// what is held and closes the connection. A connection that goes takes its held messages along.
TEST_F(CommitReleaseGateTest, HeldMessagesCountIntoTheOutputLimitAndGoWithTheirConnection)
{
    TcpConnectionSettings settings;
    settings.maxPendingOutputSize = 64 * 1024;
    start(settings);
    std::unique_ptr<CommitTestClient> flooded;
    std::unique_ptr<CommitTestClient> leaving;
    std::unique_ptr<CommitTestClient> other;
    TcpConnection *floodedConnection = connect(&flooded);
    TcpConnection *leavingConnection = connect(&leaving);
    TcpConnection *otherConnection = connect(&other);
    ASSERT_NE(otherConnection, nullptr);

    // A reader keeps the COMMIT deferred, so that the messages stay held over several turns.
    commit_test::CommitTestShell shell(m_storage->databasePath());
    shell.run("BEGIN; SELECT count(*) FROM USER;", "reading");
    test_support::LogCapture log;
    m_storage->createUser(1);
    const ServerErrorEvent large(QString(30000, QLatin1Char('x')));
    floodedConnection->sendToClient(large);
    floodedConnection->sendToClient(large);
    EXPECT_EQ(m_gate->heldMessageCount(floodedConnection), 2);
    EXPECT_GT(m_gate->heldBytes(floodedConnection), 60000);
    floodedConnection->sendToClient(large);
    EXPECT_EQ(m_gate->heldMessageCount(floodedConnection), 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("output limit is reached")));

    leavingConnection->sendToClient(commitGatePing(1));
    otherConnection->sendToClient(commitGatePing(2));
    EXPECT_EQ(m_gate->heldMessageCount(leavingConnection), 1);
    leaving.reset();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_pool->connectionCount() == 1; }));
    EXPECT_EQ(m_gate->heldMessageCount(), 1);

    shell.run("COMMIT;", "done");
    ASSERT_TRUE(m_storage->finishTurn());
    ASSERT_TRUE(flooded->waitDisconnected());
    EXPECT_TRUE(flooded->received().isEmpty());
    ASSERT_TRUE(other->waitForReceived(1));
    EXPECT_EQ(commitGateReceived(*other), QStringList {commitGatePingItem(2)});
}

// A broadcast is held once for all its connections, sized from its one encoding. A turn that
// commits releases it to each of them; a turn that is rolled back releases none of what it
// held, to any of them, and closes every connection that lost it.
TEST_F(CommitReleaseGateTest, ABroadcastIsHeldOnceForAllItsConnectionsAndARollbackReleasesNoneOfIt)
{
    std::vector<std::unique_ptr<CommitTestClient>> clients(3);
    TcpConnectionList connections;
    for (auto &client : clients) {
        TcpConnection *connection = connect(&client);
        ASSERT_NE(connection, nullptr);
        connection->setClientProtocolVersion(21);
        connections.append(connection);
    }

    const ServerErrorEvent committed(QString(2000, QLatin1Char('c')));
    const qint64 encodingsBefore = TcpOutgoingMessage::argumentEncodingCount();
    m_storage->createUser(1);
    connections.sendToAll(committed);
    EXPECT_EQ(TcpOutgoingMessage::argumentEncodingCount() - encodingsBefore, 1);
    EXPECT_EQ(m_gate->heldMessageCount(), 3);
    for (TcpConnection *connection : connections) {
        EXPECT_EQ(
            m_gate->heldBytes(connection), DataFrame(committed.toByteArray(false)).toByteArray().size());
    }
    ASSERT_TRUE(m_storage->finishTurn());
    for (auto &client : clients) {
        ASSERT_TRUE(client->waitForReceived(1));
        EXPECT_EQ(commitGateReceived(*client),
            QStringList {QString::number(int(NetworkMessageType::ServerErrorEvent))});
    }

    m_storage->prepareDeferredViolation();
    test_support::LogCapture log;
    m_storage->createUser(2);
    m_storage->writeDeferredViolation();
    connections.sendToAll(ServerErrorEvent(QStringLiteral("lost")));
    connections.sendToAll(ServerErrorEvent(QString(2000, QLatin1Char('l'))));
    EXPECT_EQ(m_gate->heldMessageCount(), 6);
    ASSERT_TRUE(m_storage->finishTurn());
    EXPECT_EQ(m_gate->heldMessageCount(), 0);
    for (auto &client : clients) {
        ASSERT_TRUE(client->waitDisconnected());
        EXPECT_EQ(client->received().size(), 1);
    }
    EXPECT_EQ(userCount(2), "0");
    EXPECT_TRUE(log.contains(QtCriticalMsg,
        QStringLiteral("0 success responses were replaced by error responses, 0 error responses were sent, "
                       "6 messages were dropped and 3 connections are closed")));
}

} // namespace
