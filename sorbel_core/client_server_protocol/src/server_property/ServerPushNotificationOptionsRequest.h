#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the stored server push options. Arguments: [Int32 request id]. Answered by
// ServerPushNotificationOptionsResponse.
class ServerPushNotificationOptionsRequest : public Request
{
public:
    ServerPushNotificationOptionsRequest();
    ServerPushNotificationOptionsRequest(qint32 requestId);
    ServerPushNotificationOptionsRequest(const ServerPushNotificationOptionsRequest &other) = default;
    // With a fresh request id.
    static ServerPushNotificationOptionsRequest withNextRequestId();

    static ServerPushNotificationOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
