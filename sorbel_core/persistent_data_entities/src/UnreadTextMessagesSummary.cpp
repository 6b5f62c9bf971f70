#include "UnreadTextMessagesSummary.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

UnreadTextMessagesSummary::UnreadTextMessagesSummary() = default;

UnreadTextMessagesSummary::UnreadTextMessagesSummary(
    qint64 userId, const QMap<qint64, FlatSet<qint64>> &unreadTextMessageIdsByRoomId)
    : m_isNull(false)
    , m_userId(userId)
    , m_unreadTextMessageIdsByRoomId(unreadTextMessageIdsByRoomId)
{ }

UnreadTextMessagesSummary UnreadTextMessagesSummary::fromByteArray(const QByteArray &data)
{
    if (data.isEmpty()) {
        return UnreadTextMessagesSummary();
    }
    ArgReader reader(data);
    const qint64 userId = reader.readInt64();
    QMap<qint64, FlatSet<qint64>> unreadTextMessageIdsByRoomId;
    while (reader.hasNext()) {
        const qint64 roomId = reader.readInt64();
        const QList<qint64> textMessageIds = reader.readInt64List();
        if (reader.hasError()) {
            break;
        }
        unreadTextMessageIdsByRoomId.insert(roomId, FlatSet<qint64>(textMessageIds));
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return UnreadTextMessagesSummary();
    }
    return UnreadTextMessagesSummary(userId, unreadTextMessageIdsByRoomId);
}

QByteArray UnreadTextMessagesSummary::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt64(m_userId);
    for (auto it = m_unreadTextMessageIdsByRoomId.cbegin(); it != m_unreadTextMessageIdsByRoomId.cend();
         ++it) {
        args.appendInt64(it.key());
        args.appendInt64List(it.value().values());
    }
    return args.toByteArray();
}

int UnreadTextMessagesSummary::unreadTextMessageCount(qint64 roomId) const
{
    const auto it = m_unreadTextMessageIdsByRoomId.constFind(roomId);
    if (it == m_unreadTextMessageIdsByRoomId.cend()) {
        return 0;
    }
    return static_cast<int>(it->size());
}
