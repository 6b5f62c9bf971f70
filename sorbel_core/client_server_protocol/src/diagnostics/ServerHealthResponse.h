#pragma once

#include "SorbelServerHealth.h"
#include "core/Response.h"

#include <QString>

namespace client_server_protocol {

// Answers a ServerHealthRequest, in the short response form (no error element): [Int32
// request id, ByteArray health sample, String server version, Int16 lowest and Int16
// highest protocol version, then, read only together, Int64 uptime (ms), Int32 frame
// connections, Int32 user sessions (0 when absent)]. A health sample that is null or does
// not read makes the message null.
class ServerHealthResponse : public Response
{
public:
    ServerHealthResponse();
    ServerHealthResponse(qint32 requestId, const SorbelServerHealth &sorbelServerHealth,
        const QString &sorbelServerVersion, qint16 sorbelServerMinProtocolVersion,
        qint16 sorbelServerMaxProtocolVersion, qint64 sorbelServerUptimeInMillis,
        qint32 numberOfTcpConnections, qint32 numberOfUserSessions);
    ServerHealthResponse(const ServerHealthResponse &other) = default;

    static ServerHealthResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const SorbelServerHealth &sorbelServerHealth() const { return m_sorbelServerHealth; }
    const QString &sorbelServerVersion() const { return m_sorbelServerVersion; }
    qint16 sorbelServerMinProtocolVersion() const { return m_sorbelServerMinProtocolVersion; }
    qint16 sorbelServerMaxProtocolVersion() const { return m_sorbelServerMaxProtocolVersion; }
    qint64 sorbelServerUptimeInMillis() const { return m_sorbelServerUptimeInMillis; }
    qint32 numberOfTcpConnections() const { return m_numberOfTcpConnections; }
    qint32 numberOfUserSessions() const { return m_numberOfUserSessions; }

private:
    SorbelServerHealth m_sorbelServerHealth;
    QString m_sorbelServerVersion;
    qint16 m_sorbelServerMinProtocolVersion = 0;
    qint16 m_sorbelServerMaxProtocolVersion = 0;
    qint64 m_sorbelServerUptimeInMillis = 0;
    qint32 m_numberOfTcpConnections = 0;
    qint32 m_numberOfUserSessions = 0;
};

} // namespace client_server_protocol
