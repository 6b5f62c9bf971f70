/*
 * Stores rooms as rows of ROOM and turns the rows back into Room values. A call takes a statement
 * from the DaoContext, binds values in placeholder order and steps it. The constructor creates the
 * table first, since SQLite cannot prepare a statement on a missing table. Ids come from the
 * context's id counter, so a caller takes one before building a new room.
 */
#include "impl/RoomDaoImpl.h"

#include "EntityType.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"

namespace storage_impl {

namespace {

// The column order is also the order in which readRoom() reads and insertOrReplaceRoom() binds.
const char roomCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS ROOM (ROOM_ID INTEGER PRIMARY KEY, ROOM_TYPE INTEGER NOT NULL, ROOM_NAME "
      "TEXT, "
      "PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)";
const char roomInsertOrReplaceSql[]
    = "INSERT OR REPLACE INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, PROPERTIES, CREATED_UTC_MILLIS, "
      "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?)";
const char roomSelectByRoomIdSql[] = "SELECT * FROM ROOM WHERE ROOM_ID = ?";
const char roomSelectAllSql[] = "SELECT * FROM ROOM ORDER BY ROOM_ID ASC";
const char roomDeleteByRoomIdSql[] = "DELETE FROM ROOM WHERE ROOM_ID = ?";

Room readRoom(SQLiteStatementWrapper &row)
{
    // Reads go by position: a column added in the middle of the table would shift those after it.
    const qint64 roomId = row.readInt64();
    const int roomType = row.readInt();
    const QString roomName = row.readString();
    const QByteArray properties = row.readByteArray();
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return Room(roomId, RoomType::fromInt(roomType), roomName, RoomProperties::fromByteArray(properties),
        createdUtcMillis, lastModifiedUtcMillis);
}

} // namespace

RoomDaoImpl::RoomDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(roomCreateTableSql);
}

qint64 RoomDaoImpl::nextRoomId()
{
    return m_daoContext->idCounter()->nextId(EntityType::Room);
}

// Writes the whole row, so a room with a known id loses its old values, creation time included.
void RoomDaoImpl::insertOrReplaceRoom(const Room &room)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(roomInsertOrReplaceSql));
    insert.bind(room.roomId());
    insert.bind(int(room.roomType().value()));
    insert.bind(room.roomName());
    insert.bind(room.properties().toByteArray());
    insert.bind(room.createdUtcMillis());
    insert.bind(room.lastModifiedUtcMillis());
    insert.exec();
}

// An unknown id gives a default-constructed Room.
Room RoomDaoImpl::selectRoomByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(roomSelectByRoomIdSql));
    select.bind(roomId);
    if (select.nextRow())
        return readRoom(select);
    return Room();
}

RoomSet RoomDaoImpl::selectAllRooms()
{
    SQLiteStatementWrapper select(m_daoContext->statement(roomSelectAllSql));
    RoomSet rooms;
    while (select.nextRow())
        rooms.insert(readRoom(select));
    return rooms;
}

void RoomDaoImpl::deleteRoomByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(roomDeleteByRoomIdSql));
    statement.bind(roomId);
    statement.exec();
}

} // namespace storage_impl
