/*
 * Reports which rooms a user was really added to, next to the error of the reply. Request id,
 * error and room ids are written and read in one fixed order, and a misfit in any of them gives
 * the null response.
 */
#include "user_to_room_relation/AddUserToPublicRoomsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

AddUserToPublicRoomsResponse::AddUserToPublicRoomsResponse()
    : Response(NetworkMessageType::AddUserToPublicRoomsResponse)
{ }

// The room list stays empty, yet toArgs still writes it as the third element, which fromArgs needs
// in order to accept the reply.
AddUserToPublicRoomsResponse::AddUserToPublicRoomsResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::AddUserToPublicRoomsResponse, requestId, error)
{ }

AddUserToPublicRoomsResponse::AddUserToPublicRoomsResponse(
    qint32 requestId, const ResponseError &error, const QList<qint64> &userAddedToRoomIds)
    : Response(NetworkMessageType::AddUserToPublicRoomsResponse, requestId, error)
    , m_userAddedToRoomIds(userAddedToRoomIds)
{ }

AddUserToPublicRoomsResponse AddUserToPublicRoomsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    // The ids stay a QList, and nothing here sorts or merges them, unlike the set in the request.
    const QList<qint64> userAddedToRoomIds = reader.readInt64List();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return AddUserToPublicRoomsResponse();
    }
    // Error bytes are interpreted only once all three reads have succeeded.
    return AddUserToPublicRoomsResponse(
        requestId, ResponseError::fromByteArray(errorBytes), userAddedToRoomIds);
}

ArgList AddUserToPublicRoomsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendInt64List(m_userAddedToRoomIds);
    return args;
}

QString AddUserToPublicRoomsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AddUserToPublicRoomsResponse::toString")),
        Response::toString());
    builder.addInt64List(QStringLiteral("m_userAddedToRoomIds"), m_userAddedToRoomIds);
    return builder.toString();
}

} // namespace client_server_protocol
