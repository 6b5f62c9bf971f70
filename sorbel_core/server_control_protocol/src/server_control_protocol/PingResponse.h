#pragma once

#include "server_control_protocol/Response.h"

#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The control server's answer to a ping. Arguments: [Int32 requestId,
// Int64 clientTimestampUtcMillis].
class PingResponse : public Response
{
public:
    PingResponse();
    PingResponse(qint32 requestId, qint64 clientTimestampUtcMillis);
    PingResponse(const PingResponse &other) = default;

    static PingResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 clientTimestampUtcMillis() const { return m_clientTimestampUtcMillis; }

private:
    qint64 m_clientTimestampUtcMillis = 0;
};

} // namespace sorbel_server_control_protocol
