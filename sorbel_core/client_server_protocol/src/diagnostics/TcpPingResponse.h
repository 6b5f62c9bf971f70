#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a TcpPingRequest, in the short response form (no error element): [Int32 request
// id, Int64 the client's clock copied from the request, Int64 the server's clock when
// answering (optional; 0 when absent)], both UTC ms.
class TcpPingResponse : public Response
{
public:
    TcpPingResponse();
    // The refusal: both times 0 (the error does not travel).
    TcpPingResponse(qint32 requestId, const ResponseError &error);
    TcpPingResponse(qint32 requestId, qint64 clientTimestampUtcInMillis, qint64 serverTimestampUtcInMillis);
    TcpPingResponse(const TcpPingResponse &other) = default;

    static TcpPingResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 clientTimestampUtcInMillis() const { return m_clientTimestampUtcInMillis; }
    qint64 serverTimestampUtcInMillis() const { return m_serverTimestampUtcInMillis; }

private:
    qint64 m_clientTimestampUtcInMillis = 0;
    qint64 m_serverTimestampUtcInMillis = 0;
};

} // namespace client_server_protocol
