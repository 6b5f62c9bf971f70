/*
 * Converts the check of a mailed code to and from four positional arguments, and keeps the code
 * itself out of printed text. Both places that produce text take part in this: the error path of
 * fromArgs uses a helper that leaves texts out, and toString gives only the code's length. A new
 * secret field needs the same care in both.
 */
#include "user_registration/CheckEmailAddressVerificationCodeRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Must match the place of the code in toArgs, which appends it fourth, after the request id, user
// name and address.
constexpr int CheckedVerificationCodePosition = 3;

} // namespace

CheckEmailAddressVerificationCodeRequest::CheckEmailAddressVerificationCodeRequest()
    : Request(NetworkMessageType::CheckEmailAddressVerificationCodeRequest)
{ }

CheckEmailAddressVerificationCodeRequest::CheckEmailAddressVerificationCodeRequest(
    qint32 requestId, const QString &userName, const QString &emailAddress, const QString &verificationCode)
    : Request(NetworkMessageType::CheckEmailAddressVerificationCodeRequest, requestId)
    , m_userName(userName)
    , m_emailAddress(emailAddress)
    , m_verificationCode(verificationCode)
{ }

CheckEmailAddressVerificationCodeRequest CheckEmailAddressVerificationCodeRequest::fromArgs(
    const ArgList &args)
{
    qint32 requestId = 0;
    QString userName;
    QString emailAddress;
    QString verificationCode;
    // If any of the four reads fails, nothing that was read is kept.
    if (!args.getInt32(0, &requestId) || !args.getString(1, &userName) || !args.getString(2, &emailAddress)
        || !args.getString(CheckedVerificationCodePosition, &verificationCode)) {
        // The usual args.toString() is avoided here because a list rejected for one bad element
        // may still contain a readable code.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return CheckEmailAddressVerificationCodeRequest();
    }
    return CheckEmailAddressVerificationCodeRequest(requestId, userName, emailAddress, verificationCode);
}

ArgList CheckEmailAddressVerificationCodeRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_userName);
    args.appendString(m_emailAddress);
    args.appendString(m_verificationCode);
    return args;
}

QString CheckEmailAddressVerificationCodeRequest::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(
            QStringLiteral("client_server_protocol::CheckEmailAddressVerificationCodeRequest::toString")),
        QString());
    // The base text is empty for this request, so the null state and id are added explicitly.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    // A code of six characters is printed as 6. The name and the address above are printed in
    // full.
    builder.add(QStringLiteral("m_verificationCode.size()"), QString::number(m_verificationCode.size()));
    return builder.toString();
}

} // namespace client_server_protocol
