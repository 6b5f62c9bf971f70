#pragma once

#include "UserSelfRegistrationOptions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Replaces the self-registration options. Arguments: [Int32 request id, ByteArray options];
// options bytes that the record cannot read give the null record. Its print form has no null
// item.
class SetUserSelfRegistrationOptionsRequest : public Request
{
public:
    SetUserSelfRegistrationOptionsRequest();
    SetUserSelfRegistrationOptionsRequest(
        qint32 requestId, const UserSelfRegistrationOptions &userSelfRegistrationOptions);
    SetUserSelfRegistrationOptionsRequest(const SetUserSelfRegistrationOptionsRequest &other) = default;
    // With a fresh request id.
    explicit SetUserSelfRegistrationOptionsRequest(
        const UserSelfRegistrationOptions &userSelfRegistrationOptions);

    static SetUserSelfRegistrationOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserSelfRegistrationOptions &userSelfRegistrationOptions() const
    {
        return m_userSelfRegistrationOptions;
    }

private:
    UserSelfRegistrationOptions m_userSelfRegistrationOptions;
};

// Answers a SetUserSelfRegistrationOptionsRequest. Arguments: [Int32 request id, ByteArray error].
class SetUserSelfRegistrationOptionsResponse
    : public ResponseWithoutFields<SetUserSelfRegistrationOptionsResponse,
          NetworkMessageType::SetUserSelfRegistrationOptionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
