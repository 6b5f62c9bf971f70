/*
 * Keeps small typed blobs in LOCAL_DATA_ITEM and makes one type, StorageCache, vanish once other
 * tables change. Storing an item of that type also creates triggers on the watched tables, and
 * each trigger deletes the StorageCache rows when it fires. The triggers live in the database, so
 * they work without further calls to this class. Deleting the type as a whole drops them again. An
 * insert ends with a flush of the context, which the deletes do not do.
 */
#include "impl/LocalDataItemDaoImpl.h"

#include "EntityType.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"

namespace storage_impl {

namespace {

// readItem() takes the columns by position, so their order here must match its reads.
const char localDataItemCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS LOCAL_DATA_ITEM (LOCAL_DATA_ITEM_ID INTEGER PRIMARY "
      "KEY, DATA_TYPE INTEGER NOT NULL, DATA BLOB)";
const char localDataItemInsertOrReplaceSql[]
    = "INSERT OR REPLACE INTO LOCAL_DATA_ITEM (LOCAL_DATA_ITEM_ID, DATA_TYPE, DATA) VALUES (?, ?, ?)";
const char selectByIdSql[] = "SELECT * FROM LOCAL_DATA_ITEM WHERE LOCAL_DATA_ITEM_ID = ?";
const char selectByDataTypeSql[]
    = "SELECT * FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ? ORDER BY LOCAL_DATA_ITEM_ID ASC";
// Placeholder order is type, then limit.
const char selectByDataTypeWithLimitSql[]
    = "SELECT * FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ? ORDER BY LOCAL_DATA_ITEM_ID ASC LIMIT ?";
const char deleteByIdSql[] = "DELETE FROM LOCAL_DATA_ITEM WHERE LOCAL_DATA_ITEM_ID = ?";
const char deleteByDataTypeSql[] = "DELETE FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = ?";
// SQLite allows no triggers on its system tables, so sqlite_stat1, which ANALYZE creates, is left
// out. LOCAL_DATA_ITEM is left out because a trigger on it would delete the snapshot when items
// are written.
const char selectWatchedTableNamesSql[] = "SELECT name FROM sqlite_schema WHERE type == 'table' and name != "
                                          "'LOCAL_DATA_ITEM' and name != 'sqlite_stat1'";

const char *const triggerOperations[] = {"INSERT", "DELETE", "UPDATE"};

// Creating and dropping must agree on this name. Table ROOM with INSERT gives ON_ROOM_ROW_INSERT.
QByteArray triggerName(const QString &tableName, const char *operation)
{
    return "ON_" + tableName.toUtf8() + "_ROW_" + operation;
}

LocalDataItem readItem(SQLiteStatementWrapper &row)
{
    // Each read moves on to the next column, so the three reads have to stay in table order.
    const qint64 localDataItemId = row.readInt64();
    const int dataType = row.readInt();
    const QByteArray data = row.readByteArray();
    return LocalDataItem(localDataItemId, LocalDataItemDataType::fromInt(dataType), data);
}

} // namespace

LocalDataItemDaoImpl::LocalDataItemDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(localDataItemCreateTableSql);
    m_daoContext->createIndexes(QStringLiteral("LOCAL_DATA_ITEM"), {QStringLiteral("DATA_TYPE")});
}

qint64 LocalDataItemDaoImpl::nextLocalDataItemId()
{
    return m_daoContext->idCounter()->nextId(EntityType::LocalDataItem);
}

// A row with the same id is replaced. The inner block ends the insert's wrapper before the trigger
// statements and the flush run.
void LocalDataItemDaoImpl::insertOrReplaceLocalDataItem(const LocalDataItem &item)
{
    {
        SQLiteStatementWrapper insert(m_daoContext->statement(localDataItemInsertOrReplaceSql));
        insert.bind(item.localDataItemId());
        insert.bind(int(item.dataType().value()));
        insert.bind(item.data());
        insert.exec();
    }
    // Done on every such insert, which also covers tables added since the last one; triggers
    // already there stay as they are.
    if (item.dataType() == LocalDataItemDataType::StorageCache)
        createSnapshotInvalidationTriggers();
    // A local data item is committed at once, together with everything the turn wrote before.
    m_daoContext->flush();
}

// Gives a default-constructed item when no row has the id.
LocalDataItem LocalDataItemDaoImpl::selectLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectByIdSql));
    select.bind(localDataItemId);
    if (select.nextRow())
        return readItem(select);
    return LocalDataItem();
}

QList<LocalDataItem> LocalDataItemDaoImpl::selectLocalDataItemsByDataType(
    const LocalDataItemDataType &dataType, int limit)
{
    // Only -1 selects the text without LIMIT; a limit of 0 gives an empty list.
    const bool unlimited = limit == -1;
    SQLiteStatementWrapper select(
        m_daoContext->statement(unlimited ? selectByDataTypeSql : selectByDataTypeWithLimitSql));
    select.bind(int(dataType.value()));
    if (!unlimited)
        select.bind(limit);
    QList<LocalDataItem> items;
    while (select.nextRow())
        items.append(readItem(select));
    return items;
}

// Leaves the triggers alone even if the row was a snapshot; when they fire later, they find
// nothing to delete.
void LocalDataItemDaoImpl::deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteByIdSql));
    statement.bind(localDataItemId);
    statement.exec();
}

void LocalDataItemDaoImpl::deleteLocalDataItemsByDataType(const LocalDataItemDataType &dataType)
{
    {
        SQLiteStatementWrapper statement(m_daoContext->statement(deleteByDataTypeSql));
        statement.bind(int(dataType.value()));
        statement.exec();
    }
    if (dataType == LocalDataItemDataType::StorageCache)
        dropSnapshotInvalidationTriggers();
}

QStringList LocalDataItemDaoImpl::watchedTableNames()
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectWatchedTableNamesSql));
    QStringList names;
    while (select.nextRow())
        names.append(select.readString());
    return names;
}

// Creates three triggers per watched table, so two tables give six. The type's number is written
// into the body because a trigger cannot contain bound parameters.
void LocalDataItemDaoImpl::createSnapshotInvalidationTriggers()
{
    const QByteArray body = " BEGIN DELETE FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = "
        + QByteArray::number(int(LocalDataItemDataType::StorageCache)) + ";END";
    // The names are collected in full before the first CREATE TRIGGER, so sqlite_schema is not
    // changed while it is being read.
    for (const QString &tableName : watchedTableNames()) {
        for (const char *operation : triggerOperations) {
            m_daoContext->exec("CREATE TRIGGER IF NOT EXISTS " + triggerName(tableName, operation) + " AFTER "
                + operation + " ON " + tableName.toUtf8() + body);
        }
    }
}

// Walks the tables that exist now; IF EXISTS lets it pass over those that never got a trigger.
void LocalDataItemDaoImpl::dropSnapshotInvalidationTriggers()
{
    for (const QString &tableName : watchedTableNames()) {
        for (const char *operation : triggerOperations)
            m_daoContext->exec("DROP TRIGGER IF EXISTS " + triggerName(tableName, operation));
    }
}

} // namespace storage_impl
