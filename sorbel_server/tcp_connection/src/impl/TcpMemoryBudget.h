#pragma once

#include <QList>
#include <QMutex>
#include <QtGlobal>

namespace tcp_connection_impl {

class TcpSocketWorker;

// An amount of memory that decoded messages may hold at one time: one per connection and
// one for the whole process. Workers charge a message before decoding it and the message's
// last holder discharges it, on any thread. A worker whose charge does not fit waits: it
// is called back (onMemoryReleased, queued to its thread) at the next discharge.
class TcpMemoryBudget
{
public:
    explicit TcpMemoryBudget(qint64 limit);
    TcpMemoryBudget(const TcpMemoryBudget &) = delete;
    TcpMemoryBudget &operator=(const TcpMemoryBudget &) = delete;

    qint64 limit() const { return m_limit; }
    qint64 charged() const;
    // The most that was ever charged at one time.
    qint64 peakCharged() const;

    // Charges the amount when it fits under the limit and returns true. Otherwise charges
    // nothing, remembers the waiter (when given) and returns false.
    bool tryCharge(qint64 amount, TcpSocketWorker *waiter);
    // Gives the amount back and wakes every waiter.
    void discharge(qint64 amount);
    // Forgets a waiter; a worker calls it before it is destroyed.
    void removeWaiter(TcpSocketWorker *waiter);

private:
    const qint64 m_limit;
    mutable QMutex m_mutex;
    qint64 m_charged = 0;
    qint64 m_peakCharged = 0;
    QList<TcpSocketWorker *> m_waiters;
};

} // namespace tcp_connection_impl
