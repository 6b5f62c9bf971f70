/*
 * Converts the request for one user's picture to and from its three positional arguments. toArgs
 * appends in the order in which fromArgs indexes, so a new argument has to be added to both at the
 * same position. When a read fails, the arguments are logged and a default-constructed request is
 * returned.
 */
#include "user_picture/UserPictureRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserPictureRequest::UserPictureRequest()
    : Request(NetworkMessageType::UserPictureRequest)
{ }

UserPictureRequest::UserPictureRequest(
    qint32 requestId, qint64 userId, qint64 userPictureLastModifiedUtcMillis)
    : Request(NetworkMessageType::UserPictureRequest, requestId)
    , m_userId(userId)
    , m_userPictureLastModifiedUtcMillis(userPictureLastModifiedUtcMillis)
{ }

UserPictureRequest UserPictureRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    qint64 userPictureLastModifiedUtcMillis = 0;
    // The three locals reach a request only when all the reads succeed, so their initial zeros are
    // never passed on as if they had been received.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId)
        || !args.getInt64(2, &userPictureLastModifiedUtcMillis)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserPictureRequest();
    }
    return UserPictureRequest(requestId, userId, userPictureLastModifiedUtcMillis);
}

ArgList UserPictureRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendInt64(m_userPictureLastModifiedUtcMillis);
    return args;
}

QString UserPictureRequest::toString() const
{
    // The class name is a literal, so renaming the class means editing it by hand.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserPictureRequest::toString")),
        QString());
    // The base text given to the builder is empty, so the null state and the request id have to be
    // added here.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_userPictureLastModifiedUtcMillis"),
        QString::number(m_userPictureLastModifiedUtcMillis));
    return builder.toString();
}

} // namespace client_server_protocol
