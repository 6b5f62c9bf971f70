/*
 * Carries a user id and a set of room ids for joining many rooms with one request. On the wire the
 * set is a plain list of numbers; fromArgs turns it into a set again, and a list that does not fit
 * yields the null request.
 */
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

AddUserToPublicRoomsRequest::AddUserToPublicRoomsRequest()
    : Request(NetworkMessageType::AddUserToPublicRoomsRequest)
{ }

AddUserToPublicRoomsRequest::AddUserToPublicRoomsRequest(
    qint32 requestId, qint64 userId, const FlatSet<qint64> &roomIds)
    : Request(NetworkMessageType::AddUserToPublicRoomsRequest, requestId)
    , m_userId(userId)
    , m_roomIds(roomIds)
{ }

AddUserToPublicRoomsRequest AddUserToPublicRoomsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    // The helper takes the reader itself, so it must be called third, and its failure shows up in
    // hasError() below. Room ids 5, 3, 5 become the set 3, 5.
    const FlatSet<qint64> roomIds = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return AddUserToPublicRoomsRequest();
    }
    return AddUserToPublicRoomsRequest(requestId, userId, roomIds);
}

ArgList AddUserToPublicRoomsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    // Since the set is written and not the list once received, encoding a decoded request can give
    // fewer ids, in another order.
    args.appendInt64List(m_roomIds.values());
    return args;
}

QString AddUserToPublicRoomsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AddUserToPublicRoomsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.addInt64List(QStringLiteral("m_roomIds"), m_roomIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
