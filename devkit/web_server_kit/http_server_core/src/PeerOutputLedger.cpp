#include "PeerOutputLedger.h"

#include "PeerOutputWaiter.h"

#include <algorithm>

PeerOutputLedger::PeerOutputLedger(QObject *parent)
    : QObject(parent)
{ }

PeerOutputLedger::~PeerOutputLedger() = default;

qint64 PeerOutputLedger::handedOverByPeer(const PeerKey &peer) const
{
    const Figures figures = m_byPeer.value(peer);
    return figures.held - figures.waiting;
}

qint64 PeerOutputLedger::handedOverByAccount(const QString &account) const
{
    const Figures figures = m_byAccount.value(account);
    return figures.held - figures.waiting;
}

void PeerOutputLedger::addWaiter(PeerOutputWaiter *waiter)
{
    if (waiter != nullptr && !isWaiting(waiter)) {
        m_waiters.push_back(waiter);
    }
}

void PeerOutputLedger::removeWaiter(PeerOutputWaiter *waiter)
{
    m_waiters.remove(waiter);
}

bool PeerOutputLedger::isWaiting(const PeerOutputWaiter *waiter) const
{
    return std::find(m_waiters.begin(), m_waiters.end(), waiter) != m_waiters.end();
}

void PeerOutputLedger::change(
    const PeerKey &peer, const QString &account, qint64 heldDelta, qint64 waitingDelta)
{
    if (heldDelta == 0 && waitingDelta == 0) {
        return;
    }
    m_total.held += heldDelta;
    m_total.waiting += waitingDelta;
    changeEntry(&m_byPeer, peer, heldDelta, waitingDelta);
    if (!account.isEmpty()) {
        changeEntry(&m_byAccount, account, heldDelta, waitingDelta);
    }
    // Less held, or less handed over: a waiter may go on now.
    if (heldDelta < 0 || heldDelta - waitingDelta < 0) {
        scheduleWakePass();
    }
}

template<typename Key>
void PeerOutputLedger::changeEntry(
    QHash<Key, Figures> *figures, const Key &key, qint64 heldDelta, qint64 waitingDelta)
{
    Figures &entry = (*figures)[key];
    entry.held += heldDelta;
    entry.waiting += waitingDelta;
    if (entry.held == 0 && entry.waiting == 0) {
        figures->remove(key);
    }
}

void PeerOutputLedger::scheduleWakePass()
{
    if (m_isWakePassScheduled || m_waiters.empty()) {
        return;
    }
    m_isWakePassScheduled = true;
    QMetaObject::invokeMethod(this, &PeerOutputLedger::wakeWaiters, Qt::QueuedConnection);
}

void PeerOutputLedger::wakeWaiters()
{
    m_isWakePassScheduled = false;
    ++m_wakePassCount;
    // A woken waiter may queue again (at the end) or make others leave: walk a copy of the
    // queue as it stood, and ask each waiter only while it is still queued.
    const std::list<PeerOutputWaiter *> queued = m_waiters;
    for (PeerOutputWaiter *waiter : queued) {
        const auto found = std::find(m_waiters.begin(), m_waiters.end(), waiter);
        if (found == m_waiters.end() || !waiter->mayGoOn()) {
            continue;
        }
        m_waiters.erase(found);
        ++m_wokenCount;
        waiter->wakeUp();
    }
}

void PeerOutputLedger::countHandOn()
{
    // The first hand-on of a turn ends the turn two hops later: a call queued while queued
    // calls run waits for the next pass of the event loop, so sockets and timers have had
    // their turn in between, wherever in the pass the hand-ons happened.
    if (m_handOnsThisTurn++ == 0) {
        QMetaObject::invokeMethod(
            this,
            [this] { QMetaObject::invokeMethod(this, &PeerOutputLedger::endTurn, Qt::QueuedConnection); },
            Qt::QueuedConnection);
    }
}

void PeerOutputLedger::endTurn()
{
    const bool wasFull = m_handOnsThisTurn >= MaxHandOnsPerTurn;
    m_handOnsThisTurn = 0;
    // Those that could not hand on in the turn go now, in their order.
    if (wasFull && !m_waiters.empty()) {
        wakeWaiters();
    }
}
