/*
 * Carries the order to grant or withdraw the moderator role in a room, with one flag choosing
 * between the two. Encoding and decoding go through the same four elements in the same sequence,
 * and a list that does not fit becomes the null request.
 */
#include "user_to_room_relation/SetPublicRoomModeratorRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetPublicRoomModeratorRequest::SetPublicRoomModeratorRequest()
    : Request(NetworkMessageType::SetPublicRoomModeratorRequest)
{ }

SetPublicRoomModeratorRequest::SetPublicRoomModeratorRequest(
    qint32 requestId, qint64 roomId, qint64 targetUserId, bool isModerator)
    : Request(NetworkMessageType::SetPublicRoomModeratorRequest, requestId)
    , m_roomId(roomId)
    , m_targetUserId(targetUserId)
    , m_isModerator(isModerator)
{ }

SetPublicRoomModeratorRequest SetPublicRoomModeratorRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // The room comes first here, while RemoveUserFromPublicRoomRequest puts the user first. The
    // list 7, 40, 12, true makes user 12 a moderator of room 40; both ids are Int64, so a mix-up
    // would go unnoticed.
    const qint64 roomId = reader.readInt64();
    const qint64 targetUserId = reader.readInt64();
    // A flag of false is a real order, to take the role away, so a failed read can be told only by
    // the reader's error.
    const bool isModerator = reader.readBool();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetPublicRoomModeratorRequest();
    }
    return SetPublicRoomModeratorRequest(requestId, roomId, targetUserId, isModerator);
}

ArgList SetPublicRoomModeratorRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_targetUserId);
    args.appendBool(m_isModerator);
    return args;
}

QString SetPublicRoomModeratorRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetPublicRoomModeratorRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_targetUserId"), QString::number(m_targetUserId));
    builder.addBool(QStringLiteral("m_isModerator"), m_isModerator);
    return builder.toString();
}

} // namespace client_server_protocol
