#pragma once

#include "peers/PeerKey.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <list>

class PeerOutputWaiter;

// The bytes that the server holds for its peers and they have not taken yet, in one place:
// the answers of the HTTP connections (ready, being written, waiting in the socket) and the
// frames that WebSocket streams queue (events, pongs, closes). They are counted for the
// server, per peer key and per account; each holder reports what it holds through a
// PeerOutputHolding. A part of what is held may be marked waiting: made, but not handed to
// a socket yet, because its holder waits for room.
//
// Holders that may not go on while too much is held queue here as waiters. Whenever bytes
// are given back, the ledger looks at its waiters once on the next turn of the event loop
// (however many releases that turn saw), in the order in which they came, and wakes those
// that may go on now; each woken waiter goes on before the next is asked, so that what it
// takes counts for those behind it. A waiter that may not go on keeps its place. Main
// thread only.
class PeerOutputLedger : public QObject
{
    Q_OBJECT

public:
    explicit PeerOutputLedger(QObject *parent = nullptr);
    ~PeerOutputLedger() override;

    // Everything held, made or waiting.
    qint64 total() const { return m_total.held; }
    qint64 byPeer(const PeerKey &peer) const { return m_byPeer.value(peer).held; }
    qint64 byAccount(const QString &account) const { return m_byAccount.value(account).held; }
    // What of it has been handed to sockets (held, less what waits for room).
    qint64 handedOver() const { return m_total.held - m_total.waiting; }
    qint64 handedOverByPeer(const PeerKey &peer) const;
    qint64 handedOverByAccount(const QString &account) const;

    // Queues the waiter at the end; one that is queued already keeps its place.
    void addWaiter(PeerOutputWaiter *waiter);
    void removeWaiter(PeerOutputWaiter *waiter);
    bool isWaiting(const PeerOutputWaiter *waiter) const;
    int waiterCount() const { return int(m_waiters.size()); }
    // Passes over the waiters so far, and waiters woken: what tests wait for.
    int wakePassCount() const { return m_wakePassCount; }
    int wokenCount() const { return m_wokenCount; }
    // Looks at the waiters on the next turn, as a release does: for bounds that have grown.
    void scheduleWakePass();

private:
    friend class PeerOutputHolding;

    struct Figures
    {
        qint64 held = 0;
        qint64 waiting = 0;
    };

    // A holder's bytes changed by these amounts.
    void change(const PeerKey &peer, const QString &account, qint64 heldDelta, qint64 waitingDelta);
    template<typename Key>
    static void changeEntry(
        QHash<Key, Figures> *figures, const Key &key, qint64 heldDelta, qint64 waitingDelta);
    void wakeWaiters();

    Figures m_total;
    // Only keys that hold bytes have an entry: they are bounded by the holders.
    QHash<PeerKey, Figures> m_byPeer;
    QHash<QString, Figures> m_byAccount;
    std::list<PeerOutputWaiter *> m_waiters;
    bool m_isWakePassScheduled = false;
    int m_wakePassCount = 0;
    int m_wokenCount = 0;
};
