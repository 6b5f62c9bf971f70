#pragma once

#include "Engine.h"
#include "EngineTimings.h"

class Storage;

namespace engine_impl {

class AttachmentDownloadTaskEngineImpl;
class AttachmentEngineImpl;
class AttachmentUploadTaskEngineImpl;
class LocalDataItemEngineImpl;
class RoomEngineImpl;
class RoomPictureEngineImpl;
class ServerPropertyEngineImpl;
class TextMessageEngineImpl;
class UserEngineImpl;
class UserPictureEngineImpl;
class UserSessionSnapshotEngineImpl;
class UserToRoomRelationEngineImpl;

// The engine over a storage (in the server: the storage cache). It takes the storage over as
// its first child, so that deleting the engine deletes the storage before the sub-engines; the
// storage cache saves its snapshot then. It creates the twelve sub-engines and announces each
// of their events once, as Engine::engineEvent.
class EngineImpl : public Engine
{
    Q_OBJECT

public:
    EngineImpl(Storage *storage, QObject *parent);
    EngineImpl(Storage *storage, const EngineTimings &timings, QObject *parent);
    ~EngineImpl() override;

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
    bool hasOpenTransaction() const override;

public slots:
    void emitEngineEvent(const EngineEvent &event);

private:
    // Connects the new sub-engine's events before the next sub-engine is created.
    template<typename SubEngine> SubEngine *relayed(SubEngine *subEngine);

    Storage *m_storage;
    int m_transactionOutcomeListenerHandle = 0;
    UserEngineImpl *m_userEngine;
    UserPictureEngineImpl *m_userPictureEngine;
    RoomEngineImpl *m_roomEngine;
    RoomPictureEngineImpl *m_roomPictureEngine;
    UserToRoomRelationEngineImpl *m_userToRoomRelationEngine;
    TextMessageEngineImpl *m_textMessageEngine;
    AttachmentEngineImpl *m_attachmentEngine;
    AttachmentUploadTaskEngineImpl *m_attachmentUploadTaskEngine;
    AttachmentDownloadTaskEngineImpl *m_attachmentDownloadTaskEngine;
    LocalDataItemEngineImpl *m_localDataItemEngine;
    ServerPropertyEngineImpl *m_serverPropertyEngine;
    UserSessionSnapshotEngineImpl *m_userSessionSnapshotEngine;
};

} // namespace engine_impl
