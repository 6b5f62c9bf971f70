#pragma once

#include "ServerPushNotificationOptions.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells administrators the server push options changed (the Android private key left empty by
// the server). Arguments: [ByteArray options]; options bytes that the record cannot read give
// the null record, and the line of a list that does not fit shows the options element by its
// length only.
class ServerPushNotificationOptionsChangedEvent : public NetworkMessage
{
public:
    ServerPushNotificationOptionsChangedEvent();
    explicit ServerPushNotificationOptionsChangedEvent(
        const ServerPushNotificationOptions &serverPushNotificationOptions);
    ServerPushNotificationOptionsChangedEvent(const ServerPushNotificationOptionsChangedEvent &other)
        = default;

    static ServerPushNotificationOptionsChangedEvent fromArgs(const ArgList &args);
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
