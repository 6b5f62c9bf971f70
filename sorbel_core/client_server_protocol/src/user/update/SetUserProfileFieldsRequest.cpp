/*
 * Converts a request that carries a user's profile to and from three arguments, the profile being
 * nested as one byte array. fromArgs works in two stages: it first checks the outer elements and
 * the size of the profile bytes, and only then lets UserProperties decode them. Failing either
 * check gives a default-constructed request.
 */
#include "user/update/SetUserProfileFieldsRequest.h"

#include "impl/UserProfileBytes.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetUserProfileFieldsRequest::SetUserProfileFieldsRequest()
    : Request(NetworkMessageType::SetUserProfileFieldsRequest)
{ }

SetUserProfileFieldsRequest::SetUserProfileFieldsRequest(
    qint32 requestId, qint64 userId, const UserProperties &userProfileFields)
    : Request(NetworkMessageType::SetUserProfileFieldsRequest, requestId)
    , m_userId(userId)
    , m_userProfileFields(userProfileFields)
{ }

SetUserProfileFieldsRequest SetUserProfileFieldsRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QByteArray userProfileFieldsBytes;
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId)
        || !args.getByteArray(2, &userProfileFieldsBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserProfileFieldsRequest();
    }
    // The size is tested before decoding, so oversized input is never parsed. Exactly MaxSize
    // bytes still pass; one more is refused. The log line gives the size alone, not the content.
    if (userProfileFieldsBytes.size() > client_server_protocol_impl::UserProfileBytes::MaxSize) {
        qCritical() << "User profile too long:" << userProfileFieldsBytes.size();
        return SetUserProfileFieldsRequest();
    }
    return SetUserProfileFieldsRequest(
        requestId, userId, UserProperties::fromByteArray(userProfileFieldsBytes));
}

ArgList SetUserProfileFieldsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    // The limit is applied on reading, not here: a profile that serialises to more than MaxSize
    // bytes is written, but fromArgs turns it into a default-constructed request.
    args.appendByteArray(m_userProfileFields.toByteArray());
    return args;
}

QString SetUserProfileFieldsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetUserProfileFieldsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_userProfileFields.toString()"), m_userProfileFields.toString());
    return builder.toString();
}

} // namespace client_server_protocol
