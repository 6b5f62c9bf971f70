#pragma once

#include <QObject>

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
    // Commits the open transaction. A busy database is retried on the next turn; any other
    // failure rolls the transaction back and is logged, so the next turn starts afresh.
    void commit();
    // Commits the open transaction now.
    void flush();

private:
    SQLiteDatabase *m_database;
    QTimer *m_timer;
};

} // namespace storage_impl
