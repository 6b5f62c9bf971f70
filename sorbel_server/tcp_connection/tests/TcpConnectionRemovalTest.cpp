// A connection removed while its socket is still open sends what it was given before it goes:
// whether it is removed in the turn it was made (its worker never reached its thread) or later,
// with output written in its worker's last turn.

#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "diagnostics/TcpPingRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QList>
#include <QPointer>

#include <memory>

#include <gtest/gtest.h>

namespace {

using client_server_protocol::ServerErrorEvent;
using client_server_protocol::TcpPingRequest;

// Texts of the events sent, small ones and one that fills more than a TLS record (written at
// once, the small ones at the end of the turn).
QList<QString> removalTestTexts(int count)
{
    QList<QString> texts;
    for (int i = 0; i < count; ++i) {
        texts.append(
            i == count / 2 ? QString(20 * 1024, QChar('a' + i % 26)) : QStringLiteral("event %1").arg(i));
    }
    return texts;
}

// A text as a failure shows it: a long one by its length and first character.
QList<QString> removalTestShort(const QList<QString> &texts)
{
    QList<QString> shown;
    for (const QString &text : texts) {
        shown.append(text.size() > 64 ? QStringLiteral("%1 x '%2'").arg(text.size()).arg(text.at(0)) : text);
    }
    return shown;
}

// The texts of the events among the payloads the client received, in order.
QList<QString> removalTestReceivedTexts(const TcpTestClient &client)
{
    QList<QString> texts;
    for (const QByteArray &payload : client.receivedPayloads()) {
        const std::unique_ptr<client_server_protocol::NetworkMessage> message(
            client_server_protocol::NetworkMessage::createFromByteArray(payload));
        if (message && message->type() == client_server_protocol::NetworkMessageType::ServerErrorEvent) {
            texts.append(static_cast<const ServerErrorEvent &>(*message).explanation());
        }
    }
    return texts;
}

// Runs until the client has the count of payloads or has been disconnected, then as long as
// payloads come: the peer's last bytes come before its end.
void removalTestWaitForPayloadsOrEnd(TcpTestClient *client, int count)
{
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return client->receivedPayloads().size() >= count || !client->isConnected(); },
        [&] { return qint64(client->receivedPayloads().size()); }));
}

TEST(TcpConnectionRemovalTest, OutputSentToAConnectionRemovedInTheTurnItWasMadeReachesItsPeer)
{
    constexpr int EventCount = 15;
    test_support::LogCapture log;
    TcpConnectionPool pool(tcpTestSettings());
    TcpTestListener listener(&pool);
    const QList<QString> texts = removalTestTexts(EventCount);
    int created = 0;
    QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool, [&](TcpConnection *connection) {
        ++created;
        for (const QString &text : texts) {
            connection->sendToClient(ServerErrorEvent(text));
        }
        delete connection;
    });
    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return created == 1; }));
    removalTestWaitForPayloadsOrEnd(&client, EventCount);
    EXPECT_EQ(removalTestShort(removalTestReceivedTexts(client)), removalTestShort(texts))
        << "the events sent before the connection's worker reached its thread";
    EXPECT_EQ(pool.connectionCount(), 0);
    EXPECT_TRUE(client.waitDisconnected()) << "the connection's socket stayed open";
}

TEST(TcpConnectionRemovalTest, AConnectionRemovedWhileOpenSendsWhatItsWorkerWroteInItsLastTurn)
{
    test_support::LogCapture log;
    TcpConnectionPool pool(tcpTestSettings());
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    QPointer<TcpConnection> connection;
    QObject::connect(
        &pool, &TcpConnectionPool::connectionCreated, &pool, [&](TcpConnection *c) { connection = c; });
    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !connection.isNull(); }));
    // The worker runs on its thread: its ping is answered.
    client.send(TcpPingRequest(1, 0, 0));
    ASSERT_TRUE(client.waitForPayloads(1));

    // Small frames wait for the end of the worker's turn; the worker goes in the same turn.
    const QList<QString> texts = removalTestTexts(3).first(1) + removalTestTexts(3).last(1);
    for (const QString &text : texts) {
        connection->sendToClient(ServerErrorEvent(text));
    }
    delete connection;
    removalTestWaitForPayloadsOrEnd(&client, 1 + int(texts.size()));
    EXPECT_EQ(removalTestShort(removalTestReceivedTexts(client)), removalTestShort(texts))
        << "the events written in the worker's last turn";
    EXPECT_TRUE(client.waitDisconnected()) << "the connection's socket stayed open";
}

} // namespace
