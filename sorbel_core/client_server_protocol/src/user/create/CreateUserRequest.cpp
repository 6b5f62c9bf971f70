/*
 * Moves the name, password and profile of a new account to and from a positional argument list.
 * fromArgs() requires the first three arguments and tolerates a missing profile, but refuses one
 * that is too long; a refused list gives a default-constructed request. toArgs() writes all four
 * arguments, so a request read without a profile has one when it is written again.
 */
#include "user/create/CreateUserRequest.h"

#include "impl/SecretArgsText.h"
#include "impl/UserProfileBytes.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Zero-based: the request id is at 0 and the user name at 1. It must match the order of the
// appends in toArgs().
constexpr int CreateUserPasswordPosition = 2;

} // namespace

CreateUserRequest::CreateUserRequest()
    : Request(NetworkMessageType::CreateUserRequest)
{ }

CreateUserRequest::CreateUserRequest(
    qint32 requestId, const QString &userName, const QString &password, const UserProperties &userProperties)
    : Request(NetworkMessageType::CreateUserRequest, requestId)
    , m_userName(userName)
    , m_password(password)
    , m_userProperties(userProperties)
{ }

CreateUserRequest CreateUserRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString userName;
    QString password;
    if (!args.getInt32(0, &requestId) || !args.getString(1, &userName)
        || !args.getString(CreateUserPasswordPosition, &password)) {
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return CreateUserRequest();
    }
    // Older clients send no profile; whatever stands in its place gives the default one.
    QByteArray userPropertiesBytes;
    // The result is left unchecked, so a failed read here doesn't reject the request.
    args.getByteArray(3, &userPropertiesBytes);
    // Exactly MaxSize bytes still pass; one byte more refuses the whole request instead of falling
    // back to the default profile. The check stands before UserProperties::fromByteArray(), so
    // oversized bytes are never parsed.
    if (userPropertiesBytes.size() > client_server_protocol_impl::UserProfileBytes::MaxSize) {
        qCritical() << "User profile too long:" << userPropertiesBytes.size();
        return CreateUserRequest();
    }
    return CreateUserRequest(
        requestId, userName, password, UserProperties::fromByteArray(userPropertiesBytes));
}

ArgList CreateUserRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_userName);
    args.appendString(m_password);
    args.appendByteArray(m_userProperties.toByteArray());
    return args;
}

QString CreateUserRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateUserRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_password.length()"), QString::number(m_password.length()));
    builder.add(QStringLiteral("m_userProperties.toString()"), m_userProperties.toString());
    return builder.toString();
}

} // namespace client_server_protocol
