/*
 * Moves the result of mailing a verification code, an error number with a text, to and from an
 * argument list. On the way out toArgs() writes the plain number of the error; on the way in
 * fromArgs() sends that number through the error class, so the object holds a known enumerator.
 */
#include "user_registration/SendEmailAddressVerificationCodeResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SendEmailAddressVerificationCodeResponse::SendEmailAddressVerificationCodeResponse()
    : Response(NetworkMessageType::SendEmailAddressVerificationCodeResponse)
{ }

SendEmailAddressVerificationCodeResponse::SendEmailAddressVerificationCodeResponse(qint32 requestId,
    SendEmailAddressVerificationCodeError sendEmailAddressVerificationCodeError, const QString &errorString)
    : Response(NetworkMessageType::SendEmailAddressVerificationCodeResponse, requestId, ResponseError())
    , m_sendEmailAddressVerificationCodeError(sendEmailAddressVerificationCodeError)
    , m_errorString(errorString)
{ }

SendEmailAddressVerificationCodeResponse SendEmailAddressVerificationCodeResponse::fromArgs(
    const ArgList &args)
{
    qint32 requestId = 0;
    qint8 sendEmailAddressVerificationCodeErrorValue = 0;
    QString errorString;
    if (!args.getInt32(0, &requestId) || !args.getInt8(1, &sendEmailAddressVerificationCodeErrorValue)
        || !args.getString(2, &errorString)) {
        qCritical() << "Wrong args:" << args.toString();
        // The error field of this default-constructed response is NoError, so that value alone
        // does not tell a caller that the list could be read.
        return SendEmailAddressVerificationCodeResponse();
    }
    // An unknown number does not survive a round trip: 9 is stored as UnspecifiedError, and
    // toArgs() would then write 8. The text is kept unchanged beside it.
    return SendEmailAddressVerificationCodeResponse(requestId,
        SendEmailAddressVerificationCodeError::fromInt(sendEmailAddressVerificationCodeErrorValue),
        errorString);
}

ArgList SendEmailAddressVerificationCodeResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt8(m_sendEmailAddressVerificationCodeError.value());
    args.appendString(m_errorString);
    return args;
}

QString SendEmailAddressVerificationCodeResponse::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::SendEmailAddressVerificationCodeResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_sendEmailAddressVerificationCodeError.name()"),
        m_sendEmailAddressVerificationCodeError.name());
    builder.add(QStringLiteral("m_errorString"), m_errorString);
    return builder.toString();
}

} // namespace client_server_protocol
