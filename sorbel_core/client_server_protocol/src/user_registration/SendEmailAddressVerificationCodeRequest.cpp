/*
 * Packs a user name and an e-mail address, together with the request id, into an argument list and
 * reads them back. The sender goes through the three-argument constructor and toArgs(), the
 * receiver through fromArgs(). What the name or the address looks like is not checked here; an
 * empty string is passed on like any other.
 */
#include "user_registration/SendEmailAddressVerificationCodeRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SendEmailAddressVerificationCodeRequest::SendEmailAddressVerificationCodeRequest()
    : Request(NetworkMessageType::SendEmailAddressVerificationCodeRequest)
{ }

SendEmailAddressVerificationCodeRequest::SendEmailAddressVerificationCodeRequest(
    qint32 requestId, const QString &userName, const QString &emailAddress)
    : Request(NetworkMessageType::SendEmailAddressVerificationCodeRequest, requestId)
    , m_userName(userName)
    , m_emailAddress(emailAddress)
{ }

SendEmailAddressVerificationCodeRequest SendEmailAddressVerificationCodeRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString userName;
    QString emailAddress;
    // Positions 1 and 2 are both strings, so the getters cannot notice a swap. This order has to
    // match the append calls in toArgs().
    if (!args.getInt32(0, &requestId) || !args.getString(1, &userName) || !args.getString(2, &emailAddress)) {
        qCritical() << "Wrong args:" << args.toString();
        return SendEmailAddressVerificationCodeRequest();
    }
    return SendEmailAddressVerificationCodeRequest(requestId, userName, emailAddress);
}

ArgList SendEmailAddressVerificationCodeRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_userName);
    args.appendString(m_emailAddress);
    return args;
}

QString SendEmailAddressVerificationCodeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SendEmailAddressVerificationCodeRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    // The id and both strings are printed in full, while the type is shown by the class name cut
    // out of the method name above.
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    return builder.toString();
}

} // namespace client_server_protocol
