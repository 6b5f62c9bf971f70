/*
 * Packs the data for a new account into an argument list, reads it back and prints it without its
 * secrets. The sender uses the five-argument constructor and toArgs(), the receiver fromArgs().
 * Both the error line and toString() keep the password and the verification code out of the log,
 * and a new secret field would need the same care in both places.
 */
#include "user_registration/UserSelfRegistrationRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Positions count from 0, where the request id stands. They are used for reading only: toArgs()
// gets the same places from the order of its append calls, so both must change together.
constexpr int SelfRegistrationPasswordPosition = 2;
constexpr int SelfRegistrationVerificationCodePosition = 4;

} // namespace

UserSelfRegistrationRequest::UserSelfRegistrationRequest()
    : Request(NetworkMessageType::UserSelfRegistrationRequest)
{ }

UserSelfRegistrationRequest::UserSelfRegistrationRequest(qint32 requestId, const QString &userName,
    const QString &password, const QString &emailAddress, const QString &verificationCode)
    : Request(NetworkMessageType::UserSelfRegistrationRequest, requestId)
    , m_userName(userName)
    , m_password(password)
    , m_emailAddress(emailAddress)
    , m_verificationCode(verificationCode)
{ }

UserSelfRegistrationRequest UserSelfRegistrationRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString userName;
    QString password;
    QString emailAddress;
    QString verificationCode;
    if (!args.getInt32(0, &requestId) || !args.getString(1, &userName)
        || !args.getString(SelfRegistrationPasswordPosition, &password) || !args.getString(3, &emailAddress)
        || !args.getString(SelfRegistrationVerificationCodePosition, &verificationCode)) {
        // A list that fails to parse may still hold a real password, so it is not printed with
        // args.toString() as in the other messages.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return UserSelfRegistrationRequest();
    }
    return UserSelfRegistrationRequest(requestId, userName, password, emailAddress, verificationCode);
}

ArgList UserSelfRegistrationRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_userName);
    // The password and the code go into the list unmasked.
    args.appendString(m_password);
    args.appendString(m_emailAddress);
    args.appendString(m_verificationCode);
    return args;
}

QString UserSelfRegistrationRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userName"), m_userName);
    // The length still shows whether a value was given: an empty code prints as 0.
    builder.add(QStringLiteral("m_password.size()"), QString::number(m_password.size()));
    builder.add(QStringLiteral("m_emailAddress"), m_emailAddress);
    builder.add(QStringLiteral("m_verificationCode.size()"), QString::number(m_verificationCode.size()));
    return builder.toString();
}

} // namespace client_server_protocol
