/*
 * Carries an on/off switch together with a request id, and converts both to and from the argument
 * list. toArgs and fromArgs share one order, id first and switch second.
 */
#include "telemetry/SetTelemetryEventsEnabledRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetTelemetryEventsEnabledRequest::SetTelemetryEventsEnabledRequest()
    : Request(NetworkMessageType::SetTelemetryEventsEnabledRequest)
{ }

SetTelemetryEventsEnabledRequest::SetTelemetryEventsEnabledRequest(
    qint32 requestId, bool isTelemetryEventsEnabled)
    : Request(NetworkMessageType::SetTelemetryEventsEnabledRequest, requestId)
    , m_isTelemetryEventsEnabled(isTelemetryEventsEnabled)
{ }

// Draws a fresh id and delegates to the full constructor. A lone integer also lands here by
// conversion to bool: 5 gives the value true under a new id, not request id 5.
SetTelemetryEventsEnabledRequest::SetTelemetryEventsEnabledRequest(bool isTelemetryEventsEnabled)
    : SetTelemetryEventsEnabledRequest(nextRequestId(), isTelemetryEventsEnabled)
{ }

SetTelemetryEventsEnabledRequest SetTelemetryEventsEnabledRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const bool isTelemetryEventsEnabled = reader.readBool();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // The null request holds false from the member default, so it looks like a request to
        // switch off unless isNull() is checked first.
        return SetTelemetryEventsEnabledRequest();
    }
    return SetTelemetryEventsEnabledRequest(requestId, isTelemetryEventsEnabled);
}

ArgList SetTelemetryEventsEnabledRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendBool(m_isTelemetryEventsEnabled);
    return args;
}

QString SetTelemetryEventsEnabledRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetTelemetryEventsEnabledRequest::toString")),
        QString());
    // Tells a null request from a real switch-off, since both print false for the switch.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.addBool(QStringLiteral("m_isTelemetryEventsEnabled"), m_isTelemetryEventsEnabled);
    return builder.toString();
}

} // namespace client_server_protocol
