/*
 * Converts a picture upload between its typed fields and the positional argument list that travels
 * between client and server. fromArgs reads by index what toArgs appends, so the indexes 0 to 3
 * and the order of the appends must change together. Arguments that can't be read are logged and
 * give a default-constructed request instead of a partly filled one.
 */
#include "user_picture/SetUserPictureRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// Takes no request id; fromArgs returns this form when decoding fails.
SetUserPictureRequest::SetUserPictureRequest()
    : Request(NetworkMessageType::SetUserPictureRequest)
{ }

SetUserPictureRequest::SetUserPictureRequest(qint32 requestId, qint64 userId,
    const QByteArray &userPictureData, const UserPictureProperties &userPictureProperties)
    : Request(NetworkMessageType::SetUserPictureRequest, requestId)
    , m_userId(userId)
    , m_userPictureData(userPictureData)
    , m_userPictureProperties(userPictureProperties)
{ }

SetUserPictureRequest SetUserPictureRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    QByteArray userPictureData;
    QByteArray propertiesBytes;
    // The first getter that returns false ends the chain, and values read before it are dropped
    // with the locals.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId) || !args.getByteArray(2, &userPictureData)
        || !args.getByteArray(3, &propertiesBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserPictureRequest();
    }
    // Only the presence of the properties' bytes was checked above; what they contain can't cause
    // a rejection here.
    return SetUserPictureRequest(
        requestId, userId, userPictureData, UserPictureProperties::fromByteArray(propertiesBytes));
}

ArgList SetUserPictureRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendByteArray(m_userPictureData);
    args.appendByteArray(m_userPictureProperties.toByteArray());
    return args;
}

QString SetUserPictureRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetUserPictureRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // An image of 20000 bytes is printed as 20000, which keeps log lines short.
    builder.add(QStringLiteral("m_userPictureData.size()"), QString::number(m_userPictureData.size()));
    builder.add(QStringLiteral("m_userPictureProperties.toString()"), m_userPictureProperties.toString());
    return builder.toString();
}

} // namespace client_server_protocol
