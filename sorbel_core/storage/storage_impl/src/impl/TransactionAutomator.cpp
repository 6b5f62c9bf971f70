#include "impl/TransactionAutomator.h"

#include "SQLiteDatabase.h"
#include "exceptions/DataLayerException.h"

#include <QDebug>
#include <QTimer>

#include <utility>

#include <sqlite3.h>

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
    m_rolledBackHandler = nullptr;
    try {
        flush();
    } catch (const DataLayerException &exception) {
        qCritical() << exception.toString();
    }
}

void TransactionAutomator::begin()
{
    if (m_timer->isActive())
        return;
    m_timer->start();
    if (m_database->isInTransaction()) {
        m_transactionBegun = true;
        return;
    }
    m_database->exec(QStringLiteral("BEGIN TRANSACTION"));
    m_transactionBegun = true;
}

void TransactionAutomator::commit()
{
    const bool transactionBegun = std::exchange(m_transactionBegun, false);
    if (!m_database->isInTransaction()) {
        if (transactionBegun)
            reportLostTransaction();
        return;
    }
    try {
        m_database->exec(QStringLiteral("COMMIT"));
    } catch (const DataLayerException &exception) {
        const int code = sqlite3_extended_errcode(m_database->handle()) & 0xff;
        if ((code == SQLITE_BUSY || code == SQLITE_LOCKED) && m_database->isInTransaction()) {
            qWarning() << "COMMIT deferred to the next turn:" << exception.toString();
            m_transactionBegun = true;
            m_timer->start();
            return;
        }
        qCritical() << "COMMIT failed, the transaction is rolled back:" << exception.toString();
        rollBack();
    }
}

void TransactionAutomator::flush()
{
    m_timer->stop();
    const bool transactionBegun = std::exchange(m_transactionBegun, false);
    if (!m_database->isInTransaction()) {
        // The caller's own write ran outside a transaction and is stored; the earlier writes
        // of the turn are gone.
        if (transactionBegun)
            reportLostTransaction();
        return;
    }
    try {
        m_database->exec(QStringLiteral("COMMIT"));
    } catch (const DataLayerException &exception) {
        qCritical() << "COMMIT failed, the transaction is rolled back:" << exception.toString();
        rollBack();
        throw;
    }
}

void TransactionAutomator::setRolledBackHandler(std::function<void()> handler)
{
    m_rolledBackHandler = std::move(handler);
}

void TransactionAutomator::reportLostTransaction()
{
    // SQLite rolled the whole transaction back by itself after a failed statement (a full
    // disk, for example): the turn's writes before that failure are not in the database.
    qCritical() << "The transaction was rolled back by the database before its COMMIT";
    if (m_rolledBackHandler)
        m_rolledBackHandler();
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
    if (m_rolledBackHandler)
        m_rolledBackHandler();
}

} // namespace storage_impl
