/*
 * Carries the id of the room to copy and the name for the copy between a typed request and its
 * argument list. toArgs() writes three elements and fromArgs() reads them back in the same order,
 * so the two have to change together. Neither looks up the room or judges the name; they deal with
 * the form of the message alone.
 */
#include "room/ClonePublicRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

ClonePublicRoomRequest::ClonePublicRoomRequest()
    : Request(NetworkMessageType::ClonePublicRoomRequest)
{ }

// The caller supplies the id, as no constructor here draws a fresh one.
ClonePublicRoomRequest::ClonePublicRoomRequest(
    qint32 requestId, qint64 roomIdToBeCloned, const QString &clonedRoomName)
    : Request(NetworkMessageType::ClonePublicRoomRequest, requestId)
    , m_roomIdToBeCloned(roomIdToBeCloned)
    , m_clonedRoomName(clonedRoomName)
{ }

ClonePublicRoomRequest ClonePublicRoomRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomIdToBeCloned = reader.readInt64();
    const QString clonedRoomName = reader.readString();
    // A failure in any of the three reads refuses the whole list, so no request is returned with
    // some fields read and others left at their defaults.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return ClonePublicRoomRequest();
    }
    return ClonePublicRoomRequest(requestId, roomIdToBeCloned, clonedRoomName);
}

ArgList ClonePublicRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomIdToBeCloned);
    args.appendString(m_clonedRoomName);
    return args;
}

QString ClonePublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ClonePublicRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomIdToBeCloned"), QString::number(m_roomIdToBeCloned));
    builder.add(QStringLiteral("m_clonedRoomName"), m_clonedRoomName);
    return builder.toString();
}

} // namespace client_server_protocol
