#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Ends the client's user session. Arguments: [Int32 request id].
class LogoutRequest : public Request
{
public:
    LogoutRequest();
    explicit LogoutRequest(qint32 requestId);
    LogoutRequest(const LogoutRequest &other) = default;

    static LogoutRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
