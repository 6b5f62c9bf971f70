/*
 * Hands out ids per entity type from a table that stores the next free id, so the sequences go on
 * after a restart.
 */
#include "impl/IdCounter.h"

#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "impl/StatementCache.h"

namespace storage_impl {

namespace {
const char idCounterCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS ID_COUNTER (ENTITY_TYPE INTEGER PRIMARY KEY, NEXT_ENTITY_ID INTEGER)";
const char selectSql[] = "SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = ?";
const char idCounterUpdateSql[] = "UPDATE ID_COUNTER SET NEXT_ENTITY_ID = ? WHERE ENTITY_TYPE = ?";
const char idCounterInsertSql[] = "INSERT INTO ID_COUNTER VALUES (?, ?)";
} // namespace

IdCounter::IdCounter(StatementCache *statementCache)
    : m_statementCache(statementCache)
{
    // A schema statement: run outside the statement cache, so it opens no transaction.
    m_statementCache->database()->exec(QString::fromUtf8(idCounterCreateTableSql));
}

// A stored 7 is returned and 8 is written back. The first call for a type finds no row, returns 1
// and stores 2.
qint64 IdCounter::nextId(const EntityType &entityType)
{
    const int typeCode = int(entityType);
    qint64 nextEntityId = 0;
    bool found = false;
    {
        // The inner block ends the select's wrapper before the same table is written.
        SQLiteStatementWrapper select(m_statementCache->statement(selectSql));
        select.bind(typeCode);
        if (select.nextRow()) {
            nextEntityId = select.readInt64();
            found = true;
        }
    }
    if (found) {
        SQLiteStatementWrapper update(m_statementCache->statement(idCounterUpdateSql));
        update.bind(nextEntityId + 1);
        update.bind(typeCode);
        update.exec();
        // The value read before the update, not the one just stored.
        return nextEntityId;
    }
    SQLiteStatementWrapper insert(m_statementCache->statement(idCounterInsertSql));
    insert.bind(typeCode);
    // The id 1 is given out by this very call, so the next one is 2.
    insert.bind(2);
    insert.exec();
    return 1;
}

} // namespace storage_impl
