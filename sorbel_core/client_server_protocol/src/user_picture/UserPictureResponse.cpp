/*
 * Converts the answer to a picture request to and from four positional arguments, with the picture
 * nested as serialized bytes. The status crosses the wire as a number, and castToStatus maps it
 * back to the enumeration. An unreadable element or picture discards the whole message, while an
 * unknown status number is only logged and replaced.
 */
#include "user_picture/UserPictureResponse.h"

#include "impl/UserPictureSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserPictureResponse::UserPictureResponse()
    : Response(NetworkMessageType::UserPictureResponse)
{ }

UserPictureResponse::UserPictureResponse(
    qint32 requestId, Status status, qint64 userId, const UserPicture &userPicture)
    : Response(NetworkMessageType::UserPictureResponse, requestId, ResponseError())
    , m_status(status)
    , m_userId(userId)
    , m_userPicture(userPicture)
{ }

UserPictureResponse::Status UserPictureResponse::castToStatus(int statusValue)
{
    // A bare cast would accept a number such as 7, because an enum with a fixed underlying type
    // can hold it. A new status therefore needs a case here, or receivers will turn it into the
    // fallback.
    switch (statusValue) {
    case int(Status::StatusNotFound):
    case int(Status::StatusNotModified):
    case int(Status::CreatedOrUpdated):
        return static_cast<Status>(statusValue);
    default:
        qCritical() << "Unexpected statusValue:" << statusValue;
        return Status::StatusNotModified;
    }
}

QString UserPictureResponse::displayName(Status status)
{
    // There is no default label, so compilers can warn when an enumerator is left out; values
    // outside the enumeration fall through to the lines below.
    switch (status) {
    case Status::StatusNotFound:
        return QStringLiteral("StatusNotFound");
    case Status::StatusNotModified:
        return QStringLiteral("StatusNotModified");
    case Status::CreatedOrUpdated:
        return QStringLiteral("CreatedOrUpdated");
    }
    qCritical() << "Unexpected status:" << int(status);
    return QString::number(int(status));
}

UserPictureResponse UserPictureResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint8 statusValue = 0;
    qint64 userId = 0;
    QByteArray pictureBytes;
    UserPicture userPicture;
    // The picture's bytes must decode whatever the status is, so a response without a picture
    // still needs a fourth element that the serializer accepts.
    if (!args.getInt32(0, &requestId) || !args.getInt8(1, &statusValue) || !args.getInt64(2, &userId)
        || !args.getByteArray(3, &pictureBytes)
        || !client_server_protocol_impl::UserPictureSerializer::fromByteArray(pictureBytes, &userPicture)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserPictureResponse();
    }
    // A status of 7 arrives here as StatusNotModified, with the request id, user id and picture
    // kept as received.
    return UserPictureResponse(requestId, castToStatus(statusValue), userId, userPicture);
}

ArgList UserPictureResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Written as one byte to match getInt8 in fromArgs.
    args.appendInt8(qint8(m_status));
    args.appendInt64(m_userId);
    args.appendByteArray(client_server_protocol_impl::UserPictureSerializer::toByteArray(m_userPicture));
    return args;
}

QString UserPictureResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserPictureResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("displayName(m_status)"), displayName(m_status));
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(QStringLiteral("m_userPicture.toString()"), m_userPicture.toString());
    return builder.toString();
}

} // namespace client_server_protocol
