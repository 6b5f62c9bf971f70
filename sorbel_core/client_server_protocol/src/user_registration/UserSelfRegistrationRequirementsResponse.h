#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a UserSelfRegistrationRequirementsRequest with the server's self-registration
// options, in the short response form (no error element): [Int32 request id, Bool
// self-registration open, Bool verified e-mail address required].
class UserSelfRegistrationRequirementsResponse : public Response
{
public:
    UserSelfRegistrationRequirementsResponse();
    UserSelfRegistrationRequirementsResponse(
        qint32 requestId, bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired);
    UserSelfRegistrationRequirementsResponse(const UserSelfRegistrationRequirementsResponse &other) = default;

    static UserSelfRegistrationRequirementsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    bool isUserSelfRegistrationEnabled() const { return m_isUserSelfRegistrationEnabled; }
    bool isEmailVerificationRequired() const { return m_isEmailVerificationRequired; }

private:
    bool m_isUserSelfRegistrationEnabled = false;
    bool m_isEmailVerificationRequired = false;
};

} // namespace client_server_protocol
