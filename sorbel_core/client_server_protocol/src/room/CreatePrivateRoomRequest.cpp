/*
 * Carries the other user's id of a private room request to and from its argument list. The
 * elements are fetched by index, so the positions in fromArgs() must match the order of the
 * appends in toArgs().
 */
#include "room/CreatePrivateRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

CreatePrivateRoomRequest::CreatePrivateRoomRequest()
    : Request(NetworkMessageType::CreatePrivateRoomRequest)
{ }

CreatePrivateRoomRequest::CreatePrivateRoomRequest(qint32 requestId, qint64 userId)
    : Request(NetworkMessageType::CreatePrivateRoomRequest, requestId)
    , m_userId(userId)
{ }

CreatePrivateRoomRequest CreatePrivateRoomRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    // The second element is not fetched when the first fails, and both locals are dropped then.
    // Elements after index 1 are not looked at, so a longer list still reads.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId)) {
        qCritical() << "Wrong args:" << args.toString();
        return CreatePrivateRoomRequest();
    }
    return CreatePrivateRoomRequest(requestId, userId);
}

ArgList CreatePrivateRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    return args;
}

QString CreatePrivateRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreatePrivateRoomRequest::toString")),
        QString());
    // Tells a default-constructed request, whose user id is 0, from one that was given that id.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    return builder.toString();
}

} // namespace client_server_protocol
