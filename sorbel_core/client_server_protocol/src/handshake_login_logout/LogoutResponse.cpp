/*
 * Carries the answer to a logout between its object form and an argument list. fromArgs and toArgs
 * mirror each other, request id first and then the error as nested bytes, so a change to one needs
 * the same change in the other.
 */
#include "handshake_login_logout/LogoutResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

LogoutResponse::LogoutResponse()
    : Response(NetworkMessageType::LogoutResponse)
{ }

LogoutResponse::LogoutResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::LogoutResponse, requestId, error)
{ }

LogoutResponse LogoutResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    // One check covers both reads, because a failed reader stays failed. The null response
    // returned here makes MessageClassTable's decodeAs give a null pointer instead of a message.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return LogoutResponse();
    }
    return LogoutResponse(requestId, ResponseError::fromByteArray(errorBytes));
}

ArgList LogoutResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    return args;
}

QString LogoutResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::LogoutResponse::toString")),
        Response::toString());
    return builder.toString();
}

} // namespace client_server_protocol
