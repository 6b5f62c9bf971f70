#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Registers a new account before login. Arguments: [Int32 request id, String user name,
// String password (plain text), String e-mail address, String verification code (empty
// when none is required)]. The password and the code are printed by their length only,
// also in the "Wrong args:" line.
class UserSelfRegistrationRequest : public Request
{
public:
    UserSelfRegistrationRequest();
    UserSelfRegistrationRequest(qint32 requestId, const QString &userName, const QString &password,
        const QString &emailAddress, const QString &verificationCode);
    UserSelfRegistrationRequest(const UserSelfRegistrationRequest &other) = default;

    static UserSelfRegistrationRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }
    const QString &emailAddress() const { return m_emailAddress; }
    const QString &verificationCode() const { return m_verificationCode; }

private:
    QString m_userName;
    QString m_password;
    QString m_emailAddress;
    QString m_verificationCode;
};

} // namespace client_server_protocol
