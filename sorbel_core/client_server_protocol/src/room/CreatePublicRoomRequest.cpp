/*
 * Carries the name of a public room to be created to and from its argument list. The name passes
 * through as given, with no trimming or length check, so rules about names have to be applied by
 * whoever handles the request.
 */
#include "room/CreatePublicRoomRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

CreatePublicRoomRequest::CreatePublicRoomRequest()
    : Request(NetworkMessageType::CreatePublicRoomRequest)
{ }

CreatePublicRoomRequest::CreatePublicRoomRequest(qint32 requestId, const QString &roomName)
    : Request(NetworkMessageType::CreatePublicRoomRequest, requestId)
    , m_roomName(roomName)
{ }

CreatePublicRoomRequest CreatePublicRoomRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString roomName;
    // Each getter reports by its return value whether the element could be taken, so both must
    // succeed before the locals are used. The list length is not compared, and further elements
    // are ignored.
    if (!args.getInt32(0, &requestId) || !args.getString(1, &roomName)) {
        qCritical() << "Wrong args:" << args.toString();
        return CreatePublicRoomRequest();
    }
    return CreatePublicRoomRequest(requestId, roomName);
}

ArgList CreatePublicRoomRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Has to stay the second append, because fromArgs() fetches the name by index 1.
    args.appendString(m_roomName);
    return args;
}

QString CreatePublicRoomRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreatePublicRoomRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomName"), m_roomName);
    return builder.toString();
}

} // namespace client_server_protocol
