#pragma once

#include "FlatSet.h"

#include <QByteArray>
#include <QMap>

// For one user, the ids of the text messages that the user has not read yet, by room.
class UnreadTextMessagesSummary
{
public:
    // The null summary (nothing could be read).
    UnreadTextMessagesSummary();
    UnreadTextMessagesSummary(
        qint64 userId, const QMap<qint64, FlatSet<qint64>> &unreadTextMessageIdsByRoomId);

    // Empty bytes give the null summary silently; unreadable bytes are logged and give it too.
    static UnreadTextMessagesSummary fromByteArray(const QByteArray &data);
    // Int64 user id, then (Int64 room id, Int64List ids) per room; empty for the null summary.
    QByteArray toByteArray() const;

    // The number of unread messages of the room; 0 when the room is absent.
    int unreadTextMessageCount(qint64 roomId) const;

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const QMap<qint64, FlatSet<qint64>> &unreadTextMessageIdsByRoomId() const
    {
        return m_unreadTextMessageIdsByRoomId;
    }

    friend bool operator==(const UnreadTextMessagesSummary &, const UnreadTextMessagesSummary &) = default;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    QMap<qint64, FlatSet<qint64>> m_unreadTextMessageIdsByRoomId;
};
