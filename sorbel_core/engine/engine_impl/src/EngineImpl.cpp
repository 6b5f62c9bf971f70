/*
 * Joins a storage and the sub-engines into one engine. The constructor adopts the storage, builds
 * each sub-engine on it and connects its events, which then run through emitEngineEvent to
 * engineEvent. Transaction outcomes take a separate path: the storage calls the registered
 * listener, which drops decoded data after a rollback and then emits transactionOutcome. The
 * getters only hand out the objects made in the constructor.
 */
#include "EngineImpl.h"

#include "Storage.h"
#include "impl/AttachmentDownloadTaskEngineImpl.h"
#include "impl/AttachmentEngineImpl.h"
#include "impl/AttachmentUploadTaskEngineImpl.h"
#include "impl/LocalDataItemEngineImpl.h"
#include "impl/RoomEngineImpl.h"
#include "impl/RoomPictureEngineImpl.h"
#include "impl/ServerPropertyEngineImpl.h"
#include "impl/TextMessageEngineImpl.h"
#include "impl/UserEngineImpl.h"
#include "impl/UserPictureEngineImpl.h"
#include "impl/UserSessionSnapshotEngineImpl.h"
#include "impl/UserToRoomRelationEngineImpl.h"

namespace engine_impl {

EngineImpl::EngineImpl(Storage *storage, QObject *parent)
    : EngineImpl(storage, EngineTimings(), parent)
{ }

EngineImpl::EngineImpl(Storage *storage, const EngineTimings &timings, QObject *parent)
    : Engine(parent)
    , m_storage(storage)
{
    // The first child: it goes first when the engine is deleted.
    m_storage->setParent(this);
    // The sub-engine pointers have no initial value and are set one by one from here on, so no
    // sub-engine's constructor may ask this engine for one that is created further down.
    m_userEngine = relayed(new UserEngineImpl(m_storage, this, timings.userDeletionDelay));
    m_userPictureEngine = relayed(new UserPictureEngineImpl(m_storage, this));
    m_roomEngine = relayed(new RoomEngineImpl(m_storage, this));
    m_roomPictureEngine = relayed(new RoomPictureEngineImpl(m_storage, this));
    m_userToRoomRelationEngine = relayed(new UserToRoomRelationEngineImpl(m_storage, this));
    m_textMessageEngine = relayed(new TextMessageEngineImpl(m_storage, this));
    m_attachmentEngine = relayed(new AttachmentEngineImpl(m_storage, this));
    m_attachmentUploadTaskEngine = relayed(new AttachmentUploadTaskEngineImpl(m_storage, this));
    m_attachmentDownloadTaskEngine
        = relayed(new AttachmentDownloadTaskEngineImpl(m_storage, this, timings.danglingTaskCleanUpInterval));
    m_localDataItemEngine = relayed(new LocalDataItemEngineImpl(m_storage, this));
    m_serverPropertyEngine = relayed(new ServerPropertyEngineImpl(m_storage, this));
    m_userSessionSnapshotEngine = relayed(new UserSessionSnapshotEngineImpl(m_storage, this));
    // Registered after the sub-engines exist, because the listener uses two of them. The handle is
    // kept so that the destructor can remove exactly this listener.
    m_transactionOutcomeListenerHandle = m_storage->addTransactionOutcomeListener(
        [this](TransactionOutcome outcome) {
            // What the sub-engines decoded of a rolled-back turn's writes is gone with them.
            if (outcome == TransactionOutcome::RolledBack) {
                // Both drops come before the signal, so that a directly connected listener that
                // reads permissions or thumbnails in response does not get values decoded from the
                // undone writes.
                m_serverPropertyEngine->dropDecodedPermissionLayers();
                m_userPictureEngine->dropThumbnails();
            }
            emit transactionOutcome(outcome);
        });
}

EngineImpl::~EngineImpl()
{
    // The storage, a child, outlives this body and still commits while it is deleted: by then
    // nobody may be told through this object.
    m_storage->removeTransactionOutcomeListener(m_transactionOutcomeListenerHandle);
}

bool EngineImpl::hasOpenTransaction() const
{
    return m_storage->hasOpenTransaction();
}

// SubEngine is the implementation class, so the compiler checks that it has a matching engineEvent
// signal. Returning the pointer lets the constructor create, connect and store in one statement.
// An event emitted inside the sub-engine's own constructor would come before the connection and
// not be relayed.
template<typename SubEngine> SubEngine *EngineImpl::relayed(SubEngine *subEngine)
{
    connect(subEngine, &SubEngine::engineEvent, this, &EngineImpl::emitEngineEvent);
    return subEngine;
}

// Passes the same reference on without a copy. With direct connections the listeners run nested
// inside the sub-engine's emission, so they finish before the changing call continues.
void EngineImpl::emitEngineEvent(const EngineEvent &event)
{
    emit engineEvent(event);
}

UserEngine *EngineImpl::userEngine()
{
    return m_userEngine;
}

UserPictureEngine *EngineImpl::userPictureEngine()
{
    return m_userPictureEngine;
}

RoomEngine *EngineImpl::roomEngine()
{
    return m_roomEngine;
}

RoomPictureEngine *EngineImpl::roomPictureEngine()
{
    return m_roomPictureEngine;
}

UserToRoomRelationEngine *EngineImpl::userToRoomRelationEngine()
{
    return m_userToRoomRelationEngine;
}

TextMessageEngine *EngineImpl::textMessageEngine()
{
    return m_textMessageEngine;
}

AttachmentEngine *EngineImpl::attachmentEngine()
{
    return m_attachmentEngine;
}

AttachmentUploadTaskEngine *EngineImpl::attachmentUploadTaskEngine()
{
    return m_attachmentUploadTaskEngine;
}

AttachmentDownloadTaskEngine *EngineImpl::attachmentDownloadTaskEngine()
{
    return m_attachmentDownloadTaskEngine;
}

LocalDataItemEngine *EngineImpl::localDataItemEngine()
{
    return m_localDataItemEngine;
}

const QString &EngineImpl::databaseFilePathName() const
{
    return m_storage->databaseFilePathName();
}

ServerPropertyEngine *EngineImpl::serverPropertyEngine()
{
    return m_serverPropertyEngine;
}

UserSessionSnapshotEngine *EngineImpl::userSessionSnapshotEngine()
{
    return m_userSessionSnapshotEngine;
}

void EngineImpl::clearStorageCache()
{
    m_storage->clearCache();
    // The decoded layers are held by the sub-engine, not by the storage cache, so clearing that
    // cache alone would leave them in use.
    m_serverPropertyEngine->dropDecodedPermissionLayers();
}

} // namespace engine_impl
