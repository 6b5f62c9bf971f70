#pragma once

#include "peers/PeerKey.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <list>

class PeerOutputHolding;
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
// takes counts for those behind it. A waiter that may not go on keeps its place.
//
// Two more things are handed out here. The allowance: a peer key, and an account, may have
// one holder at a time that goes on beyond the bounds (a request whose answer is being built
// or is held beyond them); others of the same peer or account wait until it is given back.
// And the turn's hand-ons: holders hand on at most MaxHandOnsPerTurn requests to the
// application in one turn of the event loop, so that the work they set off is spread over
// turns; the rest wait here and are woken on the next turn, in order. Main thread only.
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

    // Requests that holders may hand on to the application in one turn of the event loop.
    static constexpr int MaxHandOnsPerTurn = 4;
    // Whether one more request may be handed on in this turn; counts one that is.
    bool mayHandOn() const { return m_handOnsThisTurn < MaxHandOnsPerTurn; }
    void countHandOn();
    int handOnsThisTurn() const { return m_handOnsThisTurn; }

    // The holder of the peer's, or the account's, allowance to go on beyond the bounds (none
    // when free).
    const PeerOutputHolding *allowanceHolder(const PeerKey &peer) const
    {
        return m_peerAllowance.value(peer);
    }
    const PeerOutputHolding *accountAllowanceHolder(const QString &account) const
    {
        return m_accountAllowance.value(account);
    }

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
    void endTurn();

    Figures m_total;
    // Only keys that hold bytes have an entry: they are bounded by the holders.
    QHash<PeerKey, Figures> m_byPeer;
    QHash<QString, Figures> m_byAccount;
    std::list<PeerOutputWaiter *> m_waiters;
    // Only peers and accounts whose allowance is taken have an entry.
    QHash<PeerKey, const PeerOutputHolding *> m_peerAllowance;
    QHash<QString, const PeerOutputHolding *> m_accountAllowance;
    int m_handOnsThisTurn = 0;
    bool m_isWakePassScheduled = false;
    int m_wakePassCount = 0;
    int m_wokenCount = 0;
};
