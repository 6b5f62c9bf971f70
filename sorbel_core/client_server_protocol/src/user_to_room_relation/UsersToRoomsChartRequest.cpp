/*
 * Converts a chart request to and from its positional argument list and prints it for logs. The
 * argument-list reader and writer share one layout, request id first and checksum second, so both
 * must change together.
 */
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UsersToRoomsChartRequest::UsersToRoomsChartRequest()
    : Request(NetworkMessageType::UsersToRoomsChartRequest)
{ }

UsersToRoomsChartRequest::UsersToRoomsChartRequest(qint32 requestId, const QByteArray &slaveChartChecksum)
    : Request(NetworkMessageType::UsersToRoomsChartRequest, requestId)
    , m_slaveChartChecksum(slaveChartChecksum)
{ }

// Reads both values into locals before building the request, so a failed read never leaves a
// half-filled one: the arguments are logged and the default-constructed request is returned.
// Elements past index 1 are not looked at.
UsersToRoomsChartRequest UsersToRoomsChartRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray slaveChartChecksum;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &slaveChartChecksum)) {
        qCritical() << "Wrong args:" << args.toString();
        return UsersToRoomsChartRequest();
    }
    return UsersToRoomsChartRequest(requestId, slaveChartChecksum);
}

ArgList UsersToRoomsChartRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_slaveChartChecksum);
    return args;
}

QString UsersToRoomsChartRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UsersToRoomsChartRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // The checksum is raw bytes, so it is printed as hex rather than as text.
    builder.addHex(QStringLiteral("m_slaveChartChecksum"), m_slaveChartChecksum);
    return builder.toString();
}

} // namespace client_server_protocol
