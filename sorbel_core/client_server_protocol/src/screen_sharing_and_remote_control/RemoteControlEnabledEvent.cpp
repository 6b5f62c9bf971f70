/*
 * Moves a user's set of permitted controllers between an object and an argument list. Reading goes
 * through an ArgReader, which steps from element to element and remembers a failure, so the three
 * reads run first and one check follows. If that check fails, the values are thrown away and the
 * null event is returned.
 */
#include "screen_sharing_and_remote_control/RemoteControlEnabledEvent.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

RemoteControlEnabledEvent::RemoteControlEnabledEvent()
    : NetworkMessage(NetworkMessageType::RemoteControlEnabledEvent, true)
{ }

RemoteControlEnabledEvent::RemoteControlEnabledEvent(
    qint64 allowerUserId, qint64 roomId, const FlatSet<qint64> &enabledUserIds)
    : NetworkMessage(NetworkMessageType::RemoteControlEnabledEvent, false)
    , m_allowerUserId(allowerUserId)
    , m_roomId(roomId)
    , m_enabledUserIds(enabledUserIds)
{ }

RemoteControlEnabledEvent RemoteControlEnabledEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The reads carry no positions, so their order must follow toArgs. They stand as separate
    // statements because C++ does not fix the order in which the arguments of a constructor call
    // are evaluated.
    const qint64 allowerUserId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    // A received list 7, 3, 7 becomes the set 3, 7, and toArgs then writes 3, 7: the list sent on
    // can be shorter than the one that came in.
    const FlatSet<qint64> enabledUserIds = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RemoteControlEnabledEvent();
    }
    return RemoteControlEnabledEvent(allowerUserId, roomId, enabledUserIds);
}

ArgList RemoteControlEnabledEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_allowerUserId);
    args.appendInt64(m_roomId);
    args.appendInt64List(m_enabledUserIds.values());
    return args;
}

QString RemoteControlEnabledEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RemoteControlEnabledEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("m_allowerUserId"), QString::number(m_allowerUserId));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.addInt64List(QStringLiteral("m_enabledUserIds"), m_enabledUserIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
