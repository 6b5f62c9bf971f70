#pragma once

#include "UserSelfRegistrationOptions.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a UserSelfRegistrationOptionsRequest with the stored self-registration options.
// Arguments: [Int32 request id, ByteArray error, ByteArray options]; options bytes that the
// record cannot read give the null record.
class UserSelfRegistrationOptionsResponse : public Response
{
public:
    UserSelfRegistrationOptionsResponse();
    UserSelfRegistrationOptionsResponse(qint32 requestId, const ResponseError &error,
        const UserSelfRegistrationOptions &userSelfRegistrationOptions);
    UserSelfRegistrationOptionsResponse(const UserSelfRegistrationOptionsResponse &other) = default;

    static UserSelfRegistrationOptionsResponse fromArgs(const ArgList &args);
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
