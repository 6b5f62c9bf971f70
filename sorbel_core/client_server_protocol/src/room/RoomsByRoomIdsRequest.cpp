/*
 * Carries a set of room ids to and from an argument list and renders it as text. Decoding reads
 * through one ArgReader, which takes elements in call order, and asks it for errors once at the
 * end. Encoding writes the same two elements in the same order, so the two methods must change
 * together.
 */
#include "room/RoomsByRoomIdsRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

RoomsByRoomIdsRequest::RoomsByRoomIdsRequest()
    : Request(NetworkMessageType::RoomsByRoomIdsRequest)
{ }

RoomsByRoomIdsRequest::RoomsByRoomIdsRequest(qint32 requestId, const FlatSet<qint64> &roomIds)
    : Request(NetworkMessageType::RoomsByRoomIdsRequest, requestId)
    , m_roomIds(roomIds)
{ }

RoomsByRoomIdsRequest RoomsByRoomIdsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const FlatSet<qint64> roomIds = EntityIdArgs::readIdSet(reader);
    // Both reads go through the same reader, so this one test comes after them and before their
    // results are used.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomsByRoomIdsRequest();
    }
    return RoomsByRoomIdsRequest(requestId, roomIds);
}

ArgList RoomsByRoomIdsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The ids leave in the set's own order, not the order they were supplied: a set made from 7,
    // 3, 7 is written as 3, 7.
    args.appendInt64List(m_roomIds.values());
    return args;
}

QString RoomsByRoomIdsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RoomsByRoomIdsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.addInt64List(QStringLiteral("m_roomIds"), m_roomIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
