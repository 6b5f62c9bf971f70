#pragma once

#include "RequestHandler.h"
#include "push_notifications/SetPushNotificationEncryptionKeyRequest.h"

namespace network_message_processor_impl {

// Stores the key with which the requester's session wants its push payloads encrypted (announced only when
// it changes).
class SetPushNotificationEncryptionKeyRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetPushNotificationEncryptionKeyRequest;

    explicit SetPushNotificationEncryptionKeyRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
