#pragma once

#include "UserProperties.h"
#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Creates a user account. Arguments: [Int32 request id, String user name, String password
// (plain text), ByteArray profile (UserProperties form)]. The profile is read without a
// check: when it is missing or of another kind the account gets the default profile. Only
// the password's length is ever printed, also in the "Wrong args:" line.
class CreateUserRequest : public Request
{
public:
    CreateUserRequest();
    CreateUserRequest(qint32 requestId, const QString &userName, const QString &password,
        const UserProperties &userProperties);
    CreateUserRequest(const CreateUserRequest &other) = default;

    static CreateUserRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }
    const UserProperties &userProperties() const { return m_userProperties; }

private:
    QString m_userName;
    QString m_password;
    UserProperties m_userProperties;
};

} // namespace client_server_protocol
