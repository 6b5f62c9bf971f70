/*
 * Sorts outgoing messages by whether the engine has an open transaction: they go straight to the
 * connection or into a list kept for it. The engine's outcome signal later empties all lists at
 * once, sending them after a commit and rewriting or dropping them after a rollback, and then runs
 * the held callbacks. Each list's byte sum is mirrored to its connection, so code that takes away
 * the list of a live connection must also set that figure back to 0.
 */
#include "release/CommitReleaseGate.h"

#include "Engine.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpOutputBatch.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "release/CommitErrorResponses.h"

#include <QDebug>

#include <utility>

using client_server_protocol::NetworkMessage;
using client_server_protocol::Response;
using client_server_protocol::ResponseError;

const QString &CommitReleaseGate::notStoredErrorText()
{
    static const QString text = QStringLiteral("The change could not be stored.");
    return text;
}

CommitReleaseGate::CommitReleaseGate(Engine *engine, TcpConnectionPool *pool, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_pool(pool)
{
    if (m_engine != nullptr) {
        connect(m_engine, &Engine::transactionOutcome, this, &CommitReleaseGate::onTransactionOutcome);
    }
    if (m_pool != nullptr) {
        connect(m_pool, &TcpConnectionPool::connectionIsAboutToBeDestroyed, this,
            &CommitReleaseGate::onConnectionIsAboutToBeDestroyed);
        m_pool->setOutputGate(this);
    }
}

CommitReleaseGate::~CommitReleaseGate()
{
    // What is still held goes unsent: no client learns of a change whose COMMIT it did not see.
    if (m_pool != nullptr && m_pool->outputGate() == this) {
        m_pool->setOutputGate(nullptr);
    }
}

void CommitReleaseGate::send(TcpConnection *connection, TcpOutgoingMessagePointer message)
{
    if (connection == nullptr || !message) {
        return;
    }
    // The first test keeps the order: while earlier messages still wait for their outcome to be
    // handled, a direct send would overtake them, even with no transaction open any more.
    if (heldOutputOf(connection) != nullptr || (m_engine != nullptr && m_engine->hasOpenTransaction())) {
        hold(connection, std::move(message));
        return;
    }
    connection->sendNow(std::move(message));
}

void CommitReleaseGate::releaseAfterCommit(QObject *context, std::function<void(TransactionOutcome)> release)
{
    if (context == nullptr || !release) {
        return;
    }
    if (m_engine != nullptr && m_engine->hasOpenTransaction()) {
        m_heldReleases.append(HeldRelease {context, std::move(release)});
        return;
    }
    // Runs before this function returns, so a caller must have its own state ready before the
    // call.
    release(TransactionOutcome::Committed);
}

void CommitReleaseGate::runHeldReleases(TransactionOutcome outcome)
{
    // A release that asks again is served by the same rule, outside this list.
    const QList<HeldRelease> releases = std::exchange(m_heldReleases, {});
    for (const HeldRelease &held : releases) {
        // Tested right before each call, since an earlier release in the list may have destroyed
        // the context of a later one.
        if (!held.context.isNull()) {
            held.release(outcome);
        }
    }
}

int CommitReleaseGate::heldMessageCount(const TcpConnection *connection) const
{
    int count = 0;
    for (auto it = m_heldOutputs.cbegin(); it != m_heldOutputs.cend(); ++it) {
        if (connection == nullptr || it.key() == connection) {
            count += int(it.value().messages.size());
        }
    }
    return count;
}

qint64 CommitReleaseGate::heldBytes(const TcpConnection *connection) const
{
    qint64 bytes = 0;
    for (auto it = m_heldOutputs.cbegin(); it != m_heldOutputs.cend(); ++it) {
        if (connection == nullptr || it.key() == connection) {
            bytes += it.value().bytes;
        }
    }
    return bytes;
}

void CommitReleaseGate::onTransactionOutcome(TransactionOutcome outcome)
{
    // Any outcome other than Committed is treated as a loss of the changes. The frame messages are
    // dealt with first, the callbacks after them.
    if (outcome == TransactionOutcome::Committed) {
        releaseAll();
    } else {
        withdrawAll();
    }
    runHeldReleases(outcome);
}

void CommitReleaseGate::onConnectionIsAboutToBeDestroyed(TcpConnection *connection)
{
    if (m_heldOutputs.remove(connection)) {
        connection->setOutputHeldForRelease(0);
    }
}

// The returned pointer leads into the hash and holds only until an entry is added or removed.
CommitReleaseGate::HeldOutput *CommitReleaseGate::heldOutputOf(TcpConnection *connection)
{
    const auto it = m_heldOutputs.find(connection);
    if (it == m_heldOutputs.end()) {
        return nullptr;
    }
    if (it->connection.isNull()) {
        // A connection that went unannounced, and this is a new one at its address.
        m_heldOutputs.erase(it);
        return nullptr;
    }
    return &it.value();
}

void CommitReleaseGate::hold(TcpConnection *connection, TcpOutgoingMessagePointer message)
{
    // What the message will take in the connection's output: its plain frame (compression at
    // most shrinks it), from the encoding that all its recipients share.
    const qint64 bytes = message->plainFrameSize();
    HeldOutput *output = heldOutputOf(connection);
    const qint64 held = output != nullptr ? output->bytes : 0;
    // A momentary value of a counter that the connection's worker changes meanwhile; nothing else
    // is read on the strength of it, so relaxed order is enough.
    const qint64 unwritten = connection->statistics().pendingOutputBytes.load(std::memory_order_relaxed);
    const qint64 limit = m_pool != nullptr ? m_pool->settings().maxPendingOutputSize
                                           : TcpConnectionSettings().maxPendingOutputSize;
    // Reaching the limit exactly is allowed. With a limit of 1000, 300 held and 500 unwritten, a
    // message of 200 is still held, while one of 201 closes the connection.
    if (held + unwritten + bytes > limit) {
        qCritical() << "Unable to hold networkMessage for client because the output limit is reached;"
                    << "held:" << held << "bytes, unwritten:" << unwritten << "bytes; closing the connection";
        // A client that misses messages would go on with a wrong picture of its data.
        if (m_heldOutputs.remove(connection)) {
            connection->setOutputHeldForRelease(0);
        }
        // From here on output may point to a removed entry and must not be used. Messages handed
        // to the connection earlier can still go out before it closes.
        connection->closeAfterPendingOutput();
        return;
    }
    if (output == nullptr) {
        output = &m_heldOutputs[connection];
        output->connection = connection;
    }
    output->messages.append(HeldMessage {std::move(message), bytes});
    output->bytes += bytes;
    // Passes the new total, not the increase.
    connection->setOutputHeldForRelease(output->bytes);
}

void CommitReleaseGate::releaseAll()
{
    // Taken out first: whatever the sends cause comes after them.
    const QHash<TcpConnection *, HeldOutput> outputs = std::exchange(m_heldOutputs, {});
    const TcpOutputBatch batch;
    for (const HeldOutput &output : outputs) {
        // The sends to one connection may have led to the end of another, so each is tested when
        // its turn comes.
        if (output.connection.isNull()) {
            continue;
        }
        for (const HeldMessage &held : output.messages) {
            output.connection->sendNow(held.message);
        }
        // Given back once the messages are on their way: the connection never seems to hold
        // nothing meanwhile.
        output.connection->setOutputHeldForRelease(0);
    }
}

void CommitReleaseGate::withdrawAll()
{
    QHash<TcpConnection *, HeldOutput> outputs = std::exchange(m_heldOutputs, {});
    // Summed over all connections, for the one log line at the end.
    RollbackCounts counts;
    const TcpOutputBatch batch;
    for (HeldOutput &output : outputs) {
        if (!output.connection.isNull()) {
            withdraw(output, &counts);
            output.connection->setOutputHeldForRelease(0);
        }
    }
    qCritical().nospace() << "The changes of a turn were rolled back; of the messages held for clients, "
                          << counts.replacedResponses
                          << " success responses were replaced by error responses, "
                          << counts.keptErrorResponses << " error responses were sent, "
                          << counts.droppedMessages << " messages were dropped and "
                          << counts.closedConnections << " connections are closed";
}

void CommitReleaseGate::withdraw(HeldOutput &output, RollbackCounts *counts)
{
    static const ResponseError notStoredError(notStoredErrorText());
    bool hasDropped = false;
    for (const HeldMessage &held : output.messages) {
        const NetworkMessage &message = held.message->message();
        if (message.isResponse()) {
            const auto &response = static_cast<const Response &>(message);
            // A response that already reports an error claims no stored change, so it goes out as
            // it is, even though the transaction was lost.
            if (response.error().isError()) {
                ++counts->keptErrorResponses;
                output.connection->sendNow(held.message);
                continue;
            }
            const QSharedPointer<Response> errorResponse
                = CommitErrorResponses::errorResponseFor(response, notStoredError);
            if (!errorResponse.isNull()) {
                ++counts->replacedResponses;
                // A new message for this connection alone; the held one may be shared with other
                // connections and is left untouched.
                output.connection->sendNow(TcpOutgoingMessage::create(errorResponse));
                continue;
            }
        }
        // Reached by events and by responses for which no error form was found.
        ++counts->droppedMessages;
        hasDropped = true;
    }
    // Closes only after the loop, so that the error responses are sent first, and once however
    // many messages were dropped. A connection holding an error response, a replaceable success
    // and an event adds one to each of the four counts.
    if (hasDropped) {
        ++counts->closedConnections;
        output.connection->closeAfterPendingOutput();
    }
}
