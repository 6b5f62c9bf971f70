#include "StorageImpl.h"

#include "SQLiteDatabase.h"
#include "exceptions/DataLayerException.h"
#include "impl/AttachmentDaoImpl.h"
#include "impl/AttachmentDownloadTaskDaoImpl.h"
#include "impl/AttachmentUploadTaskDaoImpl.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/LocalDataItemDaoImpl.h"
#include "impl/RoomDaoImpl.h"
#include "impl/RoomPictureDaoImpl.h"
#include "impl/ServerPropertyDaoImpl.h"
#include "impl/StatementCache.h"
#include "impl/TransactionAutomator.h"
#include "impl/TextMessageDaoImpl.h"
#include "impl/UserDaoImpl.h"
#include "impl/UserPictureDaoImpl.h"
#include "impl/UserSessionSnapshotDaoImpl.h"
#include "impl/UserToRoomRelationDaoImpl.h"

#include <QDir>
#include <QFileInfo>

using namespace storage_impl;

#define STORAGE_IMPL_THROW(message)                                                                          \
    throw DataLayerException(                                                                                \
        QStringLiteral("StorageImpl::StorageImpl:") + QString::number(__LINE__), (message))

StorageImpl::StorageImpl(const QString &databaseFilePathName, QObject *parent)
    : Storage(parent)
{
    if (databaseFilePathName.isEmpty())
        STORAGE_IMPL_THROW(QStringLiteral("The databaseFilePathName is empty."));
    m_databaseFilePathName = databaseFilePathName;

    const QString folderPath = QFileInfo(databaseFilePathName).absolutePath();
    if (!QDir().mkpath(folderPath))
        STORAGE_IMPL_THROW(QStringLiteral("Cannot create folder: ") + folderPath);

    try {
        m_database = std::make_unique<SQLiteDatabase>(databaseFilePathName);
        m_database->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        m_statementCache = std::make_unique<StatementCache>(m_database.get());
        m_idCounter = std::make_unique<IdCounter>(m_statementCache.get());
        m_daoContext = std::make_unique<DaoContext>(m_statementCache.get(), m_idCounter.get());

        // Each constructor creates its table (and indexes) at once.
        m_userDao = std::make_unique<UserDaoImpl>(m_daoContext.get());
        m_userPictureDao = std::make_unique<UserPictureDaoImpl>(m_daoContext.get());
        m_roomDao = std::make_unique<RoomDaoImpl>(m_daoContext.get());
        m_roomPictureDao = std::make_unique<RoomPictureDaoImpl>(m_daoContext.get());
        m_userToRoomRelationDao = std::make_unique<UserToRoomRelationDaoImpl>(m_daoContext.get());
        m_textMessageDao = std::make_unique<TextMessageDaoImpl>(m_daoContext.get());
        m_attachmentDao = std::make_unique<AttachmentDaoImpl>(m_daoContext.get());
        m_attachmentUploadTaskDao = std::make_unique<AttachmentUploadTaskDaoImpl>(m_daoContext.get());
        m_attachmentDownloadTaskDao = std::make_unique<AttachmentDownloadTaskDaoImpl>(m_daoContext.get());
        m_localDataItemDao = std::make_unique<LocalDataItemDaoImpl>(m_daoContext.get());
        m_serverPropertyDao = std::make_unique<ServerPropertyDaoImpl>(m_daoContext.get());
        m_userSessionSnapshotDao = std::make_unique<UserSessionSnapshotDaoImpl>(m_daoContext.get());
    } catch (...) {
        // The destructor does not run for an object that was never made: release what was
        // made in the right order (statements before the connection).
        destroyMembers();
        throw;
    }
}

StorageImpl::~StorageImpl()
{
    destroyMembers();
}

void StorageImpl::destroyMembers()
{
    m_idCounter.reset();
    m_daoContext.reset();
    m_userDao.reset();
    m_userPictureDao.reset();
    m_roomDao.reset();
    m_roomPictureDao.reset();
    m_userToRoomRelationDao.reset();
    m_textMessageDao.reset();
    m_attachmentDao.reset();
    m_attachmentUploadTaskDao.reset();
    m_attachmentDownloadTaskDao.reset();
    m_localDataItemDao.reset();
    m_serverPropertyDao.reset();
    m_userSessionSnapshotDao.reset();
    // Commits a transaction still open (never throws), then finalizes every statement.
    m_statementCache.reset();
    m_database.reset();
}

UserDao *StorageImpl::userDao()
{
    return m_userDao.get();
}

UserPictureDao *StorageImpl::userPictureDao()
{
    return m_userPictureDao.get();
}

RoomDao *StorageImpl::roomDao()
{
    return m_roomDao.get();
}

RoomPictureDao *StorageImpl::roomPictureDao()
{
    return m_roomPictureDao.get();
}

UserToRoomRelationDao *StorageImpl::userToRoomRelationDao()
{
    return m_userToRoomRelationDao.get();
}

TextMessageDao *StorageImpl::textMessageDao()
{
    return m_textMessageDao.get();
}

AttachmentDao *StorageImpl::attachmentDao()
{
    return m_attachmentDao.get();
}

AttachmentUploadTaskDao *StorageImpl::attachmentUploadTaskDao()
{
    return m_attachmentUploadTaskDao.get();
}

AttachmentDownloadTaskDao *StorageImpl::attachmentDownloadTaskDao()
{
    return m_attachmentDownloadTaskDao.get();
}

LocalDataItemDao *StorageImpl::localDataItemDao()
{
    return m_localDataItemDao.get();
}

ServerPropertyDao *StorageImpl::serverPropertyDao()
{
    return m_serverPropertyDao.get();
}

UserSessionSnapshotDao *StorageImpl::userSessionSnapshotDao()
{
    return m_userSessionSnapshotDao.get();
}

const QString &StorageImpl::databaseFilePathName() const
{
    return m_databaseFilePathName;
}

void StorageImpl::setTransactionRolledBackHandler(std::function<void()> handler)
{
    m_statementCache->transactionAutomator()->setRolledBackHandler(std::move(handler));
}
