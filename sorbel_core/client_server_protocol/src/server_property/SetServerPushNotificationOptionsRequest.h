#pragma once

#include "ServerPushNotificationOptions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Replaces the server push options; an empty Android private key keeps the stored one.
// Arguments: [Int32 request id, ByteArray options]; options bytes that the record cannot read
// give the null record, and the line of a list that does not fit shows the options element by
// its length only. Its print form has no null item.
class SetServerPushNotificationOptionsRequest : public Request
{
public:
    SetServerPushNotificationOptionsRequest();
    SetServerPushNotificationOptionsRequest(
        qint32 requestId, const ServerPushNotificationOptions &serverPushNotificationOptions);
    SetServerPushNotificationOptionsRequest(const SetServerPushNotificationOptionsRequest &other) = default;
    // With a fresh request id.
    explicit SetServerPushNotificationOptionsRequest(
        const ServerPushNotificationOptions &serverPushNotificationOptions);

    static SetServerPushNotificationOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const ServerPushNotificationOptions &serverPushNotificationOptions() const
    {
        return m_serverPushNotificationOptions;
    }

private:
    ServerPushNotificationOptions m_serverPushNotificationOptions;
};

// Answers a SetServerPushNotificationOptionsRequest. Arguments: [Int32 request id, ByteArray error].
class SetServerPushNotificationOptionsResponse
    : public ResponseWithoutFields<SetServerPushNotificationOptionsResponse,
          NetworkMessageType::SetServerPushNotificationOptionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
