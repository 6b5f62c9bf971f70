/*
 * Carries a replacement for the push options to the server as a request id followed by the
 * serialized record. The sender's constructor draws the id, toArgs() writes both, and fromArgs()
 * rebuilds the request around the same id. Unlike the request that sets directory-server options,
 * it has no flag saying whether the secret inside is to be changed; the record is all the receiver
 * gets.
 */
#include "server_property/SetServerPushNotificationOptionsRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetServerPushNotificationOptionsRequest::SetServerPushNotificationOptionsRequest()
    : Request(NetworkMessageType::SetServerPushNotificationOptionsRequest)
{ }

SetServerPushNotificationOptionsRequest::SetServerPushNotificationOptionsRequest(
    qint32 requestId, const ServerPushNotificationOptions &serverPushNotificationOptions)
    : Request(NetworkMessageType::SetServerPushNotificationOptionsRequest, requestId)
    , m_serverPushNotificationOptions(serverPushNotificationOptions)
{ }

// For senders. fromArgs() must not come through here, since it would replace the id that was
// received with a new one and the answer could no longer be matched.
SetServerPushNotificationOptionsRequest::SetServerPushNotificationOptionsRequest(
    const ServerPushNotificationOptions &serverPushNotificationOptions)
    : SetServerPushNotificationOptionsRequest(nextRequestId(), serverPushNotificationOptions)
{ }

SetServerPushNotificationOptionsRequest SetServerPushNotificationOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray serverPushNotificationOptionsBytes = reader.readByteArray();
    // Covers the id and the presence of a byte array, not what the array contains. An empty array
    // passes, as that is how toArgs() writes the null record.
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SetServerPushNotificationOptionsRequest();
    }
    // The request can therefore have a valid id and a null record at once, and a receiver has to
    // look at the record before storing it.
    return SetServerPushNotificationOptionsRequest(
        requestId, ServerPushNotificationOptions::fromByteArray(serverPushNotificationOptionsBytes));
}

ArgList SetServerPushNotificationOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_serverPushNotificationOptions.isNull()
            ? QByteArray()
            : m_serverPushNotificationOptions.toByteArray());
    return args;
}

QString SetServerPushNotificationOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetServerPushNotificationOptionsRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // The record prints itself, so the care taken with the refused list above does not extend to
    // this line; its content depends on the record's toString().
    builder.add(QStringLiteral("m_serverPushNotificationOptions.toString()"),
        m_serverPushNotificationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
