/*
 * Hands each room picture call to the wrapped data-access object and returns its answer as it
 * comes, so no write here has to clear anything.
 */
#include "RoomPictureCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

RoomPictureCache::RoomPictureCache(RoomPictureDao *roomPictureDao)
    : m_roomPictureDao(roomPictureDao)
{ }

void RoomPictureCache::insertOrReplaceRoomPicture(const RoomPicture &roomPicture)
{
    m_roomPictureDao->insertOrReplaceRoomPicture(roomPicture);
}

void RoomPictureCache::deleteRoomPictureByRoomId(qint64 roomId)
{
    m_roomPictureDao->deleteRoomPictureByRoomId(roomId);
}

RoomPicture RoomPictureCache::selectRoomPictureByRoomId(qint64 roomId)
{
    return m_roomPictureDao->selectRoomPictureByRoomId(roomId);
}

QByteArray RoomPictureCache::selectLastModifiedByRoomIds(const FlatSet<qint64> &roomIds)
{
    // The bytes come back as the wrapped object built them; their layout is not interpreted here.
    return m_roomPictureDao->selectLastModifiedByRoomIds(roomIds);
}

qint64 RoomPictureCache::selectLastModifiedByRoomId(qint64 roomId)
{
    return m_roomPictureDao->selectLastModifiedByRoomId(roomId);
}

qint64 RoomPictureCache::selectRoomPictureCount()
{
    return m_roomPictureDao->selectRoomPictureCount();
}

QString RoomPictureCache::toString() const
{
    // The 0 is fixed text, not a count; selectRoomPictureCount() asks the database for the number.
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QStringLiteral("[0]");
}

} // namespace storage_cache_impl
