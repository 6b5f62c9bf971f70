#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a CheckEmailAddressVerificationCodeRequest, in the short response form (no error
// element): [Int32 request id, Bool code valid].
class CheckEmailAddressVerificationCodeResponse : public Response
{
public:
    CheckEmailAddressVerificationCodeResponse();
    CheckEmailAddressVerificationCodeResponse(qint32 requestId, bool isVerificationCodeValid);
    CheckEmailAddressVerificationCodeResponse(const CheckEmailAddressVerificationCodeResponse &other)
        = default;

    static CheckEmailAddressVerificationCodeResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    bool isVerificationCodeValid() const { return m_isVerificationCodeValid; }

private:
    bool m_isVerificationCodeValid = false;
};

} // namespace client_server_protocol
