/*
 * Carries a user id and a new name between a request object and its positional argument list.
 * toArgs appends request id, user id and name, and fromArgs fetches positions 0, 1 and 2 with the
 * same types, so the two must change together.
 */
#include "user/update/SetUserNameRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetUserNameRequest::SetUserNameRequest()
    : Request(NetworkMessageType::SetUserNameRequest)
{ }

SetUserNameRequest::SetUserNameRequest(qint32 requestId, qint64 userId, const QString &userName)
    : Request(NetworkMessageType::SetUserNameRequest, requestId)
    , m_userId(userId)
    , m_userName(userName)
{ }

SetUserNameRequest SetUserNameRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QString userName;
    // The chain stops at the first element that fails, so later locals may still hold their
    // initial values. None of them is used then: the caller gets a default-constructed request,
    // not a partly filled one.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId) || !args.getString(2, &userName)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserNameRequest();
    }
    return SetUserNameRequest(requestId, userId, userName);
}

ArgList SetUserNameRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendString(m_userName);
    return args;
}

QString SetUserNameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetUserNameRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_userName"), m_userName);
    return builder.toString();
}

} // namespace client_server_protocol
