#include "impl/UnreadTextMessagesSummaryCache.h"

#include "Storage.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationSet.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace storage_cache_impl {

namespace {

void removeEmptyRooms(QMap<qint64, FlatSet<qint64>> *unreadMap)
{
    for (auto it = unreadMap->begin(); it != unreadMap->end();) {
        if (it.value().isEmpty())
            it = unreadMap->erase(it);
        else
            ++it;
    }
}

} // namespace

UnreadTextMessagesSummaryCache::UnreadTextMessagesSummaryCache(
    TextMessageDao *textMessageDao, Storage *storage)
    : m_textMessageDao(textMessageDao)
    , m_cachingStorage(storage)
{ }

UnreadTextMessagesSummaryCache::~UnreadTextMessagesSummaryCache()
{
    clear();
}

UnreadTextMessagesSummary UnreadTextMessagesSummaryCache::summaryByUserId(qint64 userId)
{
    auto it = m_unreadMapsByUserId.constFind(userId);
    if (it == m_unreadMapsByUserId.cend()) {
        UnreadMap unreadMap = m_textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(userId)
                                  .unreadTextMessageIdsByRoomId();
        removeEmptyRooms(&unreadMap);
        it = m_unreadMapsByUserId.insert(userId, unreadMap);
    }
    return UnreadTextMessagesSummary(userId, it.value());
}

void UnreadTextMessagesSummaryCache::onInserted(const TextMessage &textMessage)
{
    if (m_unreadMapsByUserId.isEmpty())
        return;
    const FlatSet<qint64> memberUserIds = m_cachingStorage->userToRoomRelationDao()
                                              ->selectUserToRoomRelationsByRoomId(textMessage.roomId())
                                              .userIds();
    const auto &readers = textMessage.properties().m_textMessageReadTimestamps;
    for (auto it = m_unreadMapsByUserId.begin(); it != m_unreadMapsByUserId.end(); ++it) {
        const qint64 userId = it.key();
        if (!memberUserIds.contains(userId))
            continue;
        UnreadMap &unreadMap = it.value();
        const auto roomIt = unreadMap.find(textMessage.roomId());
        if (readers.contains(userId)) {
            if (roomIt == unreadMap.end())
                continue;
            roomIt.value().remove(textMessage.textMessageId());
            if (roomIt.value().isEmpty())
                unreadMap.erase(roomIt);
        } else if (roomIt == unreadMap.end()) {
            unreadMap.insert(textMessage.roomId(), FlatSet<qint64> {textMessage.textMessageId()});
        } else {
            roomIt.value().insert(textMessage.textMessageId());
        }
    }
}

void UnreadTextMessagesSummaryCache::onUpdated(
    const TextMessage &newTextMessage, const TextMessage &oldTextMessage)
{
    onDeleted(oldTextMessage);
    onInserted(newTextMessage);
}

void UnreadTextMessagesSummaryCache::onDeleted(const TextMessage &textMessage)
{
    for (UnreadMap &unreadMap : m_unreadMapsByUserId) {
        const auto roomIt = unreadMap.find(textMessage.roomId());
        if (roomIt == unreadMap.end())
            continue;
        roomIt.value().remove(textMessage.textMessageId());
        if (roomIt.value().isEmpty())
            unreadMap.erase(roomIt);
    }
}

void UnreadTextMessagesSummaryCache::onTextMessagesMarkedAsRead(
    qint64 readerUserId, const FlatSet<qint64> &textMessageIds)
{
    const auto it = m_unreadMapsByUserId.find(readerUserId);
    if (it == m_unreadMapsByUserId.end())
        return;
    UnreadMap &unreadMap = it.value();
    for (auto roomIt = unreadMap.begin(); roomIt != unreadMap.end(); ++roomIt) {
        for (const qint64 textMessageId : textMessageIds)
            roomIt.value().remove(textMessageId);
    }
    removeEmptyRooms(&unreadMap);
}

void UnreadTextMessagesSummaryCache::onRoomMarkedAsRead(qint64 readerUserId, qint64 roomId)
{
    const auto it = m_unreadMapsByUserId.find(readerUserId);
    if (it != m_unreadMapsByUserId.end())
        it.value().remove(roomId);
}

void UnreadTextMessagesSummaryCache::forgetUser(qint64 userId)
{
    m_unreadMapsByUserId.remove(userId);
}

void UnreadTextMessagesSummaryCache::clear()
{
    m_unreadMapsByUserId.clear();
}

QByteArray UnreadTextMessagesSummaryCache::toByteArray() const
{
    ArgList list;
    for (auto it = m_unreadMapsByUserId.cbegin(); it != m_unreadMapsByUserId.cend(); ++it)
        list.appendByteArray(UnreadTextMessagesSummary(it.key(), it.value()).toByteArray());
    return list.toByteArray();
}

bool UnreadTextMessagesSummaryCache::fromByteArray(const QByteArray &bytes)
{
    ArgReader reader(bytes);
    QHash<qint64, UnreadMap> loaded;
    while (reader.hasNext()) {
        const UnreadTextMessagesSummary summary
            = UnreadTextMessagesSummary::fromByteArray(reader.readByteArray());
        if (summary.isNull())
            return false;
        UnreadMap unreadMap = summary.unreadTextMessageIdsByRoomId();
        removeEmptyRooms(&unreadMap);
        loaded.insert(summary.userId(), unreadMap);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    m_unreadMapsByUserId = loaded;
    return true;
}

} // namespace storage_cache_impl
