#include "impl/UserPictureDaoImpl.h"

#include "JoinEntityIds.h"
#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "impl/LastModifiedChecksum.h"

namespace storage_impl {

namespace {

const char userPictureCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS USER_PICTURE (USER_ID INTEGER PRIMARY KEY, IMAGE_DATA BLOB, PROPERTIES "
      "BLOB, "
      "CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL, FOREIGN KEY (USER_ID) "
      "REFERENCES USER (USER_ID))";
const char userPictureInsertOrReplaceSql[]
    = "INSERT OR REPLACE INTO USER_PICTURE (USER_ID, IMAGE_DATA, PROPERTIES, "
      "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?)";
const char userPictureDeleteByUserIdSql[] = "DELETE FROM USER_PICTURE WHERE USER_ID = ?";
const char userPictureSelectByUserIdSql[] = "SELECT * FROM USER_PICTURE WHERE USER_ID = ?";
const char selectLastModifiedByUserIdSql[]
    = "SELECT LAST_MODIFIED_UTC_MILLIS FROM USER_PICTURE WHERE USER_ID = ?";
const char userPictureSelectCountSql[] = "SELECT COUNT (*) FROM USER_PICTURE";

} // namespace

UserPictureDaoImpl::UserPictureDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(userPictureCreateTableSql);
}

void UserPictureDaoImpl::insertOrReplaceUserPicture(const UserPicture &userPicture)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(userPictureInsertOrReplaceSql));
    insert.bind(userPicture.userId());
    insert.bind(userPicture.imageData());
    insert.bind(userPicture.properties().toByteArray());
    insert.bind(userPicture.createdUtcMillis());
    insert.bind(userPicture.lastModifiedUtcMillis());
    insert.exec();
}

void UserPictureDaoImpl::deleteUserPictureByUserId(qint64 userId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(userPictureDeleteByUserIdSql));
    statement.bind(userId);
    statement.exec();
}

UserPicture UserPictureDaoImpl::selectUserPictureByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(userPictureSelectByUserIdSql));
    select.bind(userId);
    if (!select.nextRow())
        return UserPicture();
    const qint64 ownerUserId = select.readInt64();
    const QByteArray imageData = select.readByteArray();
    select.readByteArray(); // the properties have no fields
    const qint64 createdUtcMillis = select.readInt64();
    const qint64 lastModifiedUtcMillis = select.readInt64();
    return UserPicture(
        ownerUserId, imageData, UserPictureProperties(), createdUtcMillis, lastModifiedUtcMillis);
}

QByteArray UserPictureDaoImpl::selectLastModifiedByUserIds(const FlatSet<qint64> &userIds)
{
    QCryptographicHash checksum(QCryptographicHash::Sha1);
    addLastModifiedByUserIds(userIds, &checksum);
    return checksum.result();
}

void UserPictureDaoImpl::addLastModifiedByUserIds(
    const FlatSet<qint64> &userIds, QCryptographicHash *checksum)
{
    addLastModifiedRows(m_daoContext,
        QStringLiteral("SELECT USER_ID, LAST_MODIFIED_UTC_MILLIS FROM USER_PICTURE WHERE USER_ID IN (")
            + joinEntityIds(userIds.values(), 10) + QStringLiteral(") ORDER BY USER_ID ASC"),
        checksum);
}

qint64 UserPictureDaoImpl::selectLastModifiedByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectLastModifiedByUserIdSql));
    select.bind(userId);
    if (select.nextRow())
        return select.readInt64();
    return -1;
}

qint64 UserPictureDaoImpl::selectUserPictureCount()
{
    SQLiteStatementWrapper select(m_daoContext->statement(userPictureSelectCountSql));
    if (select.nextRow())
        return select.readInt64();
    return 0;
}

} // namespace storage_impl
