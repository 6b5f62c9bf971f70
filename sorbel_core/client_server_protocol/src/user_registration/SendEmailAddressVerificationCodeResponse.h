#pragma once

#include "core/Response.h"
#include "user_registration/SendEmailAddressVerificationCodeError.h"

#include <QString>

namespace client_server_protocol {

// Answers a SendEmailAddressVerificationCodeRequest once the mail was sent or failed, in the
// short response form (no error element): [Int32 request id, Int8
// SendEmailAddressVerificationCodeError, String readable detail of a failure]. A number
// outside the enumeration is logged and read as UnspecifiedError.
class SendEmailAddressVerificationCodeResponse : public Response
{
public:
    SendEmailAddressVerificationCodeResponse();
    SendEmailAddressVerificationCodeResponse(qint32 requestId,
        SendEmailAddressVerificationCodeError sendEmailAddressVerificationCodeError,
        const QString &errorString);
    SendEmailAddressVerificationCodeResponse(const SendEmailAddressVerificationCodeResponse &other) = default;

    static SendEmailAddressVerificationCodeResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    SendEmailAddressVerificationCodeError sendEmailAddressVerificationCodeError() const
    {
        return m_sendEmailAddressVerificationCodeError;
    }
    const QString &errorString() const { return m_errorString; }

private:
    SendEmailAddressVerificationCodeError m_sendEmailAddressVerificationCodeError
        = SendEmailAddressVerificationCodeError::NoError;
    QString m_errorString;
};

} // namespace client_server_protocol
