#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Gives a user account a new random temporary password. Arguments: [Int32 request id,
// Int64 user id].
class ForceUserToChangeItsPasswordRequest : public Request
{
public:
    ForceUserToChangeItsPasswordRequest();
    ForceUserToChangeItsPasswordRequest(qint32 requestId, qint64 userId);
    ForceUserToChangeItsPasswordRequest(const ForceUserToChangeItsPasswordRequest &other) = default;

    static ForceUserToChangeItsPasswordRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId = 0;
};

} // namespace client_server_protocol
