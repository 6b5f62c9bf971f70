/*
 * Moves a set of user ids and the request id to and from an argument list. The ids travel as a
 * plain Int64 list, and EntityIdArgs::getIdSet() turns them back into a set, so a list holding 7,
 * 3, 7 is read as 3, 7. If either argument can't be read, the result is a default-constructed
 * request.
 */
#include "user/search/UsersByUserIdsRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UsersByUserIdsRequest::UsersByUserIdsRequest()
    : Request(NetworkMessageType::UsersByUserIdsRequest)
{ }

UsersByUserIdsRequest::UsersByUserIdsRequest(qint32 requestId, const FlatSet<qint64> &userIds)
    : Request(NetworkMessageType::UsersByUserIdsRequest, requestId)
    , m_userIds(userIds)
{ }

UsersByUserIdsRequest UsersByUserIdsRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    FlatSet<qint64> userIds;
    if (!args.getInt32(0, &requestId)
        || !client_server_protocol_impl::EntityIdArgs::getIdSet(args, 1, &userIds)) {
        qCritical() << "Wrong args:" << args.toString();
        return UsersByUserIdsRequest();
    }
    return UsersByUserIdsRequest(requestId, userIds);
}

ArgList UsersByUserIdsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64List(m_userIds.values());
    return args;
}

QString UsersByUserIdsRequest::toString() const
{
    // The builder gets an empty base text, where the responses pass Response::toString(), so the
    // null flag and the request id are added one by one.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UsersByUserIdsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.addInt64List(QStringLiteral("m_userIds"), m_userIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
