#pragma once

#include <QList>
#include <QMutex>
#include <QtGlobal>

namespace tcp_connection_impl {

class TcpSocketWorker;

// An amount of memory that a connection's bytes may hold at one time: one per connection and
// one for the whole process. Workers charge the raw input they hold before decoding (see
// TcpSocketWorker) and each decoded message before decoding it; the message's last holder
// discharges it, on any thread. A worker whose charge does not fit waits: it is called back
// (onMemoryReleased, queued to its thread) at the next discharge.
//
// Large input holdings may take only the input share of the limit, so that what is held
// before decoding (by peers that may never finish a frame) always leaves room for decoded
// messages and for the small input of other connections.
class TcpMemoryBudget
{
public:
    explicit TcpMemoryBudget(qint64 limit);
    TcpMemoryBudget(const TcpMemoryBudget &) = delete;
    TcpMemoryBudget &operator=(const TcpMemoryBudget &) = delete;

    enum class InputSize {
        // Within a connection's small input allowance: only the limit applies.
        Small,
        // The input share applies too.
        Large,
    };

    qint64 limit() const { return m_limit; }
    // Three quarters of the limit.
    qint64 inputLimit() const { return m_inputLimit; }
    qint64 charged() const;
    // The most that was ever charged at one time.
    qint64 peakCharged() const;

    // Charges the amount when it fits under the limit and returns true. Otherwise charges
    // nothing, remembers the waiter (when given) and returns false.
    bool tryCharge(qint64 amount, TcpSocketWorker *waiter);
    // Gives the amount back and wakes every waiter.
    void discharge(qint64 amount);
    // The same for raw input.
    bool tryChargeInput(qint64 amount, InputSize size, TcpSocketWorker *waiter);
    void dischargeInput(qint64 amount);
    qint64 inputCharged() const;
    // Turns charged input into a message charge (a frame's bytes into its decoded message):
    // the total stays, the input share is freed.
    void convertInputToMessage(qint64 amount);
    // Whether no decoded message is charged (raw input aside). When one is, remembers the
    // waiter, woken at the next discharge.
    bool hasNoMessagesOrWait(TcpSocketWorker *waiter);
    // Forgets a waiter; a worker calls it before it is destroyed.
    void removeWaiter(TcpSocketWorker *waiter);

private:
    bool tryChargeLocked(qint64 amount, qint64 inputAmount, qint64 inputLimit, TcpSocketWorker *waiter);
    void dischargeLocked(qint64 amount);

    const qint64 m_limit;
    const qint64 m_inputLimit;
    mutable QMutex m_mutex;
    qint64 m_charged = 0;
    qint64 m_inputCharged = 0;
    qint64 m_peakCharged = 0;
    QList<TcpSocketWorker *> m_waiters;
};

} // namespace tcp_connection_impl
