#pragma once

#include "Engine.h"

#include "impl/AttachmentDownloadTaskEngineImpl.h"

#include <chrono>

class Storage;
class TestUserEngine;

namespace engine_impl {
class AttachmentEngineImpl;
class AttachmentUploadTaskEngineImpl;
class LocalDataItemEngineImpl;
class RoomEngineImpl;
class RoomPictureEngineImpl;
class TextMessageEngineImpl;
class UserPictureEngineImpl;
class UserSessionSnapshotEngineImpl;
class UserToRoomRelationEngineImpl;
} // namespace engine_impl

// The engine facade for the sub-engines that exist so far: it takes the storage over as its
// child, creates the sub-engines over it and relays their events as Engine::engineEvent, as
// the real facade does. User lookups come from a test stand-in; the server property engine
// is not there (null).
class TestEngine : public Engine
{
public:
    explicit TestEngine(Storage *storage,
        std::chrono::milliseconds danglingTaskCleanUpInterval
        = engine_impl::AttachmentDownloadTaskEngineImpl::defaultDanglingTaskCleanUpInterval);
    ~TestEngine() override;

    UserEngine *userEngine() override;
    UserPictureEngine *userPictureEngine() override;
    RoomEngine *roomEngine() override;
    RoomPictureEngine *roomPictureEngine() override;
    UserToRoomRelationEngine *userToRoomRelationEngine() override;
    TextMessageEngine *textMessageEngine() override;
    AttachmentEngine *attachmentEngine() override;
    AttachmentUploadTaskEngine *attachmentUploadTaskEngine() override;
    AttachmentDownloadTaskEngine *attachmentDownloadTaskEngine() override;
    LocalDataItemEngine *localDataItemEngine() override;
    const QString &databaseFilePathName() const override;
    ServerPropertyEngine *serverPropertyEngine() override;
    UserSessionSnapshotEngine *userSessionSnapshotEngine() override;
    void clearStorageCache() override;

private:
    template<typename SubEngine> SubEngine *relayed(SubEngine *subEngine);

    Storage *m_storage;
    TestUserEngine *m_userEngine;
    engine_impl::UserPictureEngineImpl *m_userPictureEngine;
    engine_impl::RoomEngineImpl *m_roomEngine;
    engine_impl::RoomPictureEngineImpl *m_roomPictureEngine;
    engine_impl::UserToRoomRelationEngineImpl *m_userToRoomRelationEngine;
    engine_impl::TextMessageEngineImpl *m_textMessageEngine;
    engine_impl::AttachmentEngineImpl *m_attachmentEngine;
    engine_impl::AttachmentUploadTaskEngineImpl *m_attachmentUploadTaskEngine;
    engine_impl::AttachmentDownloadTaskEngineImpl *m_attachmentDownloadTaskEngine;
    engine_impl::LocalDataItemEngineImpl *m_localDataItemEngine;
    engine_impl::UserSessionSnapshotEngineImpl *m_userSessionSnapshotEngine;
};
