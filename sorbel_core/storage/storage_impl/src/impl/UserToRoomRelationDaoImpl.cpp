#include "impl/UserToRoomRelationDaoImpl.h"

#include "JoinEntityIds.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "prime/ListUtil.h"
#include "texts/PercentFormatter.h"

#include <QDebug>
#include <QElapsedTimer>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace storage_impl {

namespace {

const char userToRoomRelationCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (USER_ID INTEGER NOT NULL, ROOM_ID INTEGER NOT NULL, "
      "PROPERTIES BLOB, PRIMARY KEY (USER_ID, ROOM_ID), FOREIGN KEY (USER_ID) REFERENCES USER (USER_ID), "
      "FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))";
const char userToRoomRelationInsertOrReplaceSql[]
    = "INSERT OR REPLACE INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) VALUES (?, ?, ?)";
const char deleteByUserIdAndRoomIdSql[]
    = "DELETE FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? AND ROOM_ID = ?";
const char userToRoomRelationSelectByUserIdSql[]
    = "SELECT * FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? ORDER BY ROOM_ID ASC";
const char userToRoomRelationSelectByRoomIdSql[]
    = "SELECT * FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ? ORDER BY USER_ID ASC";
const char selectByUserIdAndRoomIdSql[]
    = "SELECT * FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? AND ROOM_ID = ?";
const char selectCoMemberUserIdsSql[] = "SELECT DISTINCT t1.USER_ID AS uid FROM USER_TO_ROOM_RELATION AS t1 "
                                        "INNER JOIN USER_TO_ROOM_RELATION AS "
                                        "t2 ON t1.ROOM_ID = t2.ROOM_ID WHERE t2.USER_ID = ? ORDER BY uid ASC";
const char selectMemberCountSql[] = "SELECT COUNT (*) FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ?";
const char selectIsCoMemberSql[]
    = "SELECT 1 FROM USER_TO_ROOM_RELATION AS t1 INNER JOIN USER_TO_ROOM_RELATION AS t2 "
      "ON t1.ROOM_ID = t2.ROOM_ID WHERE t1.USER_ID = ? AND t2.USER_ID = ? LIMIT 1";
// The members of a room in id order, read from the index alone: a slice of co-members reads
// its own ids and no more, however many members the room has.
const char userToRoomRelationCreateRoomIdUserIdIndexSql[]
    = "CREATE INDEX IF NOT EXISTS IDX_USER_TO_ROOM_RELATION_ROOM_ID_USER_ID ON "
      "USER_TO_ROOM_RELATION(ROOM_ID, USER_ID)";
const char selectRoomIdsByUserIdSql[]
    = "SELECT ROOM_ID FROM USER_TO_ROOM_RELATION WHERE USER_ID = ? ORDER BY ROOM_ID ASC";
const char selectMemberUserIdsBetweenSql[]
    = "SELECT USER_ID FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ? AND USER_ID > ? AND USER_ID <= ? "
      "ORDER BY USER_ID ASC LIMIT ?";
const char userToRoomRelationSelectCountSql[] = "SELECT COUNT (*) FROM USER_TO_ROOM_RELATION";
const char userToRoomRelationSelectAllSql[]
    = "SELECT * FROM USER_TO_ROOM_RELATION ORDER BY USER_ID ASC, ROOM_ID ASC";
// The row value runs on the primary key's index, so a slice reads only its own rows.
const char selectAfterSql[] = "SELECT * FROM USER_TO_ROOM_RELATION WHERE (USER_ID, ROOM_ID) > (?, ?) "
                              "ORDER BY USER_ID ASC, ROOM_ID ASC LIMIT ?";

// Every this many rows the full read logs its progress.
constexpr qsizetype progressStep = 50000;

UserToRoomRelation readRelation(SQLiteStatementWrapper &row)
{
    const qint64 userId = row.readInt64();
    const qint64 roomId = row.readInt64();
    const QByteArray properties = row.readByteArray();
    return UserToRoomRelation(userId, roomId, UserToRoomRelationProperties::fromByteArray(properties));
}

UserToRoomRelationSet readRelations(SQLiteStatementWrapper &select)
{
    UserToRoomRelationSet relations;
    while (select.nextRow())
        relations.insert(readRelation(select));
    return relations;
}

} // namespace

UserToRoomRelationDaoImpl::UserToRoomRelationDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(userToRoomRelationCreateTableSql);
    m_daoContext->createIndexes(
        QStringLiteral("USER_TO_ROOM_RELATION"), {QStringLiteral("USER_ID"), QStringLiteral("ROOM_ID")});
    // A file written before this index existed gains it here, once.
    m_daoContext->exec(userToRoomRelationCreateRoomIdUserIdIndexSql);
}

void UserToRoomRelationDaoImpl::insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(userToRoomRelationInsertOrReplaceSql));
    insert.bind(relation.userId());
    insert.bind(relation.roomId());
    insert.bind(relation.properties().toByteArray());
    insert.exec();
}

void UserToRoomRelationDaoImpl::deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteByUserIdAndRoomIdSql));
    statement.bind(userId);
    statement.bind(roomId);
    statement.exec();
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(userToRoomRelationSelectByUserIdSql));
    select.bind(userId);
    return readRelations(select);
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(userToRoomRelationSelectByRoomIdSql));
    select.bind(roomId);
    return readRelations(select);
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsByRoomIds(
    const FlatSet<qint64> &roomIds)
{
    SQLiteStatementWrapper select(QStringLiteral("SELECT * FROM USER_TO_ROOM_RELATION WHERE ROOM_ID IN (")
            + joinEntityIds(roomIds.values(), 10) + QStringLiteral(") ORDER BY USER_ID ASC, ROOM_ID ASC"),
        m_daoContext->database());
    return readRelations(select);
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectAllUserToRoomRelations()
{
    qint64 total = 0;
    {
        SQLiteStatementWrapper count(m_daoContext->statement(userToRoomRelationSelectCountSql));
        if (count.nextRow())
            total = count.readInt64();
    }
    qDebug() << "Reading" << total << "user-to-room relations...";
    QElapsedTimer elapsed;
    elapsed.start();

    SQLiteStatementWrapper select(m_daoContext->statement(userToRoomRelationSelectAllSql));
    UserToRoomRelationSet relations;
    while (select.nextRow()) {
        relations.insert(readRelation(select));
        const qsizetype size = relations.size();
        if (size % progressStep == 0 || size == total)
            qDebug() << size << "-" << PercentFormatter::format(double(size), double(total));
    }
    qDebug() << "Done. Read" << relations.size() << "user-to-room relations in" << elapsed.elapsed()
             << "millis.";
    return relations;
}

UserToRoomRelationSet UserToRoomRelationDaoImpl::selectUserToRoomRelationsAfter(
    qint64 afterUserId, qint64 afterRoomId, int limit)
{
    if (limit == 0)
        return UserToRoomRelationSet();
    SQLiteStatementWrapper select(m_daoContext->statement(selectAfterSql));
    select.bind(afterUserId);
    select.bind(afterRoomId);
    // SQLite reads a negative limit as none.
    select.bind(limit < 0 ? -1 : limit);
    return readRelations(select);
}

UserToRoomRelation UserToRoomRelationDaoImpl::selectUserToRoomRelationByUserIdAndRoomId(
    qint64 userId, qint64 roomId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectByUserIdAndRoomIdSql));
    select.bind(userId);
    select.bind(roomId);
    if (select.nextRow())
        return readRelation(select);
    return UserToRoomRelation();
}

FlatSet<qint64> UserToRoomRelationDaoImpl::selectCoMemberUserIdsByUserId(qint64 userId)
{
    QList<qint64> userIds;
    {
        SQLiteStatementWrapper select(m_daoContext->statement(selectCoMemberUserIdsSql));
        select.bind(userId);
        while (select.nextRow())
            userIds.append(select.readInt64());
    }
    if (userIds.isEmpty())
        userIds.append(userId);
    ListUtil::sortAndRemoveDuplicates(&userIds);
    return FlatSet<qint64>(userIds);
}

qsizetype UserToRoomRelationDaoImpl::selectMemberCountByRoomId(qint64 roomId)
{
    SQLiteStatementWrapper count(m_daoContext->statement(selectMemberCountSql));
    count.bind(roomId);
    return count.nextRow() ? qsizetype(count.readInt64()) : 0;
}

bool UserToRoomRelationDaoImpl::selectIsCoMember(qint64 userId, qint64 otherUserId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectIsCoMemberSql));
    select.bind(userId);
    select.bind(otherUserId);
    return select.nextRow();
}

FlatSet<qint64> UserToRoomRelationDaoImpl::selectMemberUserIdsAfter(
    qint64 roomId, qint64 afterUserId, int limit)
{
    QList<qint64> userIds;
    if (limit <= 0)
        return FlatSet<qint64>(userIds);
    SQLiteStatementWrapper select(m_daoContext->statement(selectMemberUserIdsBetweenSql));
    select.bind(roomId);
    select.bind(afterUserId);
    select.bind(std::numeric_limits<qint64>::max());
    select.bind(limit);
    while (select.nextRow())
        userIds.append(select.readInt64());
    return FlatSet<qint64>(userIds);
}

FlatSet<qint64> UserToRoomRelationDaoImpl::selectCoMemberUserIdsAfter(
    qint64 userId, qint64 afterUserId, int limit)
{
    QList<qint64> userIds;
    if (limit <= 0)
        return FlatSet<qint64>(userIds);
    QList<qint64> roomIds;
    {
        SQLiteStatementWrapper select(m_daoContext->statement(selectRoomIdsByUserIdSql));
        select.bind(userId);
        while (select.nextRow())
            roomIds.append(select.readInt64());
    }
    // Each room's first members after the id, merged: once the slice is full, a further room is
    // read only below its last id, so a room adds rows only where it has members the slice lacks.
    qint64 ceiling = std::numeric_limits<qint64>::max();
    QList<qint64> roomUserIds;
    QList<qint64> merged;
    for (const qint64 roomId : std::as_const(roomIds)) {
        roomUserIds.clear();
        {
            SQLiteStatementWrapper select(m_daoContext->statement(selectMemberUserIdsBetweenSql));
            select.bind(roomId);
            select.bind(afterUserId);
            select.bind(ceiling);
            select.bind(limit);
            while (select.nextRow())
                roomUserIds.append(select.readInt64());
        }
        if (roomUserIds.isEmpty())
            continue;
        merged.clear();
        std::set_union(userIds.cbegin(), userIds.cend(), roomUserIds.cbegin(), roomUserIds.cend(),
            std::back_inserter(merged));
        if (merged.size() > limit)
            merged.resize(limit);
        userIds.swap(merged);
        // Above afterUserId, so one below it is still above every id the walk has passed.
        if (userIds.size() == limit)
            ceiling = userIds.constLast() - 1;
    }
    return FlatSet<qint64>(userIds);
}

} // namespace storage_impl
