/*
 * Opens one SQLite database and builds the objects that work on it as a chain: the connection, the
 * statement cache over it, the id counter, the context that joins these two, and the data-access
 * objects, which all share that one context. Callers get plain pointers to the data-access
 * objects, while questions about transactions go to the connection or to the automator that the
 * statement cache holds. Construction either completes the whole chain or throws, and teardown
 * ends with the statement cache and then the connection.
 */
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
#include "impl/TextMessageDaoImpl.h"
#include "impl/TransactionAutomator.h"
#include "impl/UserDaoImpl.h"
#include "impl/UserPictureDaoImpl.h"
#include "impl/UserSessionSnapshotDaoImpl.h"
#include "impl/UserToRoomRelationDaoImpl.h"

#include <QDir>
#include <QFileInfo>

// A macro rather than a function, so that __LINE__ gives the line of the failed check. The method
// name in the text is fixed, so it fits the constructor only.
#define STORAGE_IMPL_THROW(message)                                                                          \
    throw DataLayerException(                                                                                \
        QStringLiteral("StorageImpl::StorageImpl:") + QString::number(__LINE__), (message))

StorageImpl::StorageImpl(const QString &databaseFilePathName, QObject *parent, int busyTimeoutMillis)
    : Storage(parent)
{
    // SQLite takes an empty file name as a request for a temporary database that vanishes on
    // close, so an empty name is refused before anything is opened.
    if (databaseFilePathName.isEmpty())
        STORAGE_IMPL_THROW(QStringLiteral("The databaseFilePathName is empty."));
    m_databaseFilePathName = databaseFilePathName;

    // SQLite can create a missing file but not a missing folder. A relative name is resolved
    // against the working directory: "data/chat.db" under /srv gives /srv/data. mkpath also
    // succeeds when the folder already exists.
    const QString folderPath = QFileInfo(databaseFilePathName).absolutePath();
    if (!QDir().mkpath(folderPath))
        STORAGE_IMPL_THROW(QStringLiteral("Cannot create folder: ") + folderPath);

    try {
        m_database = std::make_unique<SQLiteDatabase>(databaseFilePathName, busyTimeoutMillis);
        m_database->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // From here on each object receives raw pointers to those made before it, so these lines
        // cannot change places.
        m_statementCache = std::make_unique<storage_impl::StatementCache>(m_database.get());
        m_idCounter = std::make_unique<storage_impl::IdCounter>(m_statementCache.get());
        m_daoContext = std::make_unique<storage_impl::DaoContext>(m_statementCache.get(), m_idCounter.get());

        // Each constructor creates its table (and indexes) at once.
        m_userDao = std::make_unique<storage_impl::UserDaoImpl>(m_daoContext.get());
        m_userPictureDao = std::make_unique<storage_impl::UserPictureDaoImpl>(m_daoContext.get());
        m_roomDao = std::make_unique<storage_impl::RoomDaoImpl>(m_daoContext.get());
        m_roomPictureDao = std::make_unique<storage_impl::RoomPictureDaoImpl>(m_daoContext.get());
        m_userToRoomRelationDao
            = std::make_unique<storage_impl::UserToRoomRelationDaoImpl>(m_daoContext.get());
        m_textMessageDao = std::make_unique<storage_impl::TextMessageDaoImpl>(m_daoContext.get());
        m_attachmentDao = std::make_unique<storage_impl::AttachmentDaoImpl>(m_daoContext.get());
        m_attachmentUploadTaskDao
            = std::make_unique<storage_impl::AttachmentUploadTaskDaoImpl>(m_daoContext.get());
        m_attachmentDownloadTaskDao
            = std::make_unique<storage_impl::AttachmentDownloadTaskDaoImpl>(m_daoContext.get());
        m_localDataItemDao = std::make_unique<storage_impl::LocalDataItemDaoImpl>(m_daoContext.get());
        m_serverPropertyDao = std::make_unique<storage_impl::ServerPropertyDaoImpl>(m_daoContext.get());
        m_userSessionSnapshotDao
            = std::make_unique<storage_impl::UserSessionSnapshotDaoImpl>(m_daoContext.get());
    } catch (...) {
        // The destructor does not run for an object that was never made: release what was
        // made in the right order (statements before the connection).
        destroyMembers();
        // Passes on the same exception with its type intact, so callers can still catch
        // DataLayerException.
        throw;
    }
}

StorageImpl::~StorageImpl()
{
    destroyMembers();
}

// Also serves a constructor that failed halfway, since resetting an empty pointer does nothing. If
// making m_roomDao throws, the two data-access objects before it are released and the later
// pointers are still null.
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
    // The connection goes last, because the commit and the finalizing above still need it.
    m_database.reset();
}

// As with the other accessors below, the pointer is not null once the constructor has returned,
// and it is valid until the storage is destroyed. Turning the implementation pointer into the
// interface pointer needs the complete class, which is why the implementation headers are included
// here.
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

bool StorageImpl::hasOpenTransaction() const
{
    // The connection gives this answer, not the automator.
    return m_database->isInTransaction();
}

storage_impl::TransactionAutomator *StorageImpl::transactionAutomator() const
{
    return m_statementCache->transactionAutomator();
}

// The handle comes from the automator of this storage and means nothing to another storage.
// Whatever the listener captures must live until the listener is removed.
int StorageImpl::addTransactionOutcomeListener(TransactionOutcomeListener listener)
{
    return m_statementCache->transactionAutomator()->addOutcomeListener(std::move(listener));
}

void StorageImpl::removeTransactionOutcomeListener(int handle)
{
    m_statementCache->transactionAutomator()->removeOutcomeListener(handle);
}

#undef STORAGE_IMPL_THROW
