/*
 * Declares the engine that stores, reads and deletes room pictures through the storage and signals
 * each write or deletion.
 */
#pragma once

#include "RoomPictureEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class RoomPictureEngineImpl : public RoomPictureEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    RoomPictureEngineImpl(Storage *storage, Engine *engine);

    void createOrUpdateRoomPicture(const RoomPicture &roomPicture) override;
    // Sets the times itself: the modification time is that of the call, while the creation time
    // survives a replacement.
    void createOrUpdateRoomPicture(
        qint64 roomId, const QByteArray &imageData, const RoomPictureProperties &properties) override;
    void deleteRoomPictureByRoomId(qint64 roomId) override;
    RoomPicture roomPictureByRoomId(qint64 roomId) override;
    QByteArray roomPictureLastModifiedByRoomIds(const FlatSet<qint64> &roomIds) override;
    qint64 roomPictureLastModifiedByRoomId(qint64 roomId) override;
    qint64 roomPictureCount() override;

signals:
    // Names the room only. The event object is local to the emitting method, so the reference must
    // not outlive the call.
    void engineEvent(const EngineEvent &event);

private:
    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
