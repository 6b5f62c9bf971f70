#pragma once

#include "UserSessionInfo.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells clients that a user session was created. Arguments: [ByteArray session
// description (UserSessionInfo form; empty for the null description)]. Bytes that do not read
// make the message null.
class UserSessionCreatedEvent : public NetworkMessage
{
public:
    UserSessionCreatedEvent();
    explicit UserSessionCreatedEvent(const UserSessionInfo &userSessionInfo);
    UserSessionCreatedEvent(const UserSessionCreatedEvent &other) = default;

    static UserSessionCreatedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserSessionInfo &userSessionInfo() const { return m_userSessionInfo; }

private:
    UserSessionInfo m_userSessionInfo;
};

} // namespace client_server_protocol
