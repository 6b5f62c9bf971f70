#pragma once

#include "impl/TcpOutputLedger.h"
#include "peers/PeerKey.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class QObject;

namespace tcp_connection_impl {

// What one frame-protocol connection holds of a TcpOutputLedger, for its peer and, once it
// is logged in, its account. Its parts are reported by the threads that own them (the worker
// its unwritten output, the main thread what waits for a COMMIT); all of it is given back
// when this object goes. Thread-safe (under the ledger's lock).
class TcpOutputHolding
{
public:
    enum class Part {
        // Handed to the worker and not written yet: the out buffer and the socket's pending
        // bytes, TLS included.
        Unwritten,
        // Held for the connection until the open transaction's COMMIT.
        HeldForRelease,
    };

    TcpOutputHolding(std::shared_ptr<TcpOutputLedger> ledger, const PeerKey &peer);
    ~TcpOutputHolding();
    TcpOutputHolding(const TcpOutputHolding &) = delete;
    TcpOutputHolding &operator=(const TcpOutputHolding &) = delete;

    const PeerKey &peer() const { return m_peer; }
    QString account() const;
    // What is held from now on counts for this account (none when empty) instead; what is
    // held now moves with it.
    void setAccount(const QString &account);
    void report(Part part, qint64 bytes);
    qint64 held() const;
    qint64 held(Part part) const;

    // Whether its peer, its account and the server hold no more than their bounds. When one
    // holds more, queues the receiver (once) to be woken when they fit again.
    bool hasRoomOrWait(QObject *receiver);
    // Whether the connection may hand on a message now: its peer, its account and the server
    // fit their bounds, or it holds nothing and takes (or was kept) the allowance of its peer and
    // account. Then the message is in flight (counted until messageProcessed() or
    // handOnCancelled()). Otherwise queues the receiver (once) to be woken when that may change.
    bool tryHandOn(QObject *receiver);
    // A message that was let through was not handed on after all.
    void handOnCancelled();
    // A message handed on has been processed (its last holder released it).
    void messageProcessed();
    // A message to send is on its way to the connection's worker.
    void outputQueued();
    // The worker has taken a message on its way (made its frame, or dropped it) and holds this
    // many bytes unwritten now.
    void outputTaken(qint64 unwritten);
    // Whether it holds the allowance to go past the bounds.
    bool hasAllowance() const;
    int messagesInFlight() const;
    // Leaves the ledger's queue.
    void stopWaiting();
    bool isWaiting() const;

private:
    friend class TcpOutputLedger;

    std::shared_ptr<TcpOutputLedger> m_ledger;
    const PeerKey m_peer;
    // Guarded by the ledger's lock.
    QString m_account;
    TcpOutputLedger::Group *m_peerGroup = nullptr;
    TcpOutputLedger::Group *m_accountGroup = nullptr;
    qint64 m_parts[2] = {0, 0};
    // Messages handed on and not processed yet, and answers on their way to the worker: each
    // counts as a reservation.
    int m_messagesInFlight = 0;
    // Of them, the answers on their way to the worker.
    int m_reservingOutputs = 0;
    // Other messages on their way to the worker (events): made already, they reserve nothing.
    int m_outputsOnTheirWay = 0;
    bool m_hasAllowance = false;
    bool m_isWaiting = false;
};

} // namespace tcp_connection_impl
