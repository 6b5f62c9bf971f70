/*
 * Converts the handshake request to an argument list and back, prints it for logs, and answers
 * whether the client listed a message type. fromArgs ends in the constructor that normalizes the
 * type list, and the binary search depends on the order made there. toArgs appends in the same
 * order as fromArgs reads, so both must change together.
 */
#include "handshake_login_logout/HandshakeRequest.h"

#include "impl/TypeCodeList.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

#include <algorithm>

namespace client_server_protocol {

using client_server_protocol_impl::TypeCodeList;

HandshakeRequest::HandshakeRequest()
    : Request(NetworkMessageType::HandshakeRequest)
{ }

HandshakeRequest::HandshakeRequest(qint32 requestId, qint32 clientProtocolVersion,
    const HostPort &sorbelServerHostPort, const QList<qint16> &networkMessageTypesSupportedByClient)
    : Request(NetworkMessageType::HandshakeRequest, requestId)
    , m_clientProtocolVersion(clientProtocolVersion)
    , m_sorbelServerHostPort(sorbelServerHostPort)
    , m_networkMessageTypesSupportedByClient(TypeCodeList::normalized(networkMessageTypesSupportedByClient))
{ }

HandshakeRequest HandshakeRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint32 clientProtocolVersion = reader.readInt32();
    QString host;
    quint16 port = 0;
    QList<qint16> types;
    // A list of two elements skips this block and gives an empty host, port 0 and no types. Once a
    // host is present, the port must follow it.
    if (reader.hasNext()) {
        host = reader.readString();
        port = reader.readUInt16();
        // An absent type list leaves types empty and is no error, while an unreadable one gives up
        // the whole request.
        if (reader.hasNext() && !TypeCodeList::read(&reader, &types)) {
            return HandshakeRequest();
        }
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return HandshakeRequest();
    }
    return HandshakeRequest(requestId, clientProtocolVersion, HostPort(host, port), types);
}

ArgList HandshakeRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_clientProtocolVersion);
    // Host and port are written even when empty, because the reader looks for the type list only
    // behind them.
    args.appendString(m_sorbelServerHostPort.host());
    args.appendUInt16(m_sorbelServerHostPort.port());
    args.appendInt16List(m_networkMessageTypesSupportedByClient);
    return args;
}

QString HandshakeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::HandshakeRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_clientProtocolVersion"), QString::number(m_clientProtocolVersion));
    builder.add(QStringLiteral("m_sorbelServerHostPort.toString()"), m_sorbelServerHostPort.toString());
    builder.add(QStringLiteral("m_networkMessageTypesSupportedByClient"),
        TypeCodeList::toText(m_networkMessageTypesSupportedByClient));
    return builder.toString();
}

bool HandshakeRequest::isNetworkMessageTypeSupportedByClient(NetworkMessageType type) const
{
    // The search needs the ascending order set up by the constructor. With an empty list the
    // answer is false for every type, also when the client sent no list at all.
    return std::binary_search(m_networkMessageTypesSupportedByClient.cbegin(),
        m_networkMessageTypesSupportedByClient.cend(), type.value());
}

} // namespace client_server_protocol
