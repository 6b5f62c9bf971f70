#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the sessions of a user. Arguments: [Int32 request id, Int64 user id].
class UserSessionInfosRequest : public Request
{
public:
    UserSessionInfosRequest();
    UserSessionInfosRequest(qint32 requestId, qint64 userId);
    UserSessionInfosRequest(const UserSessionInfosRequest &other) = default;

    static UserSessionInfosRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId = 0;
};

} // namespace client_server_protocol
