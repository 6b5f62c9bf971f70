#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a LogoutRequest. Arguments: [Int32 request id, ByteArray error].
class LogoutResponse : public Response
{
public:
    LogoutResponse();
    LogoutResponse(qint32 requestId, const ResponseError &error);
    LogoutResponse(const LogoutResponse &other) = default;

    static LogoutResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
