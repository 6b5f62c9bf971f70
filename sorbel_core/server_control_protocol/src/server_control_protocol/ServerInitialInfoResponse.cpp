/*
 * Packs the request id and the server's process id, working directory, host and port into a
 * five-element argument list and unpacks them again. toArgs and fromArgs are mirror images:
 * position and element type of each field must stay equal in both, or a peer's list is refused or
 * its fields are swapped.
 */
#include "server_control_protocol/ServerInitialInfoResponse.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

ServerInitialInfoResponse::ServerInitialInfoResponse()
    : Response(NetworkMessageType::ServerInitialInfoResponse)
{ }

ServerInitialInfoResponse::ServerInitialInfoResponse(
    qint32 requestId, qint64 processId, const QString &workingDirectory, const QString &host, quint16 port)
    : Response(NetworkMessageType::ServerInitialInfoResponse, requestId)
    , m_processId(processId)
    , m_workingDirectory(workingDirectory)
    , m_host(host)
    , m_port(port)
{ }

ServerInitialInfoResponse ServerInitialInfoResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 processId = 0;
    QString workingDirectory;
    QString host;
    quint16 port = 0;
    // All or nothing: one element that cannot be read gives the null response, whose fields stay
    // at their defaults, instead of a partly filled one.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &processId)
        || !args.getString(2, &workingDirectory) || !args.getString(3, &host) || !args.getUInt16(4, &port)) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerInitialInfoResponse();
    }
    return ServerInitialInfoResponse(requestId, processId, workingDirectory, host, port);
}

ArgList ServerInitialInfoResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_processId);
    args.appendString(m_workingDirectory);
    args.appendString(m_host);
    // Written as an unsigned 16-bit element because fromArgs reads index 4 with getUInt16; the
    // type covers every port from 0 to 65535.
    args.appendUInt16(m_port);
    return args;
}

QString ServerInitialInfoResponse::toString() const
{
    ToStringBuilder builder(type().name(), QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_processId"), QString::number(m_processId));
    builder.add(QStringLiteral("m_workingDirectory"), m_workingDirectory);
    builder.add(QStringLiteral("m_host"), m_host);
    builder.add(QStringLiteral("m_port"), QString::number(m_port));
    return builder.toString();
}

} // namespace sorbel_server_control_protocol
