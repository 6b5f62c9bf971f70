#pragma once

#include "core/Response.h"
#include "prime/HostPort.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol {

// Answers a HandshakeRequest. Arguments: [Int32 request id, ByteArray error, Int16 lowest
// and Int16 highest protocol version of the server, String host and UInt16 port of a
// redirect address (the null address when not valid), ByteArray server id (optional),
// Int16List message types the server knows (optional; sorted and without duplicates once
// read)].
class HandshakeResponse : public Response
{
public:
    HandshakeResponse();
    // The failure reply: versions 0, no redirect, no server id, no types.
    HandshakeResponse(qint32 requestId, const ResponseError &error);
    HandshakeResponse(qint32 requestId, const ResponseError &error,
        qint16 minProtocolVersionSupportedByServer, qint16 maxProtocolVersionSupportedByServer,
        const HostPort &redirectHostPort, const QByteArray &serverId,
        const QList<qint16> &networkMessageTypesSupportedByServer);
    HandshakeResponse(const HandshakeResponse &other) = default;

    static HandshakeResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint16 minProtocolVersionSupportedByServer() const { return m_minProtocolVersionSupportedByServer; }
    qint16 maxProtocolVersionSupportedByServer() const { return m_maxProtocolVersionSupportedByServer; }
    const HostPort &redirectHostPort() const { return m_redirectHostPort; }
    const QByteArray &serverId() const { return m_serverId; }
    const QList<qint16> &networkMessageTypesSupportedByServer() const
    {
        return m_networkMessageTypesSupportedByServer;
    }

private:
    qint16 m_minProtocolVersionSupportedByServer = 0;
    qint16 m_maxProtocolVersionSupportedByServer = 0;
    HostPort m_redirectHostPort;
    QByteArray m_serverId;
    QList<qint16> m_networkMessageTypesSupportedByServer;
};

} // namespace client_server_protocol
