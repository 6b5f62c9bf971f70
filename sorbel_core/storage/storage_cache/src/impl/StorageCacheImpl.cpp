#include "impl/StorageCacheImpl.h"

#include "LocalDataItem.h"
#include "LocalDataItemDao.h"
#include "LocalDataItemDataType.h"
#include "impl/AttachmentCache.h"
#include "impl/AttachmentDownloadTaskCache.h"
#include "impl/AttachmentUploadTaskCache.h"
#include "impl/LocalDataItemCache.h"
#include "impl/RoomCache.h"
#include "impl/RoomPictureCache.h"
#include "impl/ServerPropertyCache.h"
#include "impl/TextMessageCache.h"
#include "impl/UserCache.h"
#include "impl/UserPictureCache.h"
#include "impl/UserToRoomRelationCache.h"

#include "exceptions/DataLayerException.h"
#include "prime/StringUtil.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QStringList>

#include <exception>
#include <utility>

namespace storage_cache_impl {

StorageCacheImpl::StorageCacheImpl(Storage *storage, QObject *parent)
    : StorageCache(parent)
    , m_storage(storage)
{
    m_storage->setParent(this);
    m_userCache = std::make_unique<UserCache>(m_storage->userDao());
    m_userPictureCache = std::make_unique<UserPictureCache>(m_storage->userPictureDao());
    m_roomCache = std::make_unique<RoomCache>(m_storage->roomDao());
    m_roomPictureCache = std::make_unique<RoomPictureCache>(m_storage->roomPictureDao());
    m_userToRoomRelationCache = std::make_unique<UserToRoomRelationCache>(m_storage->userToRoomRelationDao());
    m_textMessageCache = std::make_unique<TextMessageCache>(m_storage->textMessageDao(), this);
    m_attachmentCache = std::make_unique<AttachmentCache>(m_storage->attachmentDao());
    m_attachmentUploadTaskCache
        = std::make_unique<AttachmentUploadTaskCache>(m_storage->attachmentUploadTaskDao());
    m_attachmentDownloadTaskCache
        = std::make_unique<AttachmentDownloadTaskCache>(m_storage->attachmentDownloadTaskDao());
    m_localDataItemCache = std::make_unique<LocalDataItemCache>(m_storage->localDataItemDao());
    m_serverPropertyCache = std::make_unique<ServerPropertyCache>(m_storage->serverPropertyDao());
    // A user who joins or leaves a room sees other messages as unread.
    m_userToRoomRelationCache->setMembershipChangedHandler(
        [this](qint64 userId) { m_textMessageCache->onMembershipChanged(userId); });
    // The memberships are read a slice per turn from the first question the table had to answer.
    m_userToRoomRelationCache->setLoadWantedHandler([this] {
        m_isLoadingMemberships = true;
        postMembershipLoadSlice();
    });
    // A turn whose COMMIT failed is rolled back, and SQLite rolls a turn back by itself after
    // some failed statements (a full disk); what the caches took from that turn's writes is
    // then gone from the database too, so they start afresh. The storage reports it at once,
    // possibly in the middle of a write, which every cache object tolerates: each updates its
    // memory only after its database call has returned, reloading what a clear dropped.
    m_outcomeListenerHandle = m_storage->addTransactionOutcomeListener([this](TransactionOutcome outcome) {
        if (outcome != TransactionOutcome::RolledBack)
            return;
        ++m_rollbackCount;
        clearCache();
    });
    loadFromLocalDataItem();
}

StorageCacheImpl::~StorageCacheImpl()
{
    // Nothing may leave a destructor: a snapshot that cannot be saved only makes the next
    // start slower, and the wrapped storage below still commits what is open.
    try {
        saveToLocalDataItem();
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't save StorageCacheImpl:" << exception.toString();
    } catch (const std::exception &exception) {
        qCritical() << "Can't save StorageCacheImpl:" << exception.what();
    } catch (...) {
        qCritical() << "Can't save StorageCacheImpl: unknown exception";
    }
    m_storage->removeTransactionOutcomeListener(m_outcomeListenerHandle);
    m_userCache.reset();
    m_userPictureCache.reset();
    m_roomCache.reset();
    m_roomPictureCache.reset();
    m_userToRoomRelationCache.reset();
    m_textMessageCache.reset();
    m_attachmentCache.reset();
    m_attachmentUploadTaskCache.reset();
    m_attachmentDownloadTaskCache.reset();
    m_localDataItemCache.reset();
    m_serverPropertyCache.reset();
    delete m_storage;
    m_storage = nullptr;
    qDebug() << "🔥 CACHE DESTROYED";
}

UserDao *StorageCacheImpl::userDao()
{
    return m_userCache.get();
}

UserPictureDao *StorageCacheImpl::userPictureDao()
{
    return m_userPictureCache.get();
}

RoomDao *StorageCacheImpl::roomDao()
{
    return m_roomCache.get();
}

RoomPictureDao *StorageCacheImpl::roomPictureDao()
{
    return m_roomPictureCache.get();
}

UserToRoomRelationDao *StorageCacheImpl::userToRoomRelationDao()
{
    return m_userToRoomRelationCache.get();
}

TextMessageDao *StorageCacheImpl::textMessageDao()
{
    return m_textMessageCache.get();
}

AttachmentDao *StorageCacheImpl::attachmentDao()
{
    return m_attachmentCache.get();
}

AttachmentUploadTaskDao *StorageCacheImpl::attachmentUploadTaskDao()
{
    return m_attachmentUploadTaskCache.get();
}

AttachmentDownloadTaskDao *StorageCacheImpl::attachmentDownloadTaskDao()
{
    return m_attachmentDownloadTaskCache.get();
}

LocalDataItemDao *StorageCacheImpl::localDataItemDao()
{
    return m_localDataItemCache.get();
}

ServerPropertyDao *StorageCacheImpl::serverPropertyDao()
{
    return m_serverPropertyCache.get();
}

UserSessionSnapshotDao *StorageCacheImpl::userSessionSnapshotDao()
{
    return m_storage->userSessionSnapshotDao();
}

const QString &StorageCacheImpl::databaseFilePathName() const
{
    return m_storage->databaseFilePathName();
}

bool StorageCacheImpl::hasOpenTransaction() const
{
    return m_storage->hasOpenTransaction();
}

int StorageCacheImpl::addTransactionOutcomeListener(TransactionOutcomeListener listener)
{
    return m_storage->addTransactionOutcomeListener(std::move(listener));
}

void StorageCacheImpl::removeTransactionOutcomeListener(int handle)
{
    m_storage->removeTransactionOutcomeListener(handle);
}

void StorageCacheImpl::clearCache()
{
    // Every user was held: they are read back, a slice per turn, so that neither this turn nor
    // the first one that needs every user reads all of them at once. A user asked for meanwhile
    // is read alone.
    if (m_userCache->isLoaded() || m_isReloadingUsers) {
        m_isReloadingUsers = true;
        postUserReloadSlice();
    }
    m_userCache->clear();
    if (m_userCache->retiredUserCount() > 0)
        postUserReleaseSlice();
    m_roomCache->clear();
    if (m_userToRoomRelationCache->isLoaded() || m_isLoadingMemberships) {
        m_isLoadingMemberships = true;
        postMembershipLoadSlice();
    }
    m_userToRoomRelationCache->clear();
    m_textMessageCache->clear();
    m_attachmentCache->clear();
    m_attachmentUploadTaskCache->clear();
    m_attachmentDownloadTaskCache->clear();
    m_serverPropertyCache->clear();
}

void StorageCacheImpl::postSliceOnce(bool *isPosted, void (StorageCacheImpl::*slice)())
{
    if (*isPosted)
        return;
    *isPosted = true;
    QMetaObject::invokeMethod(this, slice, Qt::QueuedConnection);
}

void StorageCacheImpl::postUserReloadSlice()
{
    postSliceOnce(&m_isUserReloadSlicePosted, &StorageCacheImpl::reloadUserSlice);
}

void StorageCacheImpl::reloadUserSlice()
{
    m_isUserReloadSlicePosted = false;
    if (!m_isReloadingUsers)
        return;
    try {
        m_isReloadingUsers = !m_userCache->loadNextSlice(UserReloadSliceRows);
    } catch (const DataLayerException &exception) {
        // What is not held is read when asked for.
        qCritical() << "Can't read the users back:" << exception.toString();
        m_isReloadingUsers = false;
    }
    if (m_isReloadingUsers)
        postUserReloadSlice();
}

void StorageCacheImpl::postUserReleaseSlice()
{
    postSliceOnce(&m_isUserReleaseSlicePosted, &StorageCacheImpl::releaseUserSlice);
}

void StorageCacheImpl::releaseUserSlice()
{
    m_isUserReleaseSlicePosted = false;
    if (!m_userCache->releaseRetiredSlice(UserReleaseSliceRows))
        postUserReleaseSlice();
}

void StorageCacheImpl::postMembershipLoadSlice()
{
    postSliceOnce(&m_isMembershipLoadSlicePosted, &StorageCacheImpl::loadMembershipSlice);
}

void StorageCacheImpl::loadMembershipSlice()
{
    m_isMembershipLoadSlicePosted = false;
    if (!m_isLoadingMemberships)
        return;
    try {
        m_isLoadingMemberships = !m_userToRoomRelationCache->loadNextSlice(MembershipLoadSliceRows);
    } catch (const DataLayerException &exception) {
        // The table answers meanwhile; the next question it answers starts the walk on again.
        qCritical() << "Can't read the memberships:" << exception.toString();
        m_isLoadingMemberships = false;
    }
    if (m_isLoadingMemberships)
        postMembershipLoadSlice();
}

qsizetype StorageCacheImpl::retiredUserCount() const
{
    return m_userCache->retiredUserCount();
}

void StorageCacheImpl::saveCache()
{
    saveToLocalDataItem();
}

QString StorageCacheImpl::toString() const
{
    const QStringList texts {m_userCache->toString(), m_userPictureCache->toString(), m_roomCache->toString(),
        m_roomPictureCache->toString(), m_userToRoomRelationCache->toString(), m_textMessageCache->toString(),
        m_attachmentCache->toString(), m_attachmentUploadTaskCache->toString(),
        m_attachmentDownloadTaskCache->toString(), m_localDataItemCache->toString(),
        m_serverPropertyCache->toString()};
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QLatin1Char('[')
        + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QByteArray StorageCacheImpl::toByteArray() const
{
    const QByteArray textMessageCacheBytes = m_textMessageCache->toByteArray();
    ArgList list;
    list.appendInt16(SerializationVersion);
    list.appendByteArray(textMessageCacheBytes);
    list.appendByteArray(QCryptographicHash::hash(textMessageCacheBytes, QCryptographicHash::Sha1));
    return list.toByteArray();
}

bool StorageCacheImpl::fromByteArray(const QByteArray &bytes)
{
    clearCache();
    ArgReader reader(bytes);
    const qint16 version = reader.readInt16();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    if (version != SerializationVersion) {
        qCritical() << "Wrong serialization version:" << version << ", " << SerializationVersion
                    << "expected";
        return false;
    }
    const QByteArray textMessageCacheBytes = reader.readByteArray();
    const QByteArray checksum = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    if (QCryptographicHash::hash(textMessageCacheBytes, QCryptographicHash::Sha1) != checksum) {
        qCritical() << "Checksum mismatch";
        return false;
    }
    if (!m_textMessageCache->fromByteArray(textMessageCacheBytes)) {
        clearCache();
        return false;
    }
    return true;
}

void StorageCacheImpl::loadFromLocalDataItem()
{
    qDebug() << "🔥 LOADING CACHE";
    LocalDataItemDao *localDataItemDao = this->localDataItemDao();
    const QList<LocalDataItem> items
        = localDataItemDao->selectLocalDataItemsByDataType(LocalDataItemDataType::StorageCache, -1);
    if (items.isEmpty()) {
        qDebug() << "🔥 CACHE IS EMPTY";
        return;
    }
    // Deleted before use, so that a snapshot is used at most once.
    localDataItemDao->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    if (!fromByteArray(items.constLast().data()))
        qCritical() << "Can't deserialize StorageCacheImpl, app start may slow down";
    qDebug() << "🔥 CACHE LOADED";
}

void StorageCacheImpl::saveToLocalDataItem()
{
    qDebug() << "🔥 SAVING CACHE";
    LocalDataItemDao *localDataItemDao = this->localDataItemDao();
    // A transaction that the database lost earlier in this turn is reported by this first
    // write, before the snapshot is made, and the caches are empty by then.
    localDataItemDao->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    const quint64 rollbackCountBefore = m_rollbackCount;
    const QByteArray bytes = toByteArray();
    const qint64 localDataItemId = localDataItemDao->nextLocalDataItemId();
    localDataItemDao->insertOrReplaceLocalDataItem(
        LocalDataItem(localDataItemId, LocalDataItemDataType::StorageCache, bytes));
    if (m_rollbackCount != rollbackCountBefore) {
        // The database dropped writes that the caches held when the snapshot was made: a
        // snapshot built from them must not be trusted at the next start.
        qCritical() << "The snapshot is not kept: a transaction was rolled back while it was saved";
        localDataItemDao->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
        return;
    }
    qDebug() << "🔥 CACHE SAVED";
}

} // namespace storage_cache_impl
