#include "impl/TcpMemoryBudget.h"

#include "impl/TcpSocketWorker.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace tcp_connection_impl {

TcpMemoryBudget::TcpMemoryBudget(qint64 limit)
    : m_limit(limit)
{ }

qint64 TcpMemoryBudget::charged() const
{
    QMutexLocker locker(&m_mutex);
    return m_charged;
}

qint64 TcpMemoryBudget::peakCharged() const
{
    QMutexLocker locker(&m_mutex);
    return m_peakCharged;
}

bool TcpMemoryBudget::tryCharge(qint64 amount, TcpSocketWorker *waiter)
{
    QMutexLocker locker(&m_mutex);
    if (amount <= m_limit - m_charged) {
        m_charged += amount;
        m_peakCharged = qMax(m_peakCharged, m_charged);
        return true;
    }
    if (waiter != nullptr && !m_waiters.contains(waiter)) {
        m_waiters.append(waiter);
    }
    return false;
}

void TcpMemoryBudget::discharge(qint64 amount)
{
    QMutexLocker locker(&m_mutex);
    m_charged -= amount;
    Q_ASSERT(m_charged >= 0);
    // The calls are posted while the lock is held: a worker removes itself under the same
    // lock before it is destroyed, so every worker in the list is still alive here, and its
    // destruction drops the posted call.
    for (TcpSocketWorker *waiter : std::as_const(m_waiters)) {
        QMetaObject::invokeMethod(waiter, &TcpSocketWorker::onMemoryReleased, Qt::QueuedConnection);
    }
    m_waiters.clear();
}

void TcpMemoryBudget::removeWaiter(TcpSocketWorker *waiter)
{
    QMutexLocker locker(&m_mutex);
    m_waiters.removeAll(waiter);
}

} // namespace tcp_connection_impl
