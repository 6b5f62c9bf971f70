#pragma once

#include "ClientType.h"
#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Opens a new user session. Arguments: [Int32 request id, String user name, String
// password, Int8 client type and String device token (optional together; Unknown and
// empty when absent), Bool signed by the production certificate (optional; true when
// absent)]. The password never appears in a log line.
class LoginRequest : public Request
{
public:
    LoginRequest();
    LoginRequest(qint32 requestId, const QString &userName, const QString &password, ClientType clientType,
        const QString &clientDeviceToken, bool isClientSignedByProductionCertificate);
    LoginRequest(const LoginRequest &other) = default;

    static LoginRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }
    ClientType clientType() const { return m_clientType; }
    const QString &clientDeviceToken() const { return m_clientDeviceToken; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }

private:
    QString m_userName;
    QString m_password;
    ClientType m_clientType = ClientType::Unknown;
    QString m_clientDeviceToken;
    bool m_isClientSignedByProductionCertificate = false;
};

} // namespace client_server_protocol
