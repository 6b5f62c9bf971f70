#pragma once

#include "server_control_protocol/Response.h"

#include <QString>
#include <QtGlobal>

namespace sorbel_server_control_protocol {

// Where the server runs: its process, working directory and listen address. Arguments:
// [Int32 requestId, Int64 processId, String workingDirectory, String host, UInt16 port].
class ServerInitialInfoResponse : public Response
{
public:
    ServerInitialInfoResponse();
    ServerInitialInfoResponse(qint32 requestId, qint64 processId, const QString &workingDirectory,
        const QString &host, quint16 port);
    ServerInitialInfoResponse(const ServerInitialInfoResponse &other) = default;

    static ServerInitialInfoResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 processId() const { return m_processId; }
    const QString &workingDirectory() const { return m_workingDirectory; }
    const QString &host() const { return m_host; }
    quint16 port() const { return m_port; }

private:
    qint64 m_processId = 0;
    QString m_workingDirectory;
    QString m_host;
    quint16 m_port = 0;
};

} // namespace sorbel_server_control_protocol
