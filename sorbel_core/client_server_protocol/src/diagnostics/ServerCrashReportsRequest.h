#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the newest crash reports. Arguments: [Int32 request id, Int32 most reports].
class ServerCrashReportsRequest : public Request
{
public:
    ServerCrashReportsRequest();
    ServerCrashReportsRequest(qint32 requestId, qint32 limit);
    ServerCrashReportsRequest(const ServerCrashReportsRequest &other) = default;

    static ServerCrashReportsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 limit() const { return m_limit; }

private:
    qint32 m_limit = 0;
};

} // namespace client_server_protocol
