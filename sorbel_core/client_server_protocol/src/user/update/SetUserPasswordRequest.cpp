/*
 * Moves a password change between a request object and four positional arguments, while keeping
 * both password texts out of the log. fromArgs and toString are the two places that print, and
 * each avoids the plain text in its own way. A list with a wrong element yields a
 * default-constructed request.
 */
#include "user/update/SetUserPasswordRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// toArgs does not use these positions but relies on its order of append calls: request id at 0,
// user id at 1, then the current and the new password. Reordering those calls means changing these
// values too.
constexpr int SetUserPasswordCurrentPosition = 2;
constexpr int SetUserPasswordNewPosition = 3;

} // namespace

SetUserPasswordRequest::SetUserPasswordRequest()
    : Request(NetworkMessageType::SetUserPasswordRequest)
{ }

SetUserPasswordRequest::SetUserPasswordRequest(
    qint32 requestId, qint64 userId, const QString &currentPassword, const QString &newPassword)
    : Request(NetworkMessageType::SetUserPasswordRequest, requestId)
    , m_userId(userId)
    , m_currentPassword(currentPassword)
    , m_newPassword(newPassword)
{ }

SetUserPasswordRequest SetUserPasswordRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QString currentPassword;
    QString newPassword;
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId)
        || !args.getString(SetUserPasswordCurrentPosition, &currentPassword)
        || !args.getString(SetUserPasswordNewPosition, &newPassword)) {
        // The plain args.toString() used by the sibling requests would put the passwords into the
        // log here.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SetUserPasswordRequest();
    }
    return SetUserPasswordRequest(requestId, userId, currentPassword, newPassword);
}

ArgList SetUserPasswordRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendString(m_currentPassword);
    args.appendString(m_newPassword);
    return args;
}

QString SetUserPasswordRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetUserPasswordRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // A password "abcd" appears as 4.
    builder.add(QStringLiteral("m_currentPassword.length()"), QString::number(m_currentPassword.length()));
    builder.add(QStringLiteral("m_newPassword.length()"), QString::number(m_newPassword.length()));
    return builder.toString();
}

} // namespace client_server_protocol
