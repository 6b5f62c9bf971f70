#include "impl/TcpOutputLedger.h"

#include "impl/TcpOutputHolding.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace tcp_connection_impl {

TcpOutputLedger::TcpOutputLedger(const Bounds &bounds)
    : m_bounds(bounds)
{ }

TcpOutputLedger::~TcpOutputLedger() = default;

qint64 TcpOutputLedger::total() const
{
    QMutexLocker locker(&m_mutex);
    return m_total;
}

qint64 TcpOutputLedger::peakTotal() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakTotal;
}

qint64 TcpOutputLedger::byPeer(const PeerKey &peer) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byPeer.find(peer);
    return found != m_byPeer.end() ? found->second.held : 0;
}

qint64 TcpOutputLedger::byAccount(const QString &account) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_byAccount.find(account);
    return found != m_byAccount.end() ? found->second.held : 0;
}

qint64 TcpOutputLedger::peakOfOnePeer() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakOfOnePeer;
}

qint64 TcpOutputLedger::peakOfOneAccount() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakOfOneAccount;
}

int TcpOutputLedger::waiterCount() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_waiters.size());
}

qint64 TcpOutputLedger::wokenCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_wokenCount;
}

TcpOutputLedger::Group *TcpOutputLedger::joinPeer(const PeerKey &peer)
{
    Group &group = m_byPeer[peer];
    ++group.holdings;
    return &group;
}

TcpOutputLedger::Group *TcpOutputLedger::joinAccount(const QString &account)
{
    Group &group = m_byAccount[account];
    ++group.holdings;
    return &group;
}

void TcpOutputLedger::leavePeer(const PeerKey &peer)
{
    const auto found = m_byPeer.find(peer);
    if (found != m_byPeer.end() && --found->second.holdings == 0) {
        m_byPeer.erase(found);
    }
}

void TcpOutputLedger::leaveAccount(const QString &account)
{
    const auto found = m_byAccount.find(account);
    if (found != m_byAccount.end() && --found->second.holdings == 0) {
        m_byAccount.erase(found);
    }
}

void TcpOutputLedger::changeLocked(Group *peer, Group *account, qint64 delta)
{
    if (delta == 0) {
        return;
    }
    // Whether a figure falls from above its bound to it: only then may a waiter go on.
    bool hasRoomCome = m_total > m_bounds.total && m_total + delta <= m_bounds.total;
    m_total += delta;
    m_peakTotal = qMax(m_peakTotal, m_total);
    if (peer != nullptr) {
        hasRoomCome
            = hasRoomCome || (peer->held > m_bounds.perPeer && peer->held + delta <= m_bounds.perPeer);
        peer->held += delta;
        m_peakOfOnePeer = qMax(m_peakOfOnePeer, peer->held);
    }
    if (account != nullptr) {
        hasRoomCome = hasRoomCome
            || (account->held > m_bounds.perAccount && account->held + delta <= m_bounds.perAccount);
        account->held += delta;
        m_peakOfOneAccount = qMax(m_peakOfOneAccount, account->held);
    }
    Q_ASSERT(m_total >= 0);
    if (hasRoomCome) {
        wakeWaitersLocked();
    }
}

bool TcpOutputLedger::fitsLocked(const TcpOutputHolding *holding) const
{
    return m_total <= m_bounds.total
        && (holding->m_peerGroup == nullptr || holding->m_peerGroup->held <= m_bounds.perPeer)
        && (holding->m_accountGroup == nullptr || holding->m_accountGroup->held <= m_bounds.perAccount);
}

void TcpOutputLedger::wakeWaitersLocked()
{
    // The calls are posted while the lock is held: a waiter leaves the queue under the same
    // lock before its receiver is destroyed, so every receiver here is alive, and its
    // destruction drops the posted call.
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (!fitsLocked(it->holding)) {
            ++it;
            continue;
        }
        QMetaObject::invokeMethod(it->receiver, "onOutputRoom", Qt::QueuedConnection);
        const_cast<TcpOutputHolding *>(it->holding)->m_isWaiting = false;
        ++m_wokenCount;
        it = m_waiters.erase(it);
    }
}

void TcpOutputLedger::removeWaiterLocked(const TcpOutputHolding *holding)
{
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (it->holding == holding) {
            m_waiters.erase(it);
            return;
        }
    }
}

} // namespace tcp_connection_impl
