#include "impl/TcpOutputHolding.h"

#include <QMutexLocker>

namespace tcp_connection_impl {

TcpOutputHolding::TcpOutputHolding(std::shared_ptr<TcpOutputLedger> ledger, const PeerKey &peer)
    : m_ledger(std::move(ledger))
    , m_peer(peer)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    m_peerGroup = m_ledger->joinPeer(m_peer);
}

TcpOutputHolding::~TcpOutputHolding()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_isWaiting) {
        m_ledger->removeWaiterLocked(this);
    }
    m_ledger->changeLocked(m_peerGroup, m_accountGroup, -(m_parts[0] + m_parts[1]));
    m_ledger->leavePeer(m_peer);
    if (m_accountGroup != nullptr) {
        m_ledger->leaveAccount(m_account);
    }
}

QString TcpOutputHolding::account() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_account;
}

void TcpOutputHolding::setAccount(const QString &account)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (account == m_account) {
        return;
    }
    const qint64 held = m_parts[0] + m_parts[1];
    bool hasRoomCome = false;
    if (m_accountGroup != nullptr) {
        // Given back under the old account (which may make room there), taken under the new.
        const qint64 bound = m_ledger->m_bounds.perAccount;
        hasRoomCome = m_accountGroup->held > bound && m_accountGroup->held - held <= bound;
        m_accountGroup->held -= held;
        m_ledger->leaveAccount(m_account);
        m_accountGroup = nullptr;
    }
    m_account = account;
    if (!m_account.isEmpty()) {
        m_accountGroup = m_ledger->joinAccount(m_account);
        m_accountGroup->held += held;
        m_ledger->m_peakOfOneAccount = qMax(m_ledger->m_peakOfOneAccount, m_accountGroup->held);
    }
    if (hasRoomCome) {
        m_ledger->wakeWaitersLocked();
    }
}

void TcpOutputHolding::report(Part part, qint64 bytes)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    qint64 &reported = m_parts[part == Part::Unwritten ? 0 : 1];
    const qint64 delta = bytes - reported;
    reported = bytes;
    m_ledger->changeLocked(m_peerGroup, m_accountGroup, delta);
}

qint64 TcpOutputHolding::held() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_parts[0] + m_parts[1];
}

qint64 TcpOutputHolding::held(Part part) const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_parts[part == Part::Unwritten ? 0 : 1];
}

bool TcpOutputHolding::hasRoomOrWait(QObject *receiver)
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_ledger->fitsLocked(this)) {
        return true;
    }
    if (!m_isWaiting) {
        m_isWaiting = true;
        m_ledger->m_waiters.push_back(TcpOutputLedger::Waiter {receiver, this});
    }
    return false;
}

void TcpOutputHolding::stopWaiting()
{
    QMutexLocker locker(&m_ledger->m_mutex);
    if (m_isWaiting) {
        m_isWaiting = false;
        m_ledger->removeWaiterLocked(this);
    }
}

bool TcpOutputHolding::isWaiting() const
{
    QMutexLocker locker(&m_ledger->m_mutex);
    return m_isWaiting;
}

} // namespace tcp_connection_impl
