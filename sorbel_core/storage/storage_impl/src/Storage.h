#pragma once

#include "TransactionOutcome.h"

#include <QObject>
#include <QString>

class AttachmentDao;
class AttachmentDownloadTaskDao;
class AttachmentUploadTaskDao;
class LocalDataItemDao;
class RoomDao;
class RoomPictureDao;
class ServerPropertyDao;
class TextMessageDao;
class UserDao;
class UserPictureDao;
class UserSessionSnapshotDao;
class UserToRoomRelationDao;

// The server's persistent data: one data-access object per table. The objects stay owned
// by the storage; callers never delete them. The database-backed storage and the caching
// storage in front of it both implement this interface.
class Storage : public QObject
{
public:
    explicit Storage(QObject *parent = nullptr);
    ~Storage() override;

    virtual UserDao *userDao() = 0;
    virtual UserPictureDao *userPictureDao() = 0;
    virtual RoomDao *roomDao() = 0;
    virtual RoomPictureDao *roomPictureDao() = 0;
    virtual UserToRoomRelationDao *userToRoomRelationDao() = 0;
    virtual TextMessageDao *textMessageDao() = 0;
    virtual AttachmentDao *attachmentDao() = 0;
    virtual AttachmentUploadTaskDao *attachmentUploadTaskDao() = 0;
    virtual AttachmentDownloadTaskDao *attachmentDownloadTaskDao() = 0;
    virtual LocalDataItemDao *localDataItemDao() = 0;
    virtual ServerPropertyDao *serverPropertyDao() = 0;
    virtual UserSessionSnapshotDao *userSessionSnapshotDao() = 0;
    virtual const QString &databaseFilePathName() const = 0;
    // Empties every cache, which then refills on demand. Nothing to do without a cache.
    virtual void clearCache();
    // Saves the cache's snapshot. Nothing to do without a cache.
    virtual void saveCache();

    // Whether writes of the current turn wait for their COMMIT. A storage without
    // transactions has none.
    virtual bool hasOpenTransaction() const;
    // Registers a function told how each turn's transaction ended, right after the COMMIT
    // returned or the rollback happened (a rollback may be reported in the middle of a later
    // write, before its statement). Returns a handle for removal; a storage without
    // transactions never calls it.
    virtual int addTransactionOutcomeListener(TransactionOutcomeListener listener);
    virtual void removeTransactionOutcomeListener(int handle);
};
