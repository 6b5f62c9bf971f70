/*
 * Maps event kinds to the names used in a frame's "type" field. The names are literals, so
 * renaming an enumerator does not change what clients receive.
 */
#include "impl/websockets/JsonEventType.h"

#include <QDebug>

namespace http_request_processor_impl {

QString JsonEventType::name() const
{
    switch (m_value) {
    case TextMessagesCreated:
        return QStringLiteral("TextMessagesCreated");
    case TextMessagesUpdated:
        return QStringLiteral("TextMessagesUpdated");
    case TextMessageDeleted:
        return QStringLiteral("TextMessageDeleted");
    case RoomCreated:
        return QStringLiteral("RoomCreated");
    case RoomUpdated:
        return QStringLiteral("RoomUpdated");
    case RoomDeleted:
        return QStringLiteral("RoomDeleted");
    // Reached by numbers outside 0 to 5, which fromInt() lets through: 6 is returned as "6".
    default:
        break;
    }
    qCritical().noquote() << "Unexpected JsonEventType value: " + QString::number(m_value);
    return QString::number(m_value);
}

} // namespace http_request_processor_impl
