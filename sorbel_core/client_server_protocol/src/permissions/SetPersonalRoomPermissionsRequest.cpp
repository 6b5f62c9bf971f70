/*
 * Carries the permission record of one user in one room to and from the network's argument list.
 * toArgs and fromArgs share one fixed element order, and the record travels as bytes that
 * RoomPermissions writes and reads itself. A request is built only when the ids and the record
 * have all been decoded; otherwise the arguments are logged and the null request is returned.
 */
#include "permissions/SetPersonalRoomPermissionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetPersonalRoomPermissionsRequest::SetPersonalRoomPermissionsRequest()
    : Request(NetworkMessageType::SetPersonalRoomPermissionsRequest)
{ }

// The two ids have the same type, so the compiler does not notice swapped arguments: the user
// comes first, then the room.
SetPersonalRoomPermissionsRequest::SetPersonalRoomPermissionsRequest(
    qint32 requestId, qint64 userId, qint64 roomId, const RoomPermissions &personalRoomPermissions)
    : Request(NetworkMessageType::SetPersonalRoomPermissionsRequest, requestId)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_personalRoomPermissions(personalRoomPermissions)
{ }

SetPersonalRoomPermissionsRequest SetPersonalRoomPermissionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Swapping these two reads would raise no error, as both are Int64. With request id 1, user 5
    // and room 9, the list starts [1, 5, 9].
    const qint64 userId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    const QByteArray recordBytes = reader.readByteArray();
    RoomPermissions personalRoomPermissions;
    if (reader.hasError() || !RoomPermissions::fromByteArray(recordBytes, &personalRoomPermissions)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetPersonalRoomPermissionsRequest();
    }
    return SetPersonalRoomPermissionsRequest(requestId, userId, roomId, personalRoomPermissions);
}

ArgList SetPersonalRoomPermissionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendInt64(m_roomId);
    args.appendByteArray(m_personalRoomPermissions.toByteArray());
    return args;
}

QString SetPersonalRoomPermissionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetPersonalRoomPermissionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    // The room before the user, unlike the wire order.
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_personalRoomPermissions.toString()"), m_personalRoomPermissions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
