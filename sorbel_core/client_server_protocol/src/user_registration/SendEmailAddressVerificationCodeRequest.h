#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Asks, before login, for a verification code to be mailed to the address. Arguments:
// [Int32 request id, String user name to register, String e-mail address].
class SendEmailAddressVerificationCodeRequest : public Request
{
public:
    SendEmailAddressVerificationCodeRequest();
    SendEmailAddressVerificationCodeRequest(
        qint32 requestId, const QString &userName, const QString &emailAddress);
    SendEmailAddressVerificationCodeRequest(const SendEmailAddressVerificationCodeRequest &other) = default;

    static SendEmailAddressVerificationCodeRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }
    const QString &emailAddress() const { return m_emailAddress; }

private:
    QString m_userName;
    QString m_emailAddress;
};

} // namespace client_server_protocol
