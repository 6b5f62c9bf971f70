#pragma once

#include "peers/PeerKey.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <list>
#include <unordered_map>

namespace tcp_connection_impl {

class TcpOutputHolding;

// The bytes that frame-protocol connections hold for their clients and the clients have not
// taken yet, counted for the whole server, per peer key and per account (the user a
// connection is logged in as). Each connection reports what it holds through a
// TcpOutputHolding: what its worker has not written (the out buffer and the socket's pending
// bytes, TLS included) and what waits for the COMMIT of the turn that made it.
//
// A connection whose peer, account or server holds more than its bound hands on no further
// message of its client: its worker queues here as a waiter and stops reading. Whenever a
// figure that was above its bound falls to it, the waiters that fit all their bounds again
// are woken, in the order in which they came, by a queued call of their slot onOutputRoom()
// on their own thread; a waiter that does not fit keeps its place. The check and the queueing
// happen under one lock, so that no release between them goes unseen. Thread-safe.
class TcpOutputLedger
{
public:
    struct Bounds
    {
        qint64 perPeer = 0;
        qint64 perAccount = 0;
        qint64 total = 0;
    };

    explicit TcpOutputLedger(const Bounds &bounds);
    ~TcpOutputLedger();
    TcpOutputLedger(const TcpOutputLedger &) = delete;
    TcpOutputLedger &operator=(const TcpOutputLedger &) = delete;

    const Bounds &bounds() const { return m_bounds; }
    qint64 total() const;
    // The most that was ever held at one time.
    qint64 peakTotal() const;
    qint64 byPeer(const PeerKey &peer) const;
    qint64 byAccount(const QString &account) const;
    // The most that one peer or one account ever held at one time.
    qint64 peakOfOnePeer() const;
    qint64 peakOfOneAccount() const;
    int waiterCount() const;
    // Waiters woken so far.
    qint64 wokenCount() const;

private:
    friend class TcpOutputHolding;

    struct Group
    {
        qint64 held = 0;
        int holdings = 0;
    };
    struct Waiter
    {
        QObject *receiver = nullptr;
        const TcpOutputHolding *holding = nullptr;
    };

    // Under the lock.
    Group *joinPeer(const PeerKey &peer);
    Group *joinAccount(const QString &account);
    void leavePeer(const PeerKey &peer);
    void leaveAccount(const QString &account);
    void changeLocked(Group *peer, Group *account, qint64 delta);
    bool fitsLocked(const TcpOutputHolding *holding) const;
    void wakeWaitersLocked();
    void removeWaiterLocked(const TcpOutputHolding *holding);

    const Bounds m_bounds;
    mutable QMutex m_mutex;
    qint64 m_total = 0;
    qint64 m_peakTotal = 0;
    qint64 m_peakOfOnePeer = 0;
    qint64 m_peakOfOneAccount = 0;
    // Only peers and accounts with a holding have an entry: they are bounded by the
    // connections. The entries' addresses are stable while they exist.
    std::unordered_map<PeerKey, Group> m_byPeer;
    std::unordered_map<QString, Group> m_byAccount;
    std::list<Waiter> m_waiters;
    qint64 m_wokenCount = 0;
};

} // namespace tcp_connection_impl
