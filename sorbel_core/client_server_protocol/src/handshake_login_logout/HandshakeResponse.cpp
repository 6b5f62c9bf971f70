/*
 * Converts the server's handshake answer to an argument list and back, and prints it for logs. The
 * first six elements are required; the server id and the type list may be missing from the end.
 * Unlike the short response form, this one carries the error as an element, so a receiver gets it
 * back through ResponseError. The order of elements in toArgs and fromArgs must stay the same.
 */
#include "handshake_login_logout/HandshakeResponse.h"

#include "impl/TypeCodeList.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::TypeCodeList;

HandshakeResponse::HandshakeResponse()
    : Response(NetworkMessageType::HandshakeResponse)
{ }

HandshakeResponse::HandshakeResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::HandshakeResponse, requestId, error)
{ }

// The type list is normalized here, so received and locally built responses hold it in the same
// form. The error may be set together with the other fields.
HandshakeResponse::HandshakeResponse(qint32 requestId, const ResponseError &error,
    qint16 minProtocolVersionSupportedByServer, qint16 maxProtocolVersionSupportedByServer,
    const HostPort &redirectHostPort, const QByteArray &serverId,
    const QList<qint16> &networkMessageTypesSupportedByServer)
    : Response(NetworkMessageType::HandshakeResponse, requestId, error)
    , m_minProtocolVersionSupportedByServer(minProtocolVersionSupportedByServer)
    , m_maxProtocolVersionSupportedByServer(maxProtocolVersionSupportedByServer)
    , m_redirectHostPort(redirectHostPort)
    , m_serverId(serverId)
    , m_networkMessageTypesSupportedByServer(TypeCodeList::normalized(networkMessageTypesSupportedByServer))
{ }

HandshakeResponse HandshakeResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint16 minVersion = reader.readInt16();
    const qint16 maxVersion = reader.readInt16();
    const QString redirectHost = reader.readString();
    const quint16 redirectPort = reader.readUInt16();
    QByteArray serverId;
    QList<qint16> types;
    // Six elements leave both the server id and the types empty; seven give the server id only.
    // The types cannot be sent without a server id before them, as elements are told apart by
    // position.
    if (reader.hasNext()) {
        serverId = reader.readByteArray();
    }
    if (reader.hasNext() && !TypeCodeList::read(&reader, &types)) {
        return HandshakeResponse();
    }
    // One check covers all the reads above, so none of their values may be used before it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return HandshakeResponse();
    }
    HostPort redirectHostPort(redirectHost, redirectPort);
    // An address that is not valid becomes the null address, which gives callers a single form for
    // "no redirect". Only reading does this: the constructor keeps the address it is given.
    if (!redirectHostPort.isValid()) {
        redirectHostPort = HostPort();
    }
    return HandshakeResponse(requestId, ResponseError::fromByteArray(errorBytes), minVersion, maxVersion,
        redirectHostPort, serverId, types);
}

ArgList HandshakeResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendInt16(m_minProtocolVersionSupportedByServer);
    args.appendInt16(m_maxProtocolVersionSupportedByServer);
    args.appendString(m_redirectHostPort.host());
    args.appendUInt16(m_redirectHostPort.port());
    // Written even when empty, since the type list after it would otherwise be read as the server
    // id.
    args.appendByteArray(m_serverId);
    args.appendInt16List(m_networkMessageTypesSupportedByServer);
    return args;
}

QString HandshakeResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::HandshakeResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_minProtocolVersionSupportedByServer"),
        QString::number(m_minProtocolVersionSupportedByServer));
    builder.add(QStringLiteral("m_maxProtocolVersionSupportedByServer"),
        QString::number(m_maxProtocolVersionSupportedByServer));
    builder.add(QStringLiteral("m_redirectHostPort.toString()"), m_redirectHostPort.toString());
    builder.addHex(QStringLiteral("m_serverId"), m_serverId);
    builder.add(QStringLiteral("m_networkMessageTypesSupportedByServer"),
        TypeCodeList::toText(m_networkMessageTypesSupportedByServer));
    return builder.toString();
}

} // namespace client_server_protocol
