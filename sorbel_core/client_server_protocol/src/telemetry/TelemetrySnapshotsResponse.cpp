/*
 * Encodes, decodes and prints a response made of the request id alone. A list without a readable
 * id is logged and gives the default-built response.
 */
#include "telemetry/TelemetrySnapshotsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

TelemetrySnapshotsResponse::TelemetrySnapshotsResponse()
    : Response(NetworkMessageType::TelemetrySnapshotsResponse)
{ }

// Takes no error and passes an empty one to the base, which fits the argument list: toArgs has no
// element for an error, so one could not reach the receiver.
TelemetrySnapshotsResponse::TelemetrySnapshotsResponse(qint32 requestId)
    : Response(NetworkMessageType::TelemetrySnapshotsResponse, requestId, ResponseError())
{ }

TelemetrySnapshotsResponse TelemetrySnapshotsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return TelemetrySnapshotsResponse();
    }
    return TelemetrySnapshotsResponse(requestId);
}

ArgList TelemetrySnapshotsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString TelemetrySnapshotsResponse::toString() const
{
    // The class has no fields of its own, so the text of the base class is all there is to print.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TelemetrySnapshotsResponse::toString")),
        Response::toString());
    return builder.toString();
}

} // namespace client_server_protocol
