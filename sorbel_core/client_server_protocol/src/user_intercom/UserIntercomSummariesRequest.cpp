/*
 * Converts a request that has no data of its own beyond the request id, which is both the whole
 * argument list and the only value fromArgs has to validate.
 */
#include "user_intercom/UserIntercomSummariesRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserIntercomSummariesRequest::UserIntercomSummariesRequest()
    : Request(NetworkMessageType::UserIntercomSummariesRequest)
{ }

UserIntercomSummariesRequest::UserIntercomSummariesRequest(qint32 requestId)
    : Request(NetworkMessageType::UserIntercomSummariesRequest, requestId)
{ }

UserIntercomSummariesRequest UserIntercomSummariesRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    // Only position 0 is looked at here, so elements after it do not change the result. If it
    // cannot be read as an Int32, the caller gets a default-constructed request.
    if (!args.getInt32(0, &requestId)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserIntercomSummariesRequest();
    }
    return UserIntercomSummariesRequest(requestId);
}

ArgList UserIntercomSummariesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString UserIntercomSummariesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserIntercomSummariesRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    // The id is printed because nothing else tells two of these requests apart.
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
