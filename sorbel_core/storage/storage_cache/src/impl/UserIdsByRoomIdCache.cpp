#include "impl/UserIdsByRoomIdCache.h"

#include "TextMessage.h"
#include "TextMessageDao.h"

namespace storage_cache_impl {

UserIdsByRoomIdCache::UserIdsByRoomIdCache(TextMessageDao *textMessageDao)
    : m_textMessageDao(textMessageDao)
{ }

FlatSet<qint64> &UserIdsByRoomIdCache::loadedUserIds(qint64 roomId)
{
    auto it = m_userIdsByRoomId.find(roomId);
    if (it == m_userIdsByRoomId.end())
        it = m_userIdsByRoomId.insert(roomId, m_textMessageDao->selectSenderUserIdsByRoomId(roomId));
    return it.value();
}

FlatSet<qint64> UserIdsByRoomIdCache::userIdsByRoomId(qint64 roomId)
{
    return loadedUserIds(roomId);
}

void UserIdsByRoomIdCache::onInserted(const TextMessage &textMessage)
{
    // The new message is stored already, so a room loaded now includes its sender.
    loadedUserIds(textMessage.roomId()).insert(textMessage.userId());
}

void UserIdsByRoomIdCache::onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    if (newTextMessage.hasSameDatabaseKeysAndParent(oldTextMessage))
        return;
    m_userIdsByRoomId.remove(oldTextMessage.roomId());
    onInserted(newTextMessage);
}

void UserIdsByRoomIdCache::onDeleted(const TextMessage &textMessage)
{
    m_userIdsByRoomId.remove(textMessage.roomId());
}

} // namespace storage_cache_impl
