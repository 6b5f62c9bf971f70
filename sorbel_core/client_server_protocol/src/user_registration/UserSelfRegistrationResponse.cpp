/*
 * Carries the outcome of a self-registration to and from an argument list. On sending, toArgs()
 * writes the number held by the error object; on receiving, fromArgs() maps the number back
 * through UserSelfRegistrationError, which takes care of unknown ones.
 */
#include "user_registration/UserSelfRegistrationResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserSelfRegistrationResponse::UserSelfRegistrationResponse()
    : Response(NetworkMessageType::UserSelfRegistrationResponse)
{ }

UserSelfRegistrationResponse::UserSelfRegistrationResponse(
    qint32 requestId, UserSelfRegistrationError userSelfRegistrationError)
    : Response(NetworkMessageType::UserSelfRegistrationResponse, requestId, ResponseError())
    , m_userSelfRegistrationError(userSelfRegistrationError)
{ }

UserSelfRegistrationResponse UserSelfRegistrationResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint8 userSelfRegistrationErrorValue = 0;
    if (!args.getInt32(0, &requestId) || !args.getInt8(1, &userSelfRegistrationErrorValue)) {
        qCritical() << "Wrong args:" << args.toString();
        // The outcome held here is NoError, the default of the field, so a caller cannot take it
        // alone as proof of a registration.
        return UserSelfRegistrationResponse();
    }
    // For example, [7, 2] becomes id 7 with InvalidUserName, and [7, 9] becomes id 7 with
    // UnspecifiedError, which is still a normal response.
    return UserSelfRegistrationResponse(
        requestId, UserSelfRegistrationError::fromInt(userSelfRegistrationErrorValue));
}

ArgList UserSelfRegistrationResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt8(m_userSelfRegistrationError.value());
    return args;
}

QString UserSelfRegistrationResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userSelfRegistrationError.name()"), m_userSelfRegistrationError.name());
    return builder.toString();
}

} // namespace client_server_protocol
