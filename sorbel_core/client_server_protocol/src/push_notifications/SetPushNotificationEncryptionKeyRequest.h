#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// Sets the key with which the server encrypts this session's push payloads. Arguments: [Int32
// request id, ByteArray key]; the key is printed, and shown in the line of a list that does not
// fit, by its length only.
class SetPushNotificationEncryptionKeyRequest : public Request
{
public:
    SetPushNotificationEncryptionKeyRequest();
    SetPushNotificationEncryptionKeyRequest(qint32 requestId, const QByteArray &encryptionKey);
    SetPushNotificationEncryptionKeyRequest(const SetPushNotificationEncryptionKeyRequest &other) = default;
    // With a fresh request id.
    explicit SetPushNotificationEncryptionKeyRequest(const QByteArray &encryptionKey);

    static SetPushNotificationEncryptionKeyRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &encryptionKey() const { return m_encryptionKey; }

private:
    QByteArray m_encryptionKey;
};

// Answers a SetPushNotificationEncryptionKeyRequest. Arguments: [Int32 request id, ByteArray error].
class SetPushNotificationEncryptionKeyResponse
    : public ResponseWithoutFields<SetPushNotificationEncryptionKeyResponse,
          NetworkMessageType::SetPushNotificationEncryptionKeyResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
