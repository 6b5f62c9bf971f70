/*
 * Sends push preferences as a single byte array inside the argument list. The list layer here
 * knows just the request id and that array; the layout within it belongs to
 * UserPushNotificationOptions, which packs it for toArgs() and unpacks it for fromArgs(). A change
 * to the preferences therefore leaves the element list of this request as it is.
 */
#include "push_notifications/SetUserPushNotificationOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetUserPushNotificationOptionsRequest::SetUserPushNotificationOptionsRequest()
    : Request(NetworkMessageType::SetUserPushNotificationOptionsRequest)
{ }

SetUserPushNotificationOptionsRequest::SetUserPushNotificationOptionsRequest(
    qint32 requestId, const UserPushNotificationOptions &userPushNotificationOptions)
    : Request(NetworkMessageType::SetUserPushNotificationOptionsRequest, requestId)
    , m_userPushNotificationOptions(userPushNotificationOptions)
{ }

SetUserPushNotificationOptionsRequest::SetUserPushNotificationOptionsRequest(
    const UserPushNotificationOptions &userPushNotificationOptions)
    : SetUserPushNotificationOptionsRequest(nextRequestId(), userPushNotificationOptions)
{ }

// Bad input is handled at two levels. A missing or wrongly typed element refuses the whole list
// and loses the request id, while the content of the options bytes is left to fromByteArray() and
// keeps the id.
SetUserPushNotificationOptionsRequest SetUserPushNotificationOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray userPushNotificationOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserPushNotificationOptionsRequest();
    }
    // Decoding waits until the list has been accepted, so bytes from a failed read are not
    // decoded.
    return SetUserPushNotificationOptionsRequest(
        requestId, UserPushNotificationOptions::fromByteArray(userPushNotificationOptionsBytes));
}

ArgList SetUserPushNotificationOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The bytes are produced anew on each call, and fromByteArray() on the receiving side has to
    // understand them.
    args.appendByteArray(m_userPushNotificationOptions.toByteArray());
    return args;
}

QString SetUserPushNotificationOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetUserPushNotificationOptionsRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(
        QStringLiteral("m_userPushNotificationOptions.toString()"), m_userPushNotificationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
