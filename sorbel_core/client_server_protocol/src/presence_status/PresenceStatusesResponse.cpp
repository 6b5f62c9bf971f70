/*
 * Converts the answer to a presence query to and from two arguments, the request id and the packed
 * status map. The map goes through the same NetworkMessageUtil functions as in
 * PresenceStatusChangedEvent, so a change to its byte layout affects both messages. Unreadable
 * arguments are logged and give the default-constructed response.
 */
#include "presence_status/PresenceStatusesResponse.h"

#include "impl/NetworkMessageUtil.h"
#include "presence_status/PresenceStatusMapText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

PresenceStatusesResponse::PresenceStatusesResponse()
    : Response(NetworkMessageType::PresenceStatusesResponse)
{ }

// Passes a default ResponseError to the base, as toArgs writes no element that could carry an
// error to the other side.
PresenceStatusesResponse::PresenceStatusesResponse(
    qint32 requestId, const QMap<qint64, PresenceStatus> &presenceStatuses)
    : Response(NetworkMessageType::PresenceStatusesResponse, requestId, ResponseError())
    , m_presenceStatuses(presenceStatuses)
{ }

PresenceStatusesResponse PresenceStatusesResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray mapBytes;
    QMap<qint64, PresenceStatus> presenceStatuses;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &mapBytes)
        || !client_server_protocol_impl::NetworkMessageUtil::fromByteArray(mapBytes, &presenceStatuses)) {
        qCritical() << "Wrong args:" << args.toString();
        return PresenceStatusesResponse();
    }
    return PresenceStatusesResponse(requestId, presenceStatuses);
}

ArgList PresenceStatusesResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(client_server_protocol_impl::NetworkMessageUtil::toByteArray(m_presenceStatuses));
    return args;
}

QString PresenceStatusesResponse::toString() const
{
    // The base class's text goes to the builder, so only the field this class adds is appended
    // here.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PresenceStatusesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_presenceStatuses"), PresenceStatusMapText::toString(m_presenceStatuses));
    return builder.toString();
}

} // namespace client_server_protocol
