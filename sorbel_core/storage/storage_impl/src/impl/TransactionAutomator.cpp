#include "impl/TransactionAutomator.h"

#include "SQLiteDatabase.h"
#include "exceptions/DataLayerException.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <utility>

namespace storage_impl {

TransactionAutomator::TransactionAutomator(SQLiteDatabase *database)
    : m_database(database)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, [this] { commit(); });
}

TransactionAutomator::~TransactionAutomator()
{
    // The last turn's writes are committed even at shutdown; nothing may escape a destructor.
    m_outcomeListeners.clear();
    try {
        commitAtShutdown();
    } catch (const DataLayerException &exception) {
        qCritical() << exception.toString();
    } catch (const std::exception &exception) {
        qCritical() << exception.what();
    }
}

void TransactionAutomator::begin()
{
    if (m_database->isInTransaction()) {
        if (!m_timer->isActive())
            m_timer->start();
        m_transactionBegun = true;
        return;
    }
    // The transaction this turn began is gone: SQLite rolled it back after a failed statement.
    // It is reported now, before this write, so that no copy of the lost writes outlives it.
    if (std::exchange(m_transactionBegun, false))
        reportLostTransaction();
    m_timer->start();
    m_database->exec(QStringLiteral("BEGIN TRANSACTION"));
    m_transactionBegun = true;
}

void TransactionAutomator::commit()
{
    commitOpenTransaction(FailurePolicy::LogOnly);
}

void TransactionAutomator::flush()
{
    commitOpenTransaction(FailurePolicy::Rethrow);
}

int TransactionAutomator::addOutcomeListener(TransactionOutcomeListener listener)
{
    m_outcomeListeners.emplace_back(++m_lastListenerHandle, std::move(listener));
    return m_lastListenerHandle;
}

void TransactionAutomator::removeOutcomeListener(int handle)
{
    std::erase_if(m_outcomeListeners, [handle](const auto &entry) { return entry.first == handle; });
}

void TransactionAutomator::reportOutcome(TransactionOutcome outcome)
{
    // Listeners may change the list while they are told: each is looked up again by its handle.
    std::vector<int> handles;
    handles.reserve(m_outcomeListeners.size());
    for (const auto &entry : m_outcomeListeners)
        handles.push_back(entry.first);
    for (const int handle : handles) {
        const auto it = std::find_if(m_outcomeListeners.begin(), m_outcomeListeners.end(),
            [handle](const auto &entry) { return entry.first == handle; });
        if (it == m_outcomeListeners.end())
            continue;
        // A copy: the listener may remove itself while it runs.
        const TransactionOutcomeListener listener = it->second;
        listener(outcome);
    }
}

TransactionAutomator::CommitOutcome TransactionAutomator::commitOpenTransaction(FailurePolicy failurePolicy)
{
    m_timer->stop();
    const bool transactionBegun = std::exchange(m_transactionBegun, false);
    if (!m_database->isInTransaction()) {
        if (transactionBegun)
            reportLostTransaction();
        return CommitOutcome::NothingOpen;
    }
    try {
        ++m_commitAttemptCount;
        m_database->exec(QStringLiteral("COMMIT"));
    } catch (const DataLayerException &exception) {
        if (m_database->lastErrorIsBusy() && m_database->isInTransaction()) {
            // Another connection holds a lock (a reader, an operator's shell): the transaction
            // stays open and the COMMIT is tried again on the next turn.
            if (m_deferredCommitCount++ == 0)
                qWarning() << "COMMIT deferred to the next turn:" << exception.toString();
            m_transactionBegun = true;
            m_timer->start();
            return CommitOutcome::Deferred;
        }
        m_deferredCommitCount = 0;
        qCritical() << "COMMIT failed, the transaction is rolled back:" << exception.toString();
        rollBack();
        if (failurePolicy == FailurePolicy::Rethrow)
            throw;
        return CommitOutcome::NothingOpen;
    }
    if (m_deferredCommitCount > 0) {
        qInfo() << "COMMIT done after" << m_deferredCommitCount << "deferred attempts";
        m_deferredCommitCount = 0;
    }
    reportOutcome(TransactionOutcome::Committed);
    return CommitOutcome::Committed;
}

void TransactionAutomator::commitAtShutdown()
{
    for (int attempt = 1; attempt <= ShutdownCommitAttempts; ++attempt) {
        if (commitOpenTransaction(FailurePolicy::LogOnly) != CommitOutcome::Deferred)
            return;
    }
    m_timer->stop();
    m_transactionBegun = false;
    qCritical() << "The last writes are lost: another connection kept the database locked through"
                << ShutdownCommitAttempts << "COMMIT attempts";
    rollBack();
}

void TransactionAutomator::reportLostTransaction()
{
    // SQLite rolled the whole transaction back by itself after a failed statement (a full
    // disk, for example): the turn's writes before that failure are not in the database.
    qCritical() << "The transaction was rolled back by the database before its COMMIT";
    reportOutcome(TransactionOutcome::RolledBack);
}

void TransactionAutomator::rollBack()
{
    // SQLite may already have rolled back by itself (a full disk, for example).
    if (m_database->isInTransaction()) {
        try {
            m_database->exec(QStringLiteral("ROLLBACK"));
        } catch (const DataLayerException &rollbackException) {
            qCritical() << rollbackException.toString();
        }
    }
    reportOutcome(TransactionOutcome::RolledBack);
}

} // namespace storage_impl
