/*
 * Carries a request id and an upper limit on the number of snapshots, and converts both to and
 * from the argument list. A list that cannot be read is logged and gives the null request, whose
 * limit is 0.
 */
#include "telemetry/TelemetrySnapshotsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

TelemetrySnapshotsRequest::TelemetrySnapshotsRequest()
    : Request(NetworkMessageType::TelemetrySnapshotsRequest)
{ }

TelemetrySnapshotsRequest::TelemetrySnapshotsRequest(qint32 requestId, qint32 maxSnapshotsCount)
    : Request(NetworkMessageType::TelemetrySnapshotsRequest, requestId)
    , m_maxSnapshotsCount(maxSnapshotsCount)
{ }

// The single argument is the limit, not the id: passing 20 asks for at most 20 snapshots under a
// fresh id.
TelemetrySnapshotsRequest::TelemetrySnapshotsRequest(qint32 maxSnapshotsCount)
    : TelemetrySnapshotsRequest(nextRequestId(), maxSnapshotsCount)
{ }

TelemetrySnapshotsRequest TelemetrySnapshotsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // Both elements are Int32, so a swapped order would still decode without an error. The list
    // [7, 50] gives id 7 and limit 50.
    const qint32 requestId = reader.readInt32();
    const qint32 maxSnapshotsCount = reader.readInt32();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return TelemetrySnapshotsRequest();
    }
    return TelemetrySnapshotsRequest(requestId, maxSnapshotsCount);
}

ArgList TelemetrySnapshotsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_maxSnapshotsCount);
    return args;
}

QString TelemetrySnapshotsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TelemetrySnapshotsRequest::toString")),
        QString());
    // A null request prints the limit 0, as a real request for 0 does; this flag separates them.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_maxSnapshotsCount"), QString::number(m_maxSnapshotsCount));
    return builder.toString();
}

} // namespace client_server_protocol
