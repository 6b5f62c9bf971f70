#include "impl/UserIdsByRoomIdCache.h"

#include "TextMessage.h"
#include "TextMessageDao.h"

#include <algorithm>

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

FlatSet<qint64> UserIdsByRoomIdCache::userIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit)
{
    const auto it = m_userIdsByRoomId.constFind(roomId);
    if (it == m_userIdsByRoomId.cend())
        return m_textMessageDao->selectSenderUserIdsByRoomIdAfter(roomId, afterUserId, limit);
    const QList<qint64> &userIds = it->values();
    const auto first = std::upper_bound(userIds.cbegin(), userIds.cend(), afterUserId);
    const qsizetype count = qMin<qsizetype>(qMax(0, limit), userIds.cend() - first);
    return FlatSet<qint64>(userIds.mid(first - userIds.cbegin(), count));
}

void UserIdsByRoomIdCache::onInserted(const TextMessage &textMessage)
{
    // A room not loaded stays so: the message is stored already, so a later load includes its
    // sender, and a message costs no read of every sender of its room.
    const auto it = m_userIdsByRoomId.find(textMessage.roomId());
    if (it != m_userIdsByRoomId.end())
        it->insert(textMessage.userId());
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
