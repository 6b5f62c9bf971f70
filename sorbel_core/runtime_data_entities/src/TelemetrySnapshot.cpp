/*
 * Converts the connection count to bytes and back through an ArgMap, and prints it. Both
 * directions share one key, so they have to change together.
 */
#include "TelemetrySnapshot.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

#include <QDebug>

namespace {

// Part of the byte format: with another key, bytes written earlier would read as count 0.
constexpr qint16 TcpConnectionCountKey = 0;

} // namespace

TelemetrySnapshot::TelemetrySnapshot(qint32 tcpConnectionCount)
    : m_tcpConnectionCount(tcpConnectionCount)
{ }

TelemetrySnapshot TelemetrySnapshot::fromByteArray(const QByteArray &data)
{
    ArgMap map;
    if (!ArgMap::fromByteArray(data, &map)) {
        qCritical() << "Wrong serializedTelemetrySnapshot format";
        return TelemetrySnapshot();
    }
    // The second argument is the fallback for a missing key. Without a null flag, the caller can't
    // tell it from a real count of 0.
    return TelemetrySnapshot(map.valueInt32(TcpConnectionCountKey, 0));
}

QByteArray TelemetrySnapshot::toByteArray() const
{
    ArgMap map;
    map.setInt32(TcpConnectionCountKey, m_tcpConnectionCount);
    return map.toByteArray();
}

QString TelemetrySnapshot::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("TelemetrySnapshot::toString")),
        QString());
    builder.add(QStringLiteral("m_tcpConnectionCount"), QString::number(m_tcpConnectionCount));
    return builder.toString();
}
