#pragma once

#include "FlatSet.h"

#include <QHash>
#include <QtGlobal>

class TextMessage;
class TextMessageDao;

namespace storage_cache_impl {

// For each room asked for, the ids of the users who have sent messages in it.
class UserIdsByRoomIdCache
{
public:
    explicit UserIdsByRoomIdCache(TextMessageDao *textMessageDao);

    FlatSet<qint64> userIdsByRoomId(qint64 roomId);
    // The first limit of the room's senders above afterUserId: from memory when the room is
    // loaded, else from the table a step per sender, without loading the room.
    FlatSet<qint64> userIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit);

    void onInserted(const TextMessage &textMessage);
    void onUpdated(const TextMessage &newTextMessage, const TextMessage &oldTextMessage);
    void onDeleted(const TextMessage &textMessage);

    void clear() { m_userIdsByRoomId.clear(); }
    // The number of cached rooms.
    qsizetype size() const { return m_userIdsByRoomId.size(); }

private:
    FlatSet<qint64> &loadedUserIds(qint64 roomId);

    TextMessageDao *m_textMessageDao;
    QHash<qint64, FlatSet<qint64>> m_userIdsByRoomId;
};

} // namespace storage_cache_impl
