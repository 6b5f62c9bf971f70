/*
 * Holds one sample of server load, covering disk, memory, processor and network figures, and
 * prints it as text for reading. The full constructor stores its arguments as given, without range
 * checks or conversions, and marks the sample as not null. The units are part of the member names,
 * so a caller has to convert before constructing.
 */
#include "SorbelServerHealth.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

SorbelServerHealth::SorbelServerHealth() = default;

// The parameters come in runs of one type: nine qint64, three double and four qint32. Two swapped
// arguments within a run compile without complaint, so check call sites against this order
// whenever it changes.
SorbelServerHealth::SorbelServerHealth(qint64 serverUptimeInMillis, qint64 samplingTimestampInMillis,
    qint64 totalDiskSpaceInBytes, qint64 freeDiskSpaceInBytes, qint64 diskSpaceUsedByDatabaseInBytes,
    qint64 diskSpaceUsedByAttachmentsInBytes, qint64 totalRamInBytes, qint64 freeRamInBytes,
    qint64 ramUsedByCurrentProcessInBytes, double totalCpuUsageInPercents,
    double cpuUsageByCurrentProcessInPercents, double cpuUsageByMainThreadInPercents,
    qint32 tcpDataInputInBytesPerSecond, qint32 tcpDataOutputInBytesPerSecond,
    qint32 udpDataInputInBytesPerSecond, qint32 udpDataOutputInBytesPerSecond)
    : m_isNull(false)
    , m_serverUptimeInMillis(serverUptimeInMillis)
    , m_samplingTimestampInMillis(samplingTimestampInMillis)
    , m_totalDiskSpaceInBytes(totalDiskSpaceInBytes)
    , m_freeDiskSpaceInBytes(freeDiskSpaceInBytes)
    , m_diskSpaceUsedByDatabaseInBytes(diskSpaceUsedByDatabaseInBytes)
    , m_diskSpaceUsedByAttachmentsInBytes(diskSpaceUsedByAttachmentsInBytes)
    , m_totalRamInBytes(totalRamInBytes)
    , m_freeRamInBytes(freeRamInBytes)
    , m_ramUsedByCurrentProcessInBytes(ramUsedByCurrentProcessInBytes)
    , m_totalCpuUsageInPercents(totalCpuUsageInPercents)
    , m_cpuUsageByCurrentProcessInPercents(cpuUsageByCurrentProcessInPercents)
    , m_cpuUsageByMainThreadInPercents(cpuUsageByMainThreadInPercents)
    , m_tcpDataInputInBytesPerSecond(tcpDataInputInBytesPerSecond)
    , m_tcpDataOutputInBytesPerSecond(tcpDataOutputInBytesPerSecond)
    , m_udpDataInputInBytesPerSecond(udpDataInputInBytesPerSecond)
    , m_udpDataOutputInBytesPerSecond(udpDataOutputInBytesPerSecond)
{ }

// A null sample is not treated apart: it prints its fields like any other, with the null flag
// first so a reader can tell the two.
QString SorbelServerHealth::toString() const
{
    // Six significant digits, not six decimals: 12.3456789 prints as 12.3457 and 100.0 as 100.
    // Very small values switch to exponent form, 0.00001 becoming 1e-05.
    const auto percents = [](double value) { return QString::number(value, 'g', 6); };
    // The class name is cut from this literal, so renaming the class means changing the text by
    // hand.
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("SorbelServerHealth::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_serverUptimeInMillis"), QString::number(m_serverUptimeInMillis));
    builder.add(QStringLiteral("m_samplingTimestampInMillis"), QString::number(m_samplingTimestampInMillis));
    builder.add(QStringLiteral("m_totalDiskSpaceInBytes"), QString::number(m_totalDiskSpaceInBytes));
    builder.add(QStringLiteral("m_diskSpaceUsedByDatabaseInBytes"),
        QString::number(m_diskSpaceUsedByDatabaseInBytes));
    builder.add(QStringLiteral("m_diskSpaceUsedByAttachmentsInBytes"),
        QString::number(m_diskSpaceUsedByAttachmentsInBytes));
    builder.add(QStringLiteral("m_totalRamInBytes"), QString::number(m_totalRamInBytes));
    builder.add(QStringLiteral("m_freeRamInBytes"), QString::number(m_freeRamInBytes));
    builder.add(QStringLiteral("m_ramUsedByCurrentProcessInBytes"),
        QString::number(m_ramUsedByCurrentProcessInBytes));
    builder.add(QStringLiteral("m_totalCpuUsageInPercents"), percents(m_totalCpuUsageInPercents));
    builder.add(QStringLiteral("m_cpuUsageByCurrentProcessInPercents"),
        percents(m_cpuUsageByCurrentProcessInPercents));
    builder.add(
        QStringLiteral("m_cpuUsageByMainThreadInPercents"), percents(m_cpuUsageByMainThreadInPercents));
    builder.add(
        QStringLiteral("m_tcpDataInputInBytesPerSecond"), QString::number(m_tcpDataInputInBytesPerSecond));
    builder.add(
        QStringLiteral("m_tcpDataOutputInBytesPerSecond"), QString::number(m_tcpDataOutputInBytesPerSecond));
    builder.add(
        QStringLiteral("m_udpDataInputInBytesPerSecond"), QString::number(m_udpDataInputInBytesPerSecond));
    builder.add(
        QStringLiteral("m_udpDataOutputInBytesPerSecond"), QString::number(m_udpDataOutputInBytesPerSecond));
    return builder.toString();
}
