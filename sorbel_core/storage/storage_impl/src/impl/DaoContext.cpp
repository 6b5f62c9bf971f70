/*
 * Passes the calls of the data-access objects on to the statement cache and its connection, and
 * holds the id counter for them; it owns neither pointer.
 */
#include "impl/DaoContext.h"

#include "SQLiteDatabase.h"
#include "impl/StatementCache.h"

namespace storage_impl {

DaoContext::DaoContext(StatementCache *statementCache, IdCounter *idCounter)
    : m_statementCache(statementCache)
    , m_idCounter(idCounter)
{ }

SQLiteStatement *DaoContext::statement(const char *sql)
{
    return m_statementCache->statement(sql);
}

void DaoContext::exec(const QByteArray &sql)
{
    m_statementCache->database()->exec(QString::fromUtf8(sql));
}

// For table ATTACHMENT and column ROOM_ID this runs CREATE INDEX IF NOT EXISTS
// IDX_ATTACHMENT_ROOM_ID ON ATTACHMENT(ROOM_ID). The names go in unquoted, so they must be plain
// SQL identifiers.
void DaoContext::createIndexes(const QString &tableName, const QStringList &columnNames)
{
    for (const QString &columnName : columnNames) {
        m_statementCache->database()->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IDX_") + tableName
            + QLatin1Char('_') + columnName + QStringLiteral(" ON ") + tableName + QLatin1Char('(')
            + columnName + QLatin1Char(')'));
    }
}

SQLiteDatabase *DaoContext::database() const
{
    return m_statementCache->database();
}

void DaoContext::flush()
{
    m_statementCache->flush();
}

} // namespace storage_impl
