/*
 * Converts the verdict on a verification code to and from two positional arguments, a request id
 * and a boolean. A list that can't be read is logged and gives the default-constructed response,
 * whose verdict is false.
 */
#include "user_registration/CheckEmailAddressVerificationCodeResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

CheckEmailAddressVerificationCodeResponse::CheckEmailAddressVerificationCodeResponse()
    : Response(NetworkMessageType::CheckEmailAddressVerificationCodeResponse)
{ }

// The default ResponseError stands for an answer without an error: a wrong code is a normal
// result, reported through the flag.
CheckEmailAddressVerificationCodeResponse::CheckEmailAddressVerificationCodeResponse(
    qint32 requestId, bool isVerificationCodeValid)
    : Response(NetworkMessageType::CheckEmailAddressVerificationCodeResponse, requestId, ResponseError())
    , m_isVerificationCodeValid(isVerificationCodeValid)
{ }

CheckEmailAddressVerificationCodeResponse CheckEmailAddressVerificationCodeResponse::fromArgs(
    const ArgList &args)
{
    qint32 requestId = 0;
    bool isVerificationCodeValid = false;
    // The flag is used only if both reads succeed, so a missing verdict can't be taken for a valid
    // code.
    if (!args.getInt32(0, &requestId) || !args.getBool(1, &isVerificationCodeValid)) {
        qCritical() << "Wrong args:" << args.toString();
        return CheckEmailAddressVerificationCodeResponse();
    }
    return CheckEmailAddressVerificationCodeResponse(requestId, isVerificationCodeValid);
}

ArgList CheckEmailAddressVerificationCodeResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Must stay second, where fromArgs reads it at index 1.
    args.appendBool(m_isVerificationCodeValid);
    return args;
}

QString CheckEmailAddressVerificationCodeResponse::toString() const
{
    // The text of the base class is passed in, so only the field added by this class follows.
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::CheckEmailAddressVerificationCodeResponse::toString")),
        Response::toString());
    builder.addBool(QStringLiteral("m_isVerificationCodeValid"), m_isVerificationCodeValid);
    return builder.toString();
}

} // namespace client_server_protocol
