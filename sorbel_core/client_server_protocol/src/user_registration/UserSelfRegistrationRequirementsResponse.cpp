/*
 * Carries two server options, whether self-registration is open and whether an e-mail address must
 * be verified, to and from an argument list. The answering side fills both through the
 * constructor, and toArgs() writes them after the request id. The two flags are independent here:
 * no combination is rejected or corrected.
 */
#include "user_registration/UserSelfRegistrationRequirementsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserSelfRegistrationRequirementsResponse::UserSelfRegistrationRequirementsResponse()
    : Response(NetworkMessageType::UserSelfRegistrationRequirementsResponse)
{ }

UserSelfRegistrationRequirementsResponse::UserSelfRegistrationRequirementsResponse(
    qint32 requestId, bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired)
    : Response(NetworkMessageType::UserSelfRegistrationRequirementsResponse, requestId, ResponseError())
    , m_isUserSelfRegistrationEnabled(isUserSelfRegistrationEnabled)
    , m_isEmailVerificationRequired(isEmailVerificationRequired)
{ }

UserSelfRegistrationRequirementsResponse UserSelfRegistrationRequirementsResponse::fromArgs(
    const ArgList &args)
{
    qint32 requestId = 0;
    // Both getters fill these locals, which reach the object only if all three reads succeed.
    bool isUserSelfRegistrationEnabled = false;
    bool isEmailVerificationRequired = false;
    // The flags at 1 and 2 have the same type, so a swapped order would parse without an error. It
    // has to stay the same as in toArgs(): id 7 with open registration and no verification is [7,
    // true, false].
    if (!args.getInt32(0, &requestId) || !args.getBool(1, &isUserSelfRegistrationEnabled)
        || !args.getBool(2, &isEmailVerificationRequired)) {
        qCritical() << "Wrong args:" << args.toString();
        // Both flags are false in this response, so it reads as closed registration.
        return UserSelfRegistrationRequirementsResponse();
    }
    return UserSelfRegistrationRequirementsResponse(
        requestId, isUserSelfRegistrationEnabled, isEmailVerificationRequired);
}

ArgList UserSelfRegistrationRequirementsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendBool(m_isUserSelfRegistrationEnabled);
    args.appendBool(m_isEmailVerificationRequired);
    return args;
}

QString UserSelfRegistrationRequirementsResponse::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::UserSelfRegistrationRequirementsResponse::toString")),
        Response::toString());
    builder.addBool(QStringLiteral("m_isUserSelfRegistrationEnabled"), m_isUserSelfRegistrationEnabled);
    builder.addBool(QStringLiteral("m_isEmailVerificationRequired"), m_isEmailVerificationRequired);
    return builder.toString();
}

} // namespace client_server_protocol
