/*
 * Moves a request to take one user out of one room between its object form and three numbers. The
 * reader walks the list from front to back, so the sequence in fromArgs and toArgs is the whole
 * contract between both ends.
 */
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

RemoveUserFromPublicRoomRequest::RemoveUserFromPublicRoomRequest()
    : Request(NetworkMessageType::RemoveUserFromPublicRoomRequest)
{ }

RemoveUserFromPublicRoomRequest::RemoveUserFromPublicRoomRequest(
    qint32 requestId, qint64 userId, qint64 roomId)
    : Request(NetworkMessageType::RemoveUserFromPublicRoomRequest, requestId)
    , m_userId(userId)
    , m_roomId(roomId)
{ }

RemoveUserFromPublicRoomRequest RemoveUserFromPublicRoomRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // User and room have the same wire type, so swapping these two reads would raise no error.
    // With the list 7, 12, 40 the request id is 7, the user 12 and the room 40.
    const qint64 userId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    // One check covers the three reads; no value is used before it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RemoveUserFromPublicRoomRequest();
    }
    return RemoveUserFromPublicRoomRequest(requestId, userId, roomId);
}

ArgList RemoveUserFromPublicRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendInt64(m_roomId);
    return args;
}

QString RemoveUserFromPublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RemoveUserFromPublicRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}

} // namespace client_server_protocol
