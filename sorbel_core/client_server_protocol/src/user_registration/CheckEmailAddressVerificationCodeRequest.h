#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Asks, before login, whether a mailed verification code is right for the name and the
// address. Arguments: [Int32 request id, String user name, String e-mail address, String
// verification code]. The code proves the mailbox: it is printed by its length only, also
// in the "Wrong args:" line.
class CheckEmailAddressVerificationCodeRequest : public Request
{
public:
    CheckEmailAddressVerificationCodeRequest();
    CheckEmailAddressVerificationCodeRequest(qint32 requestId, const QString &userName,
        const QString &emailAddress, const QString &verificationCode);
    CheckEmailAddressVerificationCodeRequest(const CheckEmailAddressVerificationCodeRequest &other) = default;

    static CheckEmailAddressVerificationCodeRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }
    const QString &emailAddress() const { return m_emailAddress; }
    const QString &verificationCode() const { return m_verificationCode; }

private:
    QString m_userName;
    QString m_emailAddress;
    QString m_verificationCode;
};

} // namespace client_server_protocol
