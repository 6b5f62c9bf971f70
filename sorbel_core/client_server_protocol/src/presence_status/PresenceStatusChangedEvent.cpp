/*
 * Converts a map from user id to presence status to and from an argument list whose one element is
 * the map packed into a byte array. Both directions leave the byte layout to NetworkMessageUtil. A
 * list that can't be read is logged and gives the null event, whose map is empty, so callers tell
 * failure from an empty map by isNull().
 */
#include "presence_status/PresenceStatusChangedEvent.h"

#include "impl/NetworkMessageUtil.h"
#include "presence_status/PresenceStatusMapText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

PresenceStatusChangedEvent::PresenceStatusChangedEvent()
    : NetworkMessage(NetworkMessageType::PresenceStatusChangedEvent, true)
{ }

PresenceStatusChangedEvent::PresenceStatusChangedEvent(const QMap<qint64, PresenceStatus> &presenceStatuses)
    : NetworkMessage(NetworkMessageType::PresenceStatusChangedEvent, false)
    , m_presenceStatuses(presenceStatuses)
{ }

PresenceStatusChangedEvent PresenceStatusChangedEvent::fromArgs(const ArgList &args)
{
    QByteArray mapBytes;
    QMap<qint64, PresenceStatus> presenceStatuses;
    // The order matters: || stops at the first failure, so mapBytes is decoded only once element 0
    // has been read into it.
    if (!args.getByteArray(0, &mapBytes)
        || !client_server_protocol_impl::NetworkMessageUtil::fromByteArray(mapBytes, &presenceStatuses)) {
        qCritical() << "Wrong args:" << args.toString();
        return PresenceStatusChangedEvent();
    }
    return PresenceStatusChangedEvent(presenceStatuses);
}

ArgList PresenceStatusChangedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(client_server_protocol_impl::NetworkMessageUtil::toByteArray(m_presenceStatuses));
    return args;
}

QString PresenceStatusChangedEvent::toString() const
{
    // The class name is the type's name.
    ToStringBuilder builder(type().name(), QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_presenceStatuses"), PresenceStatusMapText::toString(m_presenceStatuses));
    return builder.toString();
}

} // namespace client_server_protocol
