/*
 * Filters lists of connection pointers and broadcasts one message over them. A broadcast first
 * runs the version filter, which also drops null and repeated entries, and then sends one shared
 * message to what is left. The lists do not own their connections: removing an entry deletes
 * nothing.
 */
#include "TcpConnectionList.h"

#include "TcpConnection.h"
#include "TcpOutputBatch.h"

#include <QDebug>
#include <QSet>

TcpConnectionList::TcpConnectionList(const QList<TcpConnection *> &other)
    : QList<TcpConnection *>(other)
{ }

TcpConnectionList TcpConnectionList::allByClientProtocolVersionRange(short minVersion, short maxVersion) const
{
    TcpConnectionList result;
    result.reserve(size());
    QSet<TcpConnection *> inResult;
    inResult.reserve(size());
    for (TcpConnection *connection : *this) {
        if (connection == nullptr) {
            qCritical() << "The nullptr encountered while a Connection* expected.";
            continue;
        }
        // Only accepted connections are in the set, so a repeated connection outside the range is
        // skipped by the version test instead, without this log entry.
        if (inResult.contains(connection)) {
            qCritical() << "Duplicate connection encountered. Ignored.";
            continue;
        }
        const qint32 version = connection->clientProtocolVersion();
        if (version < minVersion || version > maxVersion) {
            continue;
        }
        inResult.insert(connection);
        result.append(connection);
    }
    return result;
}

void TcpConnectionList::removeAllByUserSessionId(const QByteArray &userSessionId)
{
    removeIf([&userSessionId](TcpConnection *connection) {
        if (connection == nullptr) {
            qCritical() << "The nullptr encountered while a Connection* expected.";
            return true;
        }
        return connection->userSessionId() == userSessionId;
    });
}

void TcpConnectionList::sendToAll(const client_server_protocol::NetworkMessage &networkMessage) const
{
    // A connection whose version is still -1 fails the lower bound of 0, while 32767 is the
    // largest value a 16-bit short can pass as upper bound.
    const TcpConnectionList recipients = allByClientProtocolVersionRange(0, 32767);
    if (recipients.isEmpty()) {
        return;
    }
    // One copy, encoded at most once per form, whatever the number of recipients.
    const TcpOutgoingMessagePointer message = TcpOutgoingMessage::copyOf(networkMessage);
    if (!message) {
        return;
    }
    // Stays open until the function returns, so it spans every send of the loop.
    const TcpOutputBatch batch;
    for (TcpConnection *connection : recipients) {
        connection->send(message);
    }
}
