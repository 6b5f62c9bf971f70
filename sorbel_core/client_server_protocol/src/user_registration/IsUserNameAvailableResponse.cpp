/*
 * Carries the yes-or-no answer about a user name to and from its argument list. The answering side
 * passes the id and the result to the constructor, and toArgs() writes them in the order in which
 * fromArgs() reads them. For example, id 7 and true become [7, true].
 */
#include "user_registration/IsUserNameAvailableResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

IsUserNameAvailableResponse::IsUserNameAvailableResponse()
    : Response(NetworkMessageType::IsUserNameAvailableResponse)
{ }

// The default ResponseError is handed to the base class and is not written by toArgs().
IsUserNameAvailableResponse::IsUserNameAvailableResponse(qint32 requestId, bool isUserNameAvailable)
    : Response(NetworkMessageType::IsUserNameAvailableResponse, requestId, ResponseError())
    , m_isUserNameAvailable(isUserNameAvailable)
{ }

IsUserNameAvailableResponse IsUserNameAvailableResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    bool isUserNameAvailable = false;
    // The getters run from left to right and stop at the first failure, so a bad id leaves the
    // answer unread.
    if (!args.getInt32(0, &requestId) || !args.getBool(1, &isUserNameAvailable)) {
        qCritical() << "Wrong args:" << args.toString();
        return IsUserNameAvailableResponse();
    }
    return IsUserNameAvailableResponse(requestId, isUserNameAvailable);
}

ArgList IsUserNameAvailableResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendBool(m_isUserNameAvailable);
    return args;
}

QString IsUserNameAvailableResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::IsUserNameAvailableResponse::toString")),
        Response::toString());
    builder.addBool(QStringLiteral("m_isUserNameAvailable"), m_isUserNameAvailable);
    return builder.toString();
}

} // namespace client_server_protocol
