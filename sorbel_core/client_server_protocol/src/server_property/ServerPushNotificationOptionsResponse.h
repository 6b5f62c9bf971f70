#pragma once

#include "ServerPushNotificationOptions.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a ServerPushNotificationOptionsRequest with the stored push options (the Android
// private key left empty by the server). Arguments: [Int32 request id, ByteArray error,
// ByteArray options]; options bytes that the record cannot read give the null record, and the
// line of a list that does not fit shows the options element by its length only.
class ServerPushNotificationOptionsResponse : public Response
{
public:
    ServerPushNotificationOptionsResponse();
    ServerPushNotificationOptionsResponse(qint32 requestId, const ResponseError &error,
        const ServerPushNotificationOptions &serverPushNotificationOptions);
    ServerPushNotificationOptionsResponse(const ServerPushNotificationOptionsResponse &other) = default;

    static ServerPushNotificationOptionsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const ServerPushNotificationOptions &serverPushNotificationOptions() const
    {
        return m_serverPushNotificationOptions;
    }

private:
    ServerPushNotificationOptions m_serverPushNotificationOptions;
};

} // namespace client_server_protocol
