#pragma once

#include <QObject>

#include <functional>

class QTimer;
class SQLiteDatabase;

namespace storage_impl {

// Puts every write of one event-loop turn into one transaction: the first write of a turn
// begins it and arms a zero-interval timer, which commits on the next pass of the loop.
class TransactionAutomator : public QObject
{
public:
    explicit TransactionAutomator(SQLiteDatabase *database);
    ~TransactionAutomator() override;

    void begin();
    // Commits the open transaction (the timer's turn-end commit). A busy database is retried
    // on the next turn; any other failure rolls the transaction back and is logged, so the
    // next turn starts afresh.
    void commit();
    // Commits the open transaction now. A failure rolls the transaction back and throws
    // DataLayerException to the caller, whose write is then not durable.
    void flush();
    // Called after a transaction was rolled back, so that whoever keeps copies of the turn's
    // writes in memory can drop them.
    void setRolledBackHandler(std::function<void()> handler);

private:
    void reportLostTransaction();
    void rollBack();

    SQLiteDatabase *m_database;
    QTimer *m_timer;
    // A transaction of this turn was begun and is not yet committed; read together with
    // SQLite's own state, it tells a transaction that SQLite rolled back by itself.
    bool m_transactionBegun = false;
    std::function<void()> m_rolledBackHandler;
};

} // namespace storage_impl
