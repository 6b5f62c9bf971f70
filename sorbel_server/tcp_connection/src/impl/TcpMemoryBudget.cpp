#include "impl/TcpMemoryBudget.h"

#include "impl/TcpSocketWorker.h"

#include <QMetaObject>
#include <QMutexLocker>

namespace tcp_connection_impl {

TcpMemoryBudget::TcpMemoryBudget(qint64 limit)
    : m_limit(limit)
    , m_inputLimit(limit / 4 * 3)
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

qint64 TcpMemoryBudget::inputCharged() const
{
    QMutexLocker locker(&m_mutex);
    return m_inputCharged;
}

bool TcpMemoryBudget::tryCharge(qint64 amount, TcpSocketWorker *waiter)
{
    QMutexLocker locker(&m_mutex);
    return tryChargeLocked(amount, 0, m_limit, waiter);
}

bool TcpMemoryBudget::tryChargeInput(qint64 amount, InputSize size, TcpSocketWorker *waiter)
{
    QMutexLocker locker(&m_mutex);
    return tryChargeLocked(amount, amount, size == InputSize::Large ? m_inputLimit : m_limit, waiter);
}

void TcpMemoryBudget::dischargeInput(qint64 amount)
{
    QMutexLocker locker(&m_mutex);
    m_inputCharged -= amount;
    Q_ASSERT(m_inputCharged >= 0);
    dischargeLocked(amount);
}

void TcpMemoryBudget::convertInputToMessage(qint64 amount)
{
    QMutexLocker locker(&m_mutex);
    m_inputCharged -= amount;
    Q_ASSERT(m_inputCharged >= 0);
    dischargeLocked(0);
}

bool TcpMemoryBudget::tryChargeLocked(
    qint64 amount, qint64 inputAmount, qint64 inputLimit, TcpSocketWorker *waiter)
{
    if (amount <= m_limit - m_charged && inputAmount <= inputLimit - m_inputCharged) {
        m_charged += amount;
        m_inputCharged += inputAmount;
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
    dischargeLocked(amount);
}

void TcpMemoryBudget::dischargeLocked(qint64 amount)
{
    m_charged -= amount;
    Q_ASSERT(m_charged >= 0);
    // The calls are posted while the lock is held: a worker removes itself under the same
    // lock before it is destroyed, so every worker in the list is still alive here, and its
    // destruction drops the posted call.
    for (TcpSocketWorker *waiter : std::as_const(m_waiters)) {
        QMetaObject::invokeMethod(waiter, &TcpSocketWorker::onMemoryReleased, Qt::QueuedConnection);
    }
    // Its storage goes too: a connection's budget has a waiter only between a message and
    // its release, and an idle connection keeps nothing.
    m_waiters = QList<TcpSocketWorker *>();
}

bool TcpMemoryBudget::hasNoMessagesOrWait(TcpSocketWorker *waiter)
{
    QMutexLocker locker(&m_mutex);
    if (m_charged == m_inputCharged) {
        return true;
    }
    if (waiter != nullptr && !m_waiters.contains(waiter)) {
        m_waiters.append(waiter);
    }
    return false;
}

void TcpMemoryBudget::removeWaiter(TcpSocketWorker *waiter)
{
    QMutexLocker locker(&m_mutex);
    m_waiters.removeAll(waiter);
    if (m_waiters.isEmpty()) {
        m_waiters = QList<TcpSocketWorker *>();
    }
}

} // namespace tcp_connection_impl
