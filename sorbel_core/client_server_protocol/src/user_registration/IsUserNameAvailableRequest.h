#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Asks, before login, whether a user name may still be registered. Arguments: [Int32
// request id, String user name].
class IsUserNameAvailableRequest : public Request
{
public:
    IsUserNameAvailableRequest();
    IsUserNameAvailableRequest(qint32 requestId, const QString &userName);
    IsUserNameAvailableRequest(const IsUserNameAvailableRequest &other) = default;

    static IsUserNameAvailableRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }

private:
    QString m_userName;
};

} // namespace client_server_protocol
