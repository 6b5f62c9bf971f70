/*
 * Packs the request for the sessions of one user into two numbers and reads them back. The
 * positions 0 and 1 in fromArgs follow the order of the append calls in toArgs, so both must
 * change together.
 */
#include "user_session/UserSessionInfosRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserSessionInfosRequest::UserSessionInfosRequest()
    : Request(NetworkMessageType::UserSessionInfosRequest)
{ }

UserSessionInfosRequest::UserSessionInfosRequest(qint32 requestId, qint64 userId)
    : Request(NetworkMessageType::UserSessionInfosRequest, requestId)
    , m_userId(userId)
{ }

UserSessionInfosRequest UserSessionInfosRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    // A failure of either element drops both values: if the request id 7 reads but the user id
    // does not, the result is the null request and the 7 survives only in what the log prints.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSessionInfosRequest();
    }
    return UserSessionInfosRequest(requestId, userId);
}

ArgList UserSessionInfosRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    return args;
}

QString UserSessionInfosRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserSessionInfosRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    return builder.toString();
}

} // namespace client_server_protocol
