/*
 * Packs rooms and their memberships into an argument list as two separate byte arrays, and unpacks
 * them again. Decoding goes in stages: first the three raw elements, then the rooms, then the
 * memberships, and the response is built after the last stage succeeds. A failure at any stage is
 * logged and gives a default-built response, so no partly filled one gets out.
 */
#include "room/RoomsByRoomIdsResponse.h"

#include "impl/NetworkMessageUtil.h"
#include "impl/RoomSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::NetworkMessageUtil;
using client_server_protocol_impl::RoomSerializer;

RoomsByRoomIdsResponse::RoomsByRoomIdsResponse()
    : Response(NetworkMessageType::RoomsByRoomIdsResponse)
{ }

RoomsByRoomIdsResponse::RoomsByRoomIdsResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::RoomsByRoomIdsResponse, requestId, error)
{ }

// A default ResponseError is passed to the base for an answer that holds data; decoding ends up
// here too.
RoomsByRoomIdsResponse::RoomsByRoomIdsResponse(
    qint32 requestId, const RoomSet &rooms, const UserToRoomRelationSet &userToRoomRelations)
    : Response(NetworkMessageType::RoomsByRoomIdsResponse, requestId, ResponseError())
    , m_rooms(rooms)
    , m_userToRoomRelations(userToRoomRelations)
{ }

RoomsByRoomIdsResponse RoomsByRoomIdsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray roomsBytes;
    QByteArray relationsBytes;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &roomsBytes)
        || !args.getByteArray(2, &relationsBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomsByRoomIdsResponse();
    }
    RoomSet rooms;
    if (!RoomSerializer::fromByteArray(roomsBytes, &rooms)) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomsByRoomIdsResponse();
    }
    // Memberships are decoded as a plain list and turned into a set in the return statement,
    // mirroring the encoder, which writes the set's list.
    QList<UserToRoomRelation> relations;
    if (!NetworkMessageUtil::fromByteArray(relationsBytes, &relations)) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomsByRoomIdsResponse();
    }
    return RoomsByRoomIdsResponse(requestId, rooms, UserToRoomRelationSet(relations));
}

ArgList RoomsByRoomIdsResponse::toArgs() const
{
    // The error held by the base is not written. With the same request id, a refusal therefore
    // encodes just like an answer with no rooms and no memberships.
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(RoomSerializer::toByteArray(m_rooms));
    args.appendByteArray(NetworkMessageUtil::toByteArray(m_userToRoomRelations.relations()));
    return args;
}

QString RoomsByRoomIdsResponse::toString() const
{
    // The base class's text goes in as the second argument, so the fields added below need not
    // cover what the base prints.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RoomsByRoomIdsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_rooms.toString()"), m_rooms.toString());
    builder.add(QStringLiteral("m_userToRoomRelations.toString()"), m_userToRoomRelations.toString());
    return builder.toString();
}

} // namespace client_server_protocol
