/*
 * Passes the sender's full choice of permitted controllers as a list and rebuilds it on arrival.
 * The reads run in sequence through one ArgReader, whose error state is checked once at the end.
 * The set is handed over whole, with no marks for added or removed users, so a sender has to
 * include the users who keep their permission.
 */
#include "screen_sharing_and_remote_control/SetRemoteControlEnabledRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

SetRemoteControlEnabledRequest::SetRemoteControlEnabledRequest()
    : Request(NetworkMessageType::SetRemoteControlEnabledRequest)
{ }

SetRemoteControlEnabledRequest::SetRemoteControlEnabledRequest(
    qint32 requestId, qint64 roomId, const FlatSet<qint64> &enabledUserIds)
    : Request(NetworkMessageType::SetRemoteControlEnabledRequest, requestId)
    , m_roomId(roomId)
    , m_enabledUserIds(enabledUserIds)
{ }

SetRemoteControlEnabledRequest SetRemoteControlEnabledRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const FlatSet<qint64> enabledUserIds = EntityIdArgs::readIdSet(reader);
    // Until this check the values read above may come from a failed read. This matters most for
    // the set: an empty one is a valid request to withdraw permissions, so a failure must not be
    // taken for it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetRemoteControlEnabledRequest();
    }
    return SetRemoteControlEnabledRequest(requestId, roomId, enabledUserIds);
}

ArgList SetRemoteControlEnabledRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // The list is appended for an empty set too: request 5 for room 12 then gives [5, 12, empty
    // list], still three elements.
    args.appendInt64List(m_enabledUserIds.values());
    return args;
}

QString SetRemoteControlEnabledRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetRemoteControlEnabledRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.addInt64List(QStringLiteral("m_enabledUserIds"), m_enabledUserIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
