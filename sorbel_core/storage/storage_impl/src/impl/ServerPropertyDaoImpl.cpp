/*
 * Stores server properties as blobs in SERVER_PROPERTY, keyed by the number of their type, and
 * rebuilds them from type and data on reading.
 */
#include "impl/ServerPropertyDaoImpl.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"

namespace storage_impl {

namespace {

// TYPE is the primary key, so storing a type again overwrites its earlier data.
const char serverPropertyCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS SERVER_PROPERTY (TYPE INTEGER PRIMARY KEY, DATA BLOB)";
const char serverPropertyInsertOrReplaceSql[] = "INSERT OR REPLACE INTO SERVER_PROPERTY (TYPE, DATA) VALUES (?, ?)";
const char selectByTypeSql[] = "SELECT * FROM SERVER_PROPERTY WHERE TYPE = ?";

} // namespace

ServerPropertyDaoImpl::ServerPropertyDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(serverPropertyCreateTableSql);
}

void ServerPropertyDaoImpl::insertOrReplaceServerProperty(const ServerProperty &serverProperty)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(serverPropertyInsertOrReplaceSql));
    insert.bind(int(serverProperty.type().intValue()));
    insert.bind(serverProperty.data());
    insert.exec();
}

// Gives a default-constructed property when the type was never stored. Otherwise the type is
// rebuilt from the row's number, since fromTypeAndData() needs it along with the bytes.
ServerProperty ServerPropertyDaoImpl::selectServerPropertyByType(const ServerPropertyType &type)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectByTypeSql));
    select.bind(int(type.intValue()));
    if (!select.nextRow())
        return ServerProperty();
    const int typeCode = select.readInt();
    const QByteArray data = select.readByteArray();
    return ServerProperty::fromTypeAndData(ServerPropertyType::fromInt(typeCode), data);
}

} // namespace storage_impl
