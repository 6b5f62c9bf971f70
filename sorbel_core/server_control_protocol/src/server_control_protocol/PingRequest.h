#pragma once

#include "server_control_protocol/Request.h"

#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The server's keep-alive to the control server. Arguments: [Int32 requestId,
// Int64 clientTimestampUtcMillis, Int64 processId].
class PingRequest : public Request
{
public:
    PingRequest();
    PingRequest(qint32 requestId, qint64 clientTimestampUtcMillis, qint64 processId);
    PingRequest(const PingRequest &other) = default;

    static PingRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    // The process id is left out.
    QString toString() const override;

    qint64 clientTimestampUtcMillis() const { return m_clientTimestampUtcMillis; }
    qint64 processId() const { return m_processId; }

private:
    qint64 m_clientTimestampUtcMillis = 0;
    qint64 m_processId = 0;
};

} // namespace sorbel_server_control_protocol
