/*
 * Stores one picture per room and announces replacements and deletions by room id alone, so a
 * listener that wants the image has to read it. Both ways of storing a picture require the room to
 * exist, and log and return otherwise. Deletion makes no such check, and the lookups pass straight
 * through to the data-access object.
 */
#include "RoomPictureEngineImpl.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "RoomDao.h"
#include "RoomPictureDao.h"
#include "RoomPictureDeletedEngineEvent.h"
#include "RoomPictureUpdatedEngineEvent.h"
#include "Storage.h"

#include <QDateTime>
#include <QDebug>

namespace engine_impl {

RoomPictureEngineImpl::RoomPictureEngineImpl(Storage *storage, Engine *engine)
    : RoomPictureEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

// Takes a finished picture and stores it with the times it already carries; the other overload
// works the times out itself.
void RoomPictureEngineImpl::createOrUpdateRoomPicture(const RoomPicture &roomPicture)
{
    // A picture refers to its room, so one for an unknown room is refused before the write.
    if (m_storage->roomDao()->selectRoomByRoomId(roomPicture.roomId()).isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(roomPicture.roomId());
        return;
    }
    m_storage->roomPictureDao()->insertOrReplaceRoomPicture(roomPicture);
    RoomPictureUpdatedEngineEvent event(roomPicture.roomId());
    emit engineEvent(event);
}

void RoomPictureEngineImpl::createOrUpdateRoomPicture(
    qint64 roomId, const QByteArray &imageData, const RoomPictureProperties &properties)
{
    if (m_storage->roomDao()->selectRoomByRoomId(roomId).isNull()) {
        qCritical() << EngineErrorText::roomNotFoundByRoomId(roomId);
        return;
    }
    RoomPictureDao *dao = m_storage->roomPictureDao();
    // Read only for its creation time. A picture first stored at 1000 and replaced at 5000 is
    // written with 1000 and 5000; a first picture gets the current time for both.
    const RoomPicture stored = dao->selectRoomPictureByRoomId(roomId);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A replaced picture keeps the creation time of the first one.
    dao->insertOrReplaceRoomPicture(
        RoomPicture(roomId, imageData, properties, stored.isNull() ? now : stored.createdUtcMillis(), now));
    RoomPictureUpdatedEngineEvent event(roomId);
    emit engineEvent(event);
}

// The room is not looked up, so the call also works for a room without a picture. A room's
// deletion calls this while the room row still exists.
void RoomPictureEngineImpl::deleteRoomPictureByRoomId(qint64 roomId)
{
    m_storage->roomPictureDao()->deleteRoomPictureByRoomId(roomId);
    // Announced whether or not there was a picture.
    RoomPictureDeletedEngineEvent event(roomId);
    emit engineEvent(event);
}

RoomPicture RoomPictureEngineImpl::roomPictureByRoomId(qint64 roomId)
{
    return m_storage->roomPictureDao()->selectRoomPictureByRoomId(roomId);
}

// The times come back packed in one byte array whose layout is set by the data-access object; this
// engine hands it on unread.
QByteArray RoomPictureEngineImpl::roomPictureLastModifiedByRoomIds(const FlatSet<qint64> &roomIds)
{
    return m_storage->roomPictureDao()->selectLastModifiedByRoomIds(roomIds);
}

qint64 RoomPictureEngineImpl::roomPictureLastModifiedByRoomId(qint64 roomId)
{
    return m_storage->roomPictureDao()->selectLastModifiedByRoomId(roomId);
}

// Counted by the data-access object, so no image has to be loaded for it here.
qint64 RoomPictureEngineImpl::roomPictureCount()
{
    return m_storage->roomPictureDao()->selectRoomPictureCount();
}

} // namespace engine_impl
