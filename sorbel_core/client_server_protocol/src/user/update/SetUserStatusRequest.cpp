/*
 * Converts a status change to and from three arguments, with the status travelling as a single
 * Int8. fromArgs rejects a list whose elements cannot be read, while judging the status number
 * itself is left to UserStatus::fromInt.
 */
#include "user/update/SetUserStatusRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetUserStatusRequest::SetUserStatusRequest()
    : Request(NetworkMessageType::SetUserStatusRequest)
{ }

SetUserStatusRequest::SetUserStatusRequest(qint32 requestId, qint64 userId, const UserStatus &userStatus)
    : Request(NetworkMessageType::SetUserStatusRequest, requestId)
    , m_userId(userId)
    , m_userStatus(userStatus)
{ }

SetUserStatusRequest SetUserStatusRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    qint8 statusValue = 0;
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId) || !args.getInt8(2, &statusValue)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserStatusRequest();
    }
    // An unknown number therefore does not make the request a default-constructed one; ids and the
    // substituted status are passed on together.
    return SetUserStatusRequest(requestId, userId, UserStatus::fromInt(statusValue));
}

ArgList SetUserStatusRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    // fromArgs asks for an Int8, so the value is narrowed to match. Enumeration values have to
    // stay within -128 to 127 to survive the round trip.
    args.appendInt8(qint8(m_userStatus.value()));
    return args;
}

QString SetUserStatusRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetUserStatusRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_userStatus.name()"), m_userStatus.name());
    return builder.toString();
}

} // namespace client_server_protocol
