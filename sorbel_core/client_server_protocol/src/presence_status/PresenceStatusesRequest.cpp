/*
 * Converts a query for the statuses of a set of users to and from arguments, the request id first
 * and the user ids second. The two directions are not quite symmetric: toArgs writes both
 * elements, while fromArgs also accepts a list that ends after the request id. When an element
 * that is present can't be read, the result is the default-constructed request.
 */
#include "presence_status/PresenceStatusesRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

PresenceStatusesRequest::PresenceStatusesRequest()
    : Request(NetworkMessageType::PresenceStatusesRequest)
{ }

PresenceStatusesRequest::PresenceStatusesRequest(qint32 requestId, const FlatSet<qint64> &userIds)
    : Request(NetworkMessageType::PresenceStatusesRequest, requestId)
    , m_userIds(userIds)
{ }

PresenceStatusesRequest PresenceStatusesRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    FlatSet<qint64> userIds;
    bool ok = args.getInt32(0, &requestId);
    // A missing second element is no error: [7] gives request 7 with no users. Only a list with
    // more than one element has to pass getIdSet.
    if (ok && args.size() > 1) {
        ok = client_server_protocol_impl::EntityIdArgs::getIdSet(args, 1, &userIds);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return PresenceStatusesRequest();
    }
    return PresenceStatusesRequest(requestId, userIds);
}

ArgList PresenceStatusesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64List(m_userIds.values());
    return args;
}

QString PresenceStatusesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PresenceStatusesRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.addInt64List(QStringLiteral("m_userIds"), m_userIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
