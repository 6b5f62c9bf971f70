/*
 * Converts a room rename request between its fields and a positional argument list, and renders it
 * as text. The decoder and the encoder form a pair that must agree on positions: request id at 0,
 * room id at 1, name at 2. Input that fails to decode is logged and gives a default-built request,
 * so callers get an object either way.
 */
#include "room/RenamePublicRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

RenamePublicRoomRequest::RenamePublicRoomRequest()
    : Request(NetworkMessageType::RenamePublicRoomRequest)
{ }

RenamePublicRoomRequest::RenamePublicRoomRequest(qint32 requestId, qint64 roomId, const QString &roomName)
    : Request(NetworkMessageType::RenamePublicRoomRequest, requestId)
    , m_roomId(roomId)
    , m_roomName(roomName)
{ }

RenamePublicRoomRequest RenamePublicRoomRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QString roomName;
    // The chain stops at the first element that can't be read, and the locals are then dropped
    // unused. The values themselves are not checked here.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getString(2, &roomName)) {
        qCritical() << "Wrong args:" << args.toString();
        return RenamePublicRoomRequest();
    }
    return RenamePublicRoomRequest(requestId, roomId, roomName);
}

ArgList RenamePublicRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendString(m_roomName);
    return args;
}

QString RenamePublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RenamePublicRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_roomName"), m_roomName);
    return builder.toString();
}

} // namespace client_server_protocol
