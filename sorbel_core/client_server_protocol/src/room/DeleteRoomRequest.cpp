/*
 * Carries the id of the room to delete to and from its argument list. It only transports the id:
 * nothing here checks that the room exists or that the sender may delete it.
 */
#include "room/DeleteRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

DeleteRoomRequest::DeleteRoomRequest()
    : Request(NetworkMessageType::DeleteRoomRequest)
{ }

DeleteRoomRequest::DeleteRoomRequest(qint32 requestId, qint64 roomId)
    : Request(NetworkMessageType::DeleteRoomRequest, requestId)
    , m_roomId(roomId)
{ }

DeleteRoomRequest DeleteRoomRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    // A refused list gives the default-constructed request, whose room id is 0, so the caller has
    // to test isNull() before acting on roomId().
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId)) {
        qCritical() << "Wrong args:" << args.toString();
        return DeleteRoomRequest();
    }
    return DeleteRoomRequest(requestId, roomId);
}

ArgList DeleteRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Written as Int64 to match getInt64() at index 1 in fromArgs(); the type and the position
    // have to change on both sides together.
    args.appendInt64(m_roomId);
    return args;
}

QString DeleteRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::DeleteRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}

} // namespace client_server_protocol
