#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Renames a user account. Arguments: [Int32 request id, Int64 user id, String new user name].
class SetUserNameRequest : public Request
{
public:
    SetUserNameRequest();
    SetUserNameRequest(qint32 requestId, qint64 userId, const QString &userName);
    SetUserNameRequest(const SetUserNameRequest &other) = default;

    static SetUserNameRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }

private:
    qint64 m_userId = 0;
    QString m_userName;
};

} // namespace client_server_protocol
