/*
 * Assembles an engine over a single Storage. The constructor creates the sub-engines, each given
 * that storage and the facade itself, through which it can reach the others; the accessors then
 * hand out the same instances for the facade's whole life. Events travel the other way, from a
 * sub-engine through relayed() to Engine::engineEvent, so a listener needs one connection.
 */
#include "TestEngine.h"

#include "Storage.h"
#include "TestUserEngine.h"
#include "impl/AttachmentEngineImpl.h"
#include "impl/AttachmentUploadTaskEngineImpl.h"
#include "impl/LocalDataItemEngineImpl.h"
#include "impl/RoomEngineImpl.h"
#include "impl/RoomPictureEngineImpl.h"
#include "impl/TextMessageEngineImpl.h"
#include "impl/UserPictureEngineImpl.h"
#include "impl/UserSessionSnapshotEngineImpl.h"
#include "impl/UserToRoomRelationEngineImpl.h"

TestEngine::TestEngine(Storage *storage, std::chrono::milliseconds danglingTaskCleanUpInterval)
    : m_storage(storage)
{
    // The storage must be created with new and not deleted by the caller, because a QObject
    // deletes its children.
    m_storage->setParent(this);
    // Not passed through relayed(), because TestUserEngine sends no events.
    m_userEngine = new TestUserEngine(m_storage, this);
    m_userPictureEngine = relayed(new engine_impl::UserPictureEngineImpl(m_storage, this));
    m_roomEngine = relayed(new engine_impl::RoomEngineImpl(m_storage, this));
    m_roomPictureEngine = relayed(new engine_impl::RoomPictureEngineImpl(m_storage, this));
    m_userToRoomRelationEngine = relayed(new engine_impl::UserToRoomRelationEngineImpl(m_storage, this));
    m_textMessageEngine = relayed(new engine_impl::TextMessageEngineImpl(m_storage, this));
    m_attachmentEngine = relayed(new engine_impl::AttachmentEngineImpl(m_storage, this));
    m_attachmentUploadTaskEngine = relayed(new engine_impl::AttachmentUploadTaskEngineImpl(m_storage, this));
    // The one sub-engine that takes the interval. The default comes from a constant of its class,
    // so the header includes that class in full instead of declaring it.
    m_attachmentDownloadTaskEngine = relayed(
        new engine_impl::AttachmentDownloadTaskEngineImpl(m_storage, this, danglingTaskCleanUpInterval));
    m_localDataItemEngine = relayed(new engine_impl::LocalDataItemEngineImpl(m_storage, this));
    m_userSessionSnapshotEngine = relayed(new engine_impl::UserSessionSnapshotEngineImpl(m_storage, this));
}

TestEngine::~TestEngine() = default;

// Connects signal to signal and returns its argument, so creating, connecting and storing fit in
// one statement with the concrete type kept. The template can be defined here because it is used
// in this source file alone.
template<typename SubEngine> SubEngine *TestEngine::relayed(SubEngine *subEngine)
{
    connect(subEngine, &SubEngine::engineEvent, this, &Engine::engineEvent);
    return subEngine;
}

UserEngine *TestEngine::userEngine()
{
    return m_userEngine;
}

// Returning the interface converts from the implementation class, which needs its full definition.
// The header merely declares most of these classes, so the accessors are defined here.
UserPictureEngine *TestEngine::userPictureEngine()
{
    return m_userPictureEngine;
}

RoomEngine *TestEngine::roomEngine()
{
    return m_roomEngine;
}

RoomPictureEngine *TestEngine::roomPictureEngine()
{
    return m_roomPictureEngine;
}

UserToRoomRelationEngine *TestEngine::userToRoomRelationEngine()
{
    return m_userToRoomRelationEngine;
}

TextMessageEngine *TestEngine::textMessageEngine()
{
    return m_textMessageEngine;
}

AttachmentEngine *TestEngine::attachmentEngine()
{
    return m_attachmentEngine;
}

AttachmentUploadTaskEngine *TestEngine::attachmentUploadTaskEngine()
{
    return m_attachmentUploadTaskEngine;
}

AttachmentDownloadTaskEngine *TestEngine::attachmentDownloadTaskEngine()
{
    return m_attachmentDownloadTaskEngine;
}

LocalDataItemEngine *TestEngine::localDataItemEngine()
{
    return m_localDataItemEngine;
}

const QString &TestEngine::databaseFilePathName() const
{
    return m_storage->databaseFilePathName();
}

ServerPropertyEngine *TestEngine::serverPropertyEngine()
{
    return nullptr;
}

UserSessionSnapshotEngine *TestEngine::userSessionSnapshotEngine()
{
    return m_userSessionSnapshotEngine;
}

// Clears the cache of the storage; the sub-engines are not told.
void TestEngine::clearStorageCache()
{
    m_storage->clearCache();
}
