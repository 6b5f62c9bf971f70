#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// A client's round-trip probe, also before login. Arguments: [Int32 request id, Int64 the
// client's clock (UTC ms), Int16 the round trip of its previous ping in ms (optional; 0 when
// absent)].
class TcpPingRequest : public Request
{
public:
    TcpPingRequest();
    TcpPingRequest(qint32 requestId, qint64 clientTimestampUtcInMillis, qint16 previousRoundTripTimeInMillis);
    TcpPingRequest(const TcpPingRequest &other) = default;

    static TcpPingRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 clientTimestampUtcInMillis() const { return m_clientTimestampUtcInMillis; }
    qint16 previousRoundTripTimeInMillis() const { return m_previousRoundTripTimeInMillis; }

private:
    qint64 m_clientTimestampUtcInMillis = 0;
    qint16 m_previousRoundTripTimeInMillis = 0;
};

} // namespace client_server_protocol
