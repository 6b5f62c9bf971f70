#pragma once

#include "core/Response.h"
#include "user_registration/UserSelfRegistrationError.h"

namespace client_server_protocol {

// Answers a UserSelfRegistrationRequest, in the short response form (no error element):
// [Int32 request id, Int8 UserSelfRegistrationError]. A number outside the enumeration is
// logged and read as UnspecifiedError.
class UserSelfRegistrationResponse : public Response
{
public:
    UserSelfRegistrationResponse();
    UserSelfRegistrationResponse(qint32 requestId, UserSelfRegistrationError userSelfRegistrationError);
    UserSelfRegistrationResponse(const UserSelfRegistrationResponse &other) = default;

    static UserSelfRegistrationResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    UserSelfRegistrationError userSelfRegistrationError() const { return m_userSelfRegistrationError; }

private:
    UserSelfRegistrationError m_userSelfRegistrationError = UserSelfRegistrationError::NoError;
};

} // namespace client_server_protocol
