#pragma once

#include "TransactionOutcome.h"

#include <QObject>

#include <functional>
#include <utility>
#include <vector>

class QTimer;
class SQLiteDatabase;

namespace storage_impl {

// Puts every write of one event-loop turn into one transaction: the first write of a turn
// begins it and arms a zero-interval timer, which commits on the next pass of the loop.
//
// Whether a transaction is open is always read from SQLite, never inferred from the timer:
// SQLite rolls a transaction back by itself after some failures (a full disk, an I/O error),
// and every write after that must neither run in autocommit mode nor leave copies of the lost
// writes in memory. So each write checks, and a transaction that vanished is reported at once.
class TransactionAutomator : public QObject
{
public:
    // How often the destructor tries a COMMIT that meets another connection's lock before it
    // gives the last writes up; each try waits up to the connection's busy time-out.
    static constexpr int ShutdownCommitAttempts = 10;

    explicit TransactionAutomator(SQLiteDatabase *database);
    ~TransactionAutomator() override;

    // Called before each write statement: opens a transaction when none is open. When the
    // transaction this turn began is gone, the rollback is reported first.
    void begin();
    // Commits the open transaction (the timer's turn-end commit). A COMMIT that meets another
    // connection's lock keeps the transaction open and is tried again on the next turn, the
    // writes of the turns between joining it; any other failure rolls the transaction back and
    // is logged, so the next turn starts afresh.
    void commit();
    // Commits the open transaction now. A lock held by another connection defers the COMMIT to
    // the next turn as above (the writes stay in the open transaction); any other failure rolls
    // the transaction back and throws DataLayerException to the caller, whose write is then not
    // durable.
    void flush();
    // Told how each transaction ended: right after a successful COMMIT, and after a rollback
    // (so that whoever keeps copies of the turn's writes in memory can drop them, and whoever
    // holds answers for them can withdraw them). A listener may add or remove listeners; one
    // removed during a report is not called any more. Returns the handle for removal.
    int addOutcomeListener(TransactionOutcomeListener listener);
    void removeOutcomeListener(int handle);

    // COMMITs that met a lock since the last successful one.
    int deferredCommitCount() const { return m_deferredCommitCount; }
    // Every COMMIT statement run so far, whatever its outcome; each may wait up to the busy
    // time-out, so tests count them per turn.
    qint64 commitAttemptCount() const { return m_commitAttemptCount; }

private:
    enum class CommitOutcome {
        NothingOpen,
        Committed,
        Deferred,
    };
    enum class FailurePolicy {
        LogOnly,
        Rethrow,
    };

    // One COMMIT attempt of the open transaction; throws only with FailurePolicy::Rethrow.
    CommitOutcome commitOpenTransaction(FailurePolicy failurePolicy);
    void commitAtShutdown();
    void reportLostTransaction();
    void rollBack();
    void reportOutcome(TransactionOutcome outcome);

    SQLiteDatabase *m_database;
    QTimer *m_timer;
    // A transaction was begun by this object and is not yet committed; read together with
    // SQLite's own state, it tells a transaction that SQLite rolled back by itself.
    bool m_transactionBegun = false;
    int m_deferredCommitCount = 0;
    qint64 m_commitAttemptCount = 0;
    std::vector<std::pair<int, TransactionOutcomeListener>> m_outcomeListeners;
    int m_lastListenerHandle = 0;
};

} // namespace storage_impl
