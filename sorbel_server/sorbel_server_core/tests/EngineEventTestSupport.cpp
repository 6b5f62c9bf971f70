/*
 * Runs a test server with connected clients and counts what each client receives from a chosen
 * moment on. connectUser adds an entry to m_clients, and settling, marking and the queries all
 * work on that list. A mark is an index into a client's list of received messages, and the queries
 * look at the messages from that index on. A test connects its users, calls settleAndMark, makes
 * its change, waits for the effect and then queries.
 */
#include "EngineEventTestSupport.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TextMessage.h"
#include "diagnostics/TcpPingResponse.h"
#include "engine_events/EngineEventHandler.h"
#include "test_support/EventLoopWaiter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

namespace engine_event_test {

RecordingPushNotificationSender::RecordingPushNotificationSender()
    : PushNotificationSender(nullptr)
{ }

// Keeps the id and a copy of the context, so an entry can be read after the message is gone.
void RecordingPushNotificationSender::sendTextMessagePushNotification(
    const TextMessage &textMessage, const PushDeliveryContext &context)
{
    m_pushes.append({textMessage.textMessageId(), context});
}

EventTestBed::EventTestBed(const PushNotificationSenderSettings &pushSettings)
{
    // EXPECT and not ASSERT: the ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(m_folder.isValid());
    m_server
        = std::make_unique<user_session_test::SessionTestServer>(m_folder.path(), 1800, 604800, pushSettings);
}

EventTestBed::~EventTestBed()
{
    // The clients were built on a pointer to the server, so they go first. The folder, declared
    // before both, is removed after the server that works in it.
    m_clients.clear();
    m_server.reset();
}

Engine *EventTestBed::engine() const
{
    return m_server->engine();
}

// Found by its type among the direct children of the server object; null if there is none.
EngineEventHandler *EventTestBed::handler() const
{
    return m_server->server()->findChild<EngineEventHandler *>(QString(), Qt::FindDirectChildrenOnly);
}

// Every call makes a new session, so a user connected twice has two entries. The bed owns the
// client, and the returned pointer stays valid when m_clients grows, because the vector moves the
// unique_ptr and not the client.
user_session_test::SessionTestClient *EventTestBed::connectUser(
    qint64 userId, const ClientType &clientType, const QString &deviceToken)
{
    Client entry;
    entry.userId = userId;
    entry.session = m_server->createSession(userId, clientType, deviceToken);
    entry.client = std::make_unique<user_session_test::SessionTestClient>(m_server.get());
    entry.client->bindTo(entry.session);
    m_clients.push_back(std::move(entry));
    return m_clients.back().client.get();
}

// Gives the pointer stored by connectUser, which is not reset when the session ends, so use it
// only while the session lives. Null for a client of another bed.
UserSession *EventTestBed::sessionOf(const user_session_test::SessionTestClient *client) const
{
    for (const Client &entry : m_clients) {
        if (entry.client.get() == client)
            return entry.session;
    }
    return nullptr;
}

// The order matters: marking first would count late messages of the setup as effects of the change
// under test.
void EventTestBed::settleAndMark(int millis)
{
    settle(millis);
    mark();
}

void EventTestBed::settle(int millis)
{
    // The marker only covers messages already given to a connection. This gives timers and other
    // pending work the time to produce theirs.
    test_support::runEventLoopFor(millis);
    // A connection hands its messages to its client in the order it was given them: once a
    // marker sent now has come, so has everything sent before it, however long a busy machine
    // took to deliver it (a change made before the mark is not counted after it).
    const qint32 marker = SettleMarkerRequestId + ++m_settleCount;
    // Points into m_clients, so no user may be connected while the wait below runs.
    QList<const Client *> awaited;
    for (const Client &entry : m_clients) {
        TcpConnection *connection = entry.client->connection();
        // A client without a live connection could never receive the marker and would make the
        // settle fail.
        if (connection == nullptr || !entry.client->isConnected())
            continue;
        connection->sendToClient(client_server_protocol::TcpPingResponse(marker, 0, 0));
        awaited.append(&entry);
    }
    const auto hasMarker = [marker](const Client *entry) {
        const auto &received = entry->client->received();
        // Starting at the last mark is enough, since a marker sent now arrives behind it. The
        // number also differs for each settle (1000000001, then 1000000002), so an earlier marker
        // does not end this wait.
        for (qsizetype index = entry->mark; index < received.size(); ++index) {
            const auto &message = received.at(index);
            if (message->type() == client_server_protocol::NetworkMessageType::TcpPingResponse
                && static_cast<const client_server_protocol::TcpPingResponse &>(*message).requestId()
                    == marker)
                return true;
        }
        return false;
    };
    // The measure of progress for the wait: it grows with every message that reaches an awaited
    // client.
    const auto receivedCount = [&awaited] {
        qint64 count = 0;
        for (const Client *entry : awaited)
            count += entry->client->received().size();
        return count;
    };
    const bool settled = test_support::runEventLoopWhileProgressing(
        [&] { return std::all_of(awaited.cbegin(), awaited.cend(), hasMarker); }, receivedCount);
    // The failure is not fatal, so settleAndMark still marks afterwards. A user with two silent
    // clients is named twice.
    if (!settled) {
        QStringList missing;
        for (const Client *entry : awaited) {
            if (!hasMarker(entry))
                missing.append(QString::number(entry->userId));
        }
        ADD_FAILURE() << "the settle marker did not reach the clients of users "
                      << missing.join(", ").toStdString();
    }
}

// With 7 messages received the mark is 7, and the eighth, at index 7, is the first one counted.
void EventTestBed::mark()
{
    for (Client &entry : m_clients)
        entry.mark = entry.client->received().size();
}

// Empty for a client that is not in this bed. After a plain settle its marker lies behind the mark
// and is found here as a TcpPingResponse; after settleAndMark it is not.
QList<QSharedPointer<client_server_protocol::NetworkMessage>> EventTestBed::receivedSinceMark(
    const user_session_test::SessionTestClient *client, client_server_protocol::NetworkMessageType type) const
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> messages;
    for (const Client &entry : m_clients) {
        if (entry.client.get() != client)
            continue;
        const auto &received = entry.client->received();
        for (qsizetype index = entry.mark; index < received.size(); ++index) {
            if (received.at(index)->type() == type)
                messages.append(received.at(index));
        }
    }
    return messages;
}

// Ordered by client, in the order they connected, and not by time of arrival across clients.
QList<QSharedPointer<client_server_protocol::NetworkMessage>> EventTestBed::allReceivedSinceMark(
    client_server_protocol::NetworkMessageType type) const
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> messages;
    for (const Client &entry : m_clients)
        messages += receivedSinceMark(entry.client.get(), type);
    return messages;
}

QSet<qint64> EventTestBed::recipientsSinceMark(client_server_protocol::NetworkMessageType type) const
{
    QSet<qint64> userIds;
    for (const Client &entry : m_clients) {
        if (!receivedSinceMark(entry.client.get(), type).isEmpty())
            userIds.insert(entry.userId);
    }
    return userIds;
}

// Counts deliveries: one message sent to four clients counts as 4.
int EventTestBed::countSinceMark(client_server_protocol::NetworkMessageType type) const
{
    int count = 0;
    for (const Client &entry : m_clients)
        count += int(receivedSinceMark(entry.client.get(), type).size());
    return count;
}

} // namespace engine_event_test
