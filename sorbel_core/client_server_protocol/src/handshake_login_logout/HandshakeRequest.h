#pragma once

#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "prime/HostPort.h"

#include <QList>

namespace client_server_protocol {

// The first message of a connection. Arguments: [Int32 request id, Int32 client protocol
// version, String host and UInt16 port as the client dialled the server (optional
// together), Int16List message types the client knows (optional, read only after the host
// and port; sorted and without duplicates once read)].
class HandshakeRequest : public Request
{
public:
    HandshakeRequest();
    HandshakeRequest(qint32 requestId, qint32 clientProtocolVersion, const HostPort &sorbelServerHostPort,
        const QList<qint16> &networkMessageTypesSupportedByClient);
    HandshakeRequest(const HandshakeRequest &other) = default;

    static HandshakeRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 clientProtocolVersion() const { return m_clientProtocolVersion; }
    const HostPort &sorbelServerHostPort() const { return m_sorbelServerHostPort; }
    const QList<qint16> &networkMessageTypesSupportedByClient() const
    {
        return m_networkMessageTypesSupportedByClient;
    }
    // Whether the client listed the type (a search in the ascending list).
    bool isNetworkMessageTypeSupportedByClient(NetworkMessageType type) const;

private:
    qint32 m_clientProtocolVersion = 0;
    HostPort m_sorbelServerHostPort;
    QList<qint16> m_networkMessageTypesSupportedByClient;
};

} // namespace client_server_protocol
