#pragma once

#include "SQLiteDatabase.h"
#include "Storage.h"

#include <QString>

#include <functional>
#include <memory>

namespace storage_impl {
class AttachmentDaoImpl;
class AttachmentDownloadTaskDaoImpl;
class AttachmentUploadTaskDaoImpl;
class DaoContext;
class IdCounter;
class LocalDataItemDaoImpl;
class RoomDaoImpl;
class RoomPictureDaoImpl;
class ServerPropertyDaoImpl;
class StatementCache;
class TextMessageDaoImpl;
class TransactionAutomator;
class UserDaoImpl;
class UserPictureDaoImpl;
class UserSessionSnapshotDaoImpl;
class UserToRoomRelationDaoImpl;
} // namespace storage_impl

// The storage over one SQLite database file. The constructor creates the folder, the file
// and every table; all writes of one event-loop turn go into one transaction, committed on
// the next turn; the destructor commits a transaction still open.
//
// A call that meets a lock held by another process waits at most busyTimeoutMillis: a write
// then fails with DataLayerException, a COMMIT stays open and is tried again on the next turn.
class StorageImpl : public Storage
{
public:
    // Throws DataLayerException when the database cannot be created or opened.
    explicit StorageImpl(const QString &databaseFilePathName, QObject *parent = nullptr,
        int busyTimeoutMillis = SQLiteDatabase::DefaultBusyTimeoutMillis);
    ~StorageImpl() override;

    UserDao *userDao() override;
    UserPictureDao *userPictureDao() override;
    RoomDao *roomDao() override;
    RoomPictureDao *roomPictureDao() override;
    UserToRoomRelationDao *userToRoomRelationDao() override;
    TextMessageDao *textMessageDao() override;
    AttachmentDao *attachmentDao() override;
    AttachmentUploadTaskDao *attachmentUploadTaskDao() override;
    AttachmentDownloadTaskDao *attachmentDownloadTaskDao() override;
    LocalDataItemDao *localDataItemDao() override;
    ServerPropertyDao *serverPropertyDao() override;
    UserSessionSnapshotDao *userSessionSnapshotDao() override;
    const QString &databaseFilePathName() const override;

    // The connection, for maintenance and tests; owned by the storage.
    SQLiteDatabase *database() const { return m_database.get(); }
    // What commits the turns' transactions, for tests; owned by the storage.
    storage_impl::TransactionAutomator *transactionAutomator() const;

    bool hasOpenTransaction() const override;
    int addTransactionOutcomeListener(TransactionOutcomeListener listener) override;
    void removeTransactionOutcomeListener(int handle) override;

private:
    void destroyMembers();

    QString m_databaseFilePathName;
    std::unique_ptr<SQLiteDatabase> m_database;
    std::unique_ptr<storage_impl::StatementCache> m_statementCache;
    std::unique_ptr<storage_impl::IdCounter> m_idCounter;
    std::unique_ptr<storage_impl::DaoContext> m_daoContext;
    // The data-access objects, created in this order (which is the order of their tables).
    std::unique_ptr<storage_impl::UserDaoImpl> m_userDao;
    std::unique_ptr<storage_impl::UserPictureDaoImpl> m_userPictureDao;
    std::unique_ptr<storage_impl::RoomDaoImpl> m_roomDao;
    std::unique_ptr<storage_impl::RoomPictureDaoImpl> m_roomPictureDao;
    std::unique_ptr<storage_impl::UserToRoomRelationDaoImpl> m_userToRoomRelationDao;
    std::unique_ptr<storage_impl::TextMessageDaoImpl> m_textMessageDao;
    std::unique_ptr<storage_impl::AttachmentDaoImpl> m_attachmentDao;
    std::unique_ptr<storage_impl::AttachmentUploadTaskDaoImpl> m_attachmentUploadTaskDao;
    std::unique_ptr<storage_impl::AttachmentDownloadTaskDaoImpl> m_attachmentDownloadTaskDao;
    std::unique_ptr<storage_impl::LocalDataItemDaoImpl> m_localDataItemDao;
    std::unique_ptr<storage_impl::ServerPropertyDaoImpl> m_serverPropertyDao;
    std::unique_ptr<storage_impl::UserSessionSnapshotDaoImpl> m_userSessionSnapshotDao;
};
