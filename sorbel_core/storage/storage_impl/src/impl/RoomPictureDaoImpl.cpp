/*
 * Stores at most one picture per room in ROOM_PICTURE, with the room's id as the primary key.
 * Besides whole pictures it offers cheaper reads that leave the image data alone: one modification
 * time, a checksum over several of them, and a count. The fixed statements come from the
 * DaoContext, while the checksum query is built per call because its id list varies.
 */
#include "impl/RoomPictureDaoImpl.h"

#include "JoinEntityIds.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "impl/LastModifiedChecksum.h"

namespace storage_impl {

namespace {

// ROOM_ID is both key and reference to ROOM. SQLite checks the reference only on connections that
// have foreign keys switched on.
const char roomPictureCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS ROOM_PICTURE (ROOM_ID INTEGER PRIMARY KEY, IMAGE_DATA BLOB, PROPERTIES "
      "BLOB, "
      "CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (ROOM_ID) "
      "REFERENCES ROOM (ROOM_ID))";
const char roomPictureInsertOrReplaceSql[] = "INSERT OR REPLACE INTO ROOM_PICTURE (ROOM_ID, IMAGE_DATA, PROPERTIES, "
                                  "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?)";
const char roomPictureDeleteByRoomIdSql[] = "DELETE FROM ROOM_PICTURE WHERE ROOM_ID = ?";
const char roomPictureSelectByRoomIdSql[] = "SELECT * FROM ROOM_PICTURE WHERE ROOM_ID = ?";
const char roomPictureSelectLastModifiedByRoomIdSql[]
    = "SELECT LAST_MODIFIED_UTC_MILLIS FROM ROOM_PICTURE WHERE ROOM_ID = ?";
const char roomPictureSelectCountSql[] = "SELECT COUNT (*) FROM ROOM_PICTURE";

} // namespace

RoomPictureDaoImpl::RoomPictureDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(roomPictureCreateTableSql);
}

// A second picture for the same room replaces the first as a whole row.
void RoomPictureDaoImpl::insertOrReplaceRoomPicture(const RoomPicture &roomPicture)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(roomPictureInsertOrReplaceSql));
    insert.bind(roomPicture.roomId());
    insert.bind(roomPicture.imageData());
    insert.bind(roomPicture.properties().toByteArray());
    insert.bind(roomPicture.createdUtcMillis());
    insert.bind(roomPicture.lastModifiedUtcMillis());
    insert.exec();
}

void RoomPictureDaoImpl::deleteRoomPictureByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(roomPictureDeleteByRoomIdSql));
    statement.bind(roomId);
    statement.exec();
}

// A room without a picture gives a default-constructed RoomPicture.
RoomPicture RoomPictureDaoImpl::selectRoomPictureByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(roomPictureSelectByRoomIdSql));
    select.bind(roomId);
    if (!select.nextRow())
        return RoomPicture();
    const qint64 ownerRoomId = select.readInt64();
    const QByteArray imageData = select.readByteArray();
    // The value is dropped, but the read has to stay: it moves past the column, and without it the
    // creation time would be read from PROPERTIES.
    select.readByteArray(); // the properties have no fields
    const qint64 createdUtcMillis = select.readInt64();
    const qint64 lastModifiedUtcMillis = select.readInt64();
    return RoomPicture(
        ownerRoomId, imageData, RoomPictureProperties(), createdUtcMillis, lastModifiedUtcMillis);
}

// Rooms without a picture add no row. Sorting by ROOM_ID keeps the row order, and so the input of
// the checksum, the same for the same data.
QByteArray RoomPictureDaoImpl::selectLastModifiedByRoomIds(const FlatSet<qint64> &roomIds)
{
    return selectLastModifiedChecksum(m_daoContext,
        QStringLiteral("SELECT ROOM_ID, LAST_MODIFIED_UTC_MILLIS FROM ROOM_PICTURE WHERE ROOM_ID IN (")
            + joinEntityIds(roomIds.values(), 10) + QStringLiteral(") ORDER BY ROOM_ID ASC"));
}

// Returns -1 when the room has no picture, which keeps that case apart from a stored time of 0.
qint64 RoomPictureDaoImpl::selectLastModifiedByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(roomPictureSelectLastModifiedByRoomIdSql));
    select.bind(roomId);
    if (select.nextRow())
        return select.readInt64();
    return -1;
}

// COUNT yields one row even for an empty table, so the 0 at the end is only a fallback.
qint64 RoomPictureDaoImpl::selectRoomPictureCount()
{
    SQLiteStatementWrapper select(m_daoContext->statement(roomPictureSelectCountSql));
    if (select.nextRow())
        return select.readInt64();
    return 0;
}

} // namespace storage_impl
