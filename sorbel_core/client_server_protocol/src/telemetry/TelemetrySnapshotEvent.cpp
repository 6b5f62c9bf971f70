/*
 * Wraps one telemetry snapshot as a network event and turns it into a single byte array and back.
 * The snapshot type does its own encoding; the code here handles the list around it and the null
 * state of the event.
 */
#include "telemetry/TelemetrySnapshotEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

TelemetrySnapshotEvent::TelemetrySnapshotEvent()
    : NetworkMessage(NetworkMessageType::TelemetrySnapshotEvent, true)
{ }

TelemetrySnapshotEvent::TelemetrySnapshotEvent(const TelemetrySnapshot &telemetrySnapshot)
    : NetworkMessage(NetworkMessageType::TelemetrySnapshotEvent, false)
    , m_telemetrySnapshot(telemetrySnapshot)
{ }

TelemetrySnapshotEvent TelemetrySnapshotEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const QByteArray telemetrySnapshotBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // Only a list without a readable byte array leads to the null event.
        return TelemetrySnapshotEvent();
    }
    return TelemetrySnapshotEvent(TelemetrySnapshot::fromByteArray(telemetrySnapshotBytes));
}

ArgList TelemetrySnapshotEvent::toArgs() const
{
    ArgList args;
    // The null state itself is not written: a null event that is encoded and decoded again comes
    // back as a non-null event.
    args.appendByteArray(m_telemetrySnapshot.toByteArray());
    return args;
}

QString TelemetrySnapshotEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TelemetrySnapshotEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_telemetrySnapshot.toString()"), m_telemetrySnapshot.toString());
    return builder.toString();
}

} // namespace client_server_protocol
