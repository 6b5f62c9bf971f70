#pragma once

#include "StorageCache.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace storage_cache_impl {

class AttachmentCache;
class AttachmentDownloadTaskCache;
class AttachmentUploadTaskCache;
class LocalDataItemCache;
class RoomCache;
class RoomPictureCache;
class ServerPropertyCache;
class TextMessageCache;
class UserCache;
class UserPictureCache;
class UserToRoomRelationCache;

class StorageCacheImpl : public StorageCache
{
public:
    // Takes over storage as a QObject child and loads the snapshot before returning.
    StorageCacheImpl(Storage *storage, QObject *parent);
    // Saves the snapshot (a failure is logged, never thrown), then deletes the cache objects
    // and the wrapped storage, which commits what is still open.
    ~StorageCacheImpl() override;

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
    // Empties every cache object. When every user was held, the users are read back, a slice
    // per turn (UserReloadSliceRows), while a user asked for meanwhile is read alone. The users
    // that were held are freed a slice per turn too (UserReleaseSliceRows). The memberships are
    // read back a slice per turn (MembershipLoadSliceRows) when they were held or being read.
    void clearCache() override;
    void saveCache() override;
    bool hasOpenTransaction() const override;
    int addTransactionOutcomeListener(TransactionOutcomeListener listener) override;
    void removeTransactionOutcomeListener(int handle) override;

    QString toString() const override;

    // The snapshot blob: an ArgList of the version (Int16 1), the text message cache's blob
    // and the SHA-1 digest of that blob.
    QByteArray toByteArray() const;
    // Replaces the memory of the cache by a snapshot blob; false, logged, when it is refused,
    // and every cache object is empty then.
    bool fromByteArray(const QByteArray &bytes);
    // Reads, deletes and applies the snapshot row.
    void loadFromLocalDataItem();
    // Writes the snapshot row; it is on disk when this returns.
    void saveToLocalDataItem();

    // The memberships read in one turn while the membership cache walks the table.
    static constexpr int MembershipLoadSliceRows = 1000;
    // The users read back in one turn after a clear dropped them all.
    static constexpr int UserReloadSliceRows = 1000;
    // The users freed in one turn after a clear set them aside.
    static constexpr int UserReleaseSliceRows = 5000;
    // The users set aside by clears and not freed yet.
    qsizetype retiredUserCount() const;

private:
    static constexpr qint16 SerializationVersion = 1;

    // Posts slice for the next turn unless it is posted already (*isPosted, cleared by slice).
    void postSliceOnce(bool *isPosted, void (StorageCacheImpl::*slice)());
    void postUserReloadSlice();
    void reloadUserSlice();
    void postUserReleaseSlice();
    void releaseUserSlice();
    void postMembershipLoadSlice();
    void loadMembershipSlice();

    Storage *m_storage;
    std::unique_ptr<UserCache> m_userCache;
    std::unique_ptr<UserPictureCache> m_userPictureCache;
    std::unique_ptr<RoomCache> m_roomCache;
    std::unique_ptr<RoomPictureCache> m_roomPictureCache;
    std::unique_ptr<UserToRoomRelationCache> m_userToRoomRelationCache;
    std::unique_ptr<TextMessageCache> m_textMessageCache;
    std::unique_ptr<AttachmentCache> m_attachmentCache;
    std::unique_ptr<AttachmentUploadTaskCache> m_attachmentUploadTaskCache;
    std::unique_ptr<AttachmentDownloadTaskCache> m_attachmentDownloadTaskCache;
    std::unique_ptr<LocalDataItemCache> m_localDataItemCache;
    std::unique_ptr<ServerPropertyCache> m_serverPropertyCache;
    // Transactions rolled back since the cache was created; a save that sees it change
    // keeps no snapshot.
    quint64 m_rollbackCount = 0;
    // The cache's own listener on the wrapped storage, which drops its memory on a rollback.
    int m_outcomeListenerHandle = 0;
    // Whether the users dropped by a clear are being read back.
    bool m_isReloadingUsers = false;
    bool m_isUserReloadSlicePosted = false;
    bool m_isUserReleaseSlicePosted = false;
    // Whether the memberships are being read, a slice per turn: from the first read that had to
    // ask the table, or from a clear that dropped them.
    bool m_isLoadingMemberships = false;
    bool m_isMembershipLoadSlicePosted = false;
};

} // namespace storage_cache_impl
