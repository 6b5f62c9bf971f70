#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the stored self-registration options. Arguments: [Int32 request id]. Answered by
// UserSelfRegistrationOptionsResponse.
class UserSelfRegistrationOptionsRequest : public Request
{
public:
    UserSelfRegistrationOptionsRequest();
    UserSelfRegistrationOptionsRequest(qint32 requestId);
    UserSelfRegistrationOptionsRequest(const UserSelfRegistrationOptionsRequest &other) = default;
    // With a fresh request id.
    static UserSelfRegistrationOptionsRequest withNextRequestId();

    static UserSelfRegistrationOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
