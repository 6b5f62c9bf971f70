#pragma once

#include "core/Request.h"

#include <QByteArray>

namespace client_server_protocol {

// Attaches the connection to an existing user session. Arguments: [Int32 request id,
// ByteArray user session id]. The session id never appears in a log line.
class InitConnectionRequest : public Request
{
public:
    InitConnectionRequest();
    InitConnectionRequest(qint32 requestId, const QByteArray &userSessionId);
    InitConnectionRequest(const InitConnectionRequest &other) = default;

    static InitConnectionRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &userSessionId() const { return m_userSessionId; }

private:
    QByteArray m_userSessionId;
};

} // namespace client_server_protocol
