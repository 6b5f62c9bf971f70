#pragma once

#include "UserSessionInfo.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells clients that the description of a user session changed. Arguments: [ByteArray session
// description (UserSessionInfo form; empty for the null description)]. Bytes that do not read
// make the message null.
class UserSessionInfoChangedEvent : public NetworkMessage
{
public:
    UserSessionInfoChangedEvent();
    explicit UserSessionInfoChangedEvent(const UserSessionInfo &userSessionInfo);
    UserSessionInfoChangedEvent(const UserSessionInfoChangedEvent &other) = default;

    static UserSessionInfoChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserSessionInfo &userSessionInfo() const { return m_userSessionInfo; }

private:
    UserSessionInfo m_userSessionInfo;
};

} // namespace client_server_protocol
