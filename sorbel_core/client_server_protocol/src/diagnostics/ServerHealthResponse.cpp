/*
 * Carries a server health sample, version details and load figures to and from an argument list.
 * Decoding has two stages: first the list elements are read by index, then the health bytes are
 * unpacked by their own serializer, and a failure in either stage is logged and gives the null
 * response. Encoding writes the full list every time, while decoding also takes the shorter form.
 */
#include "diagnostics/ServerHealthResponse.h"

#include "impl/SorbelServerHealthSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Lists of older servers stop after the protocol versions.
constexpr qsizetype ServerHealthSizeWithCounts = 8;

} // namespace

ServerHealthResponse::ServerHealthResponse()
    : Response(NetworkMessageType::ServerHealthResponse)
{ }

// Several neighbouring parameters share a type: the lowest and highest protocol version, and the
// two counts. The compiler does not notice if they are swapped, so keep the order used by
// fromArgs.
ServerHealthResponse::ServerHealthResponse(qint32 requestId, const SorbelServerHealth &sorbelServerHealth,
    const QString &sorbelServerVersion, qint16 sorbelServerMinProtocolVersion,
    qint16 sorbelServerMaxProtocolVersion, qint64 sorbelServerUptimeInMillis, qint32 numberOfTcpConnections,
    qint32 numberOfUserSessions)
    : Response(NetworkMessageType::ServerHealthResponse, requestId, ResponseError())
    , m_sorbelServerHealth(sorbelServerHealth)
    , m_sorbelServerVersion(sorbelServerVersion)
    , m_sorbelServerMinProtocolVersion(sorbelServerMinProtocolVersion)
    , m_sorbelServerMaxProtocolVersion(sorbelServerMaxProtocolVersion)
    , m_sorbelServerUptimeInMillis(sorbelServerUptimeInMillis)
    , m_numberOfTcpConnections(numberOfTcpConnections)
    , m_numberOfUserSessions(numberOfUserSessions)
{ }

ServerHealthResponse ServerHealthResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray healthBytes;
    QString sorbelServerVersion;
    qint16 sorbelServerMinProtocolVersion = 0;
    qint16 sorbelServerMaxProtocolVersion = 0;
    qint64 sorbelServerUptimeInMillis = 0;
    qint32 numberOfTcpConnections = 0;
    qint32 numberOfUserSessions = 0;
    // These five elements are required. The chain stops at the first failed read, leaving later
    // locals at their initial values, which are then dropped with the rest.
    bool ok = args.getInt32(0, &requestId) && args.getByteArray(1, &healthBytes)
        && args.getString(2, &sorbelServerVersion) && args.getInt16(3, &sorbelServerMinProtocolVersion)
        && args.getInt16(4, &sorbelServerMaxProtocolVersion);
    // Indices 5 to 7 count only when all three are there. A list of 5, 6 or 7 elements passes with
    // uptime and counts at 0, whereas a list of 8 or more must have the right type in each of the
    // three or the response is null.
    if (ok && args.size() >= ServerHealthSizeWithCounts) {
        ok = args.getInt64(5, &sorbelServerUptimeInMillis) && args.getInt32(6, &numberOfTcpConnections)
            && args.getInt32(7, &numberOfUserSessions);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerHealthResponse();
    }
    SorbelServerHealth sorbelServerHealth;
    // The order matters: the sample is asked for isNull only after it has been read successfully.
    // Bytes that read well but describe a null sample are refused as well.
    if (!client_server_protocol_impl::SorbelServerHealthSerializer::fromByteArray(
            healthBytes, &sorbelServerHealth)
        || sorbelServerHealth.isNull()) {
        qCritical() << "Cannot create ChatServerHealth from QByteArray";
        return ServerHealthResponse();
    }
    return ServerHealthResponse(requestId, sorbelServerHealth, sorbelServerVersion,
        sorbelServerMinProtocolVersion, sorbelServerMaxProtocolVersion, sorbelServerUptimeInMillis,
        numberOfTcpConnections, numberOfUserSessions);
}

ArgList ServerHealthResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The sample travels as a single element with its own inner format, so a change inside it does
    // not shift the indices of the elements that follow.
    args.appendByteArray(
        client_server_protocol_impl::SorbelServerHealthSerializer::toByteArray(m_sorbelServerHealth));
    args.appendString(m_sorbelServerVersion);
    args.appendInt16(m_sorbelServerMinProtocolVersion);
    args.appendInt16(m_sorbelServerMaxProtocolVersion);
    // Written even when 0, so a response decoded from a five-element list goes out again with
    // eight.
    args.appendInt64(m_sorbelServerUptimeInMillis);
    args.appendInt32(m_numberOfTcpConnections);
    args.appendInt32(m_numberOfUserSessions);
    return args;
}

QString ServerHealthResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ServerHealthResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_sorbelServerHealth.toString()"), m_sorbelServerHealth.toString());
    builder.add(QStringLiteral("m_sorbelServerVersion"), m_sorbelServerVersion);
    builder.add(QStringLiteral("m_sorbelServerMinProtocolVersion"),
        QString::number(m_sorbelServerMinProtocolVersion));
    builder.add(QStringLiteral("m_sorbelServerMaxProtocolVersion"),
        QString::number(m_sorbelServerMaxProtocolVersion));
    builder.add(
        QStringLiteral("m_sorbelServerUptimeInMillis"), QString::number(m_sorbelServerUptimeInMillis));
    builder.add(QStringLiteral("m_numberOfTcpConnections"), QString::number(m_numberOfTcpConnections));
    builder.add(QStringLiteral("m_numberOfUserSessions"), QString::number(m_numberOfUserSessions));
    return builder.toString();
}

} // namespace client_server_protocol
