#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the server's health sample. Arguments: [Int32 request id].
class ServerHealthRequest : public Request
{
public:
    ServerHealthRequest();
    explicit ServerHealthRequest(qint32 requestId);
    ServerHealthRequest(const ServerHealthRequest &other) = default;

    static ServerHealthRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
