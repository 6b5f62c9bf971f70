#pragma once

#include "UserSelfRegistrationOptions.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells clients the self-registration options changed. Arguments: [ByteArray options]; options
// bytes that the record cannot read give the null record.
class UserSelfRegistrationOptionsChangedEvent : public NetworkMessage
{
public:
    UserSelfRegistrationOptionsChangedEvent();
    explicit UserSelfRegistrationOptionsChangedEvent(
        const UserSelfRegistrationOptions &userSelfRegistrationOptions);
    UserSelfRegistrationOptionsChangedEvent(const UserSelfRegistrationOptionsChangedEvent &other) = default;

    static UserSelfRegistrationOptionsChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserSelfRegistrationOptions &userSelfRegistrationOptions() const
    {
        return m_userSelfRegistrationOptions;
    }

private:
    UserSelfRegistrationOptions m_userSelfRegistrationOptions;
};

} // namespace client_server_protocol
