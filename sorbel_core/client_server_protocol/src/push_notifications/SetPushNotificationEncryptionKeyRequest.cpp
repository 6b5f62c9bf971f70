/*
 * Moves a push encryption key between a typed request and its argument list, as raw bytes in both
 * directions. toArgs() and fromArgs() mirror each other by position, so a change to one needs the
 * same change in the other. The text form is separate from this path and cannot be read back into
 * a request.
 */
#include "push_notifications/SetPushNotificationEncryptionKeyRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetPushNotificationEncryptionKeyRequest::SetPushNotificationEncryptionKeyRequest()
    : Request(NetworkMessageType::SetPushNotificationEncryptionKeyRequest)
{ }

SetPushNotificationEncryptionKeyRequest::SetPushNotificationEncryptionKeyRequest(
    qint32 requestId, const QByteArray &encryptionKey)
    : Request(NetworkMessageType::SetPushNotificationEncryptionKeyRequest, requestId)
    , m_encryptionKey(encryptionKey)
{ }

// Meant for the side that starts the exchange. fromArgs() uses the two-argument form instead,
// because the id it has read must be kept for the answer to carry it.
SetPushNotificationEncryptionKeyRequest::SetPushNotificationEncryptionKeyRequest(
    const QByteArray &encryptionKey)
    : SetPushNotificationEncryptionKeyRequest(nextRequestId(), encryptionKey)
{ }

SetPushNotificationEncryptionKeyRequest SetPushNotificationEncryptionKeyRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray encryptionKey = reader.readByteArray();
    // Failures are reported through the reader, not through the values it returns, so neither
    // local means anything until this check has passed.
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SetPushNotificationEncryptionKeyRequest();
    }
    return SetPushNotificationEncryptionKeyRequest(requestId, encryptionKey);
}

ArgList SetPushNotificationEncryptionKeyRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_encryptionKey);
    return args;
}

QString SetPushNotificationEncryptionKeyRequest::toString() const
{
    // The name is a literal and is not derived from the class, so renaming the class leaves the
    // printed name unchanged until this text is edited too.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetPushNotificationEncryptionKeyRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // A key: only its length is shown.
    builder.add(QStringLiteral("m_encryptionKey.size()"), QString::number(m_encryptionKey.size()));
    return builder.toString();
}

} // namespace client_server_protocol
