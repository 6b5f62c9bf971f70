/*
 * Carries one set of measurements as a plain value: a constructor fills the fields, the getters
 * read them, and with no setters a sample changes by being assigned over. The null flag keeps "no
 * sample" apart from a sample whose measurements happen to be 0. Comparison covers that flag and
 * the measurements, while the print form leaves one of them out.
 */
#pragma once

#include <QString>
#include <QtGlobal>

// One health sample of the running server: uptime, disk, memory, processor and network rates.
class SorbelServerHealth
{
public:
    // The null sample: every measurement 0.
    SorbelServerHealth();
    // Sixteen numbers in a row, which convert to one another silently: two swapped arguments still
    // compile, so check a call against this order, above all the disk and RAM totals that stand
    // next to their free amounts.
    SorbelServerHealth(qint64 serverUptimeInMillis, qint64 samplingTimestampInMillis,
        qint64 totalDiskSpaceInBytes, qint64 freeDiskSpaceInBytes, qint64 diskSpaceUsedByDatabaseInBytes,
        qint64 diskSpaceUsedByAttachmentsInBytes, qint64 totalRamInBytes, qint64 freeRamInBytes,
        qint64 ramUsedByCurrentProcessInBytes, double totalCpuUsageInPercents,
        double cpuUsageByCurrentProcessInPercents, double cpuUsageByMainThreadInPercents,
        qint32 tcpDataInputInBytesPerSecond, qint32 tcpDataOutputInBytesPerSecond,
        qint32 udpDataInputInBytesPerSecond, qint32 udpDataOutputInBytesPerSecond);

    // Free disk space is not part of the text, so read it through its getter. A null sample prints
    // as SorbelServerHealth[Null].
    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint64 serverUptimeInMillis() const { return m_serverUptimeInMillis; }
    qint64 samplingTimestampInMillis() const { return m_samplingTimestampInMillis; }
    qint64 totalDiskSpaceInBytes() const { return m_totalDiskSpaceInBytes; }
    // -1 when a peer did not send it.
    qint64 freeDiskSpaceInBytes() const { return m_freeDiskSpaceInBytes; }
    qint64 diskSpaceUsedByDatabaseInBytes() const { return m_diskSpaceUsedByDatabaseInBytes; }
    qint64 diskSpaceUsedByAttachmentsInBytes() const { return m_diskSpaceUsedByAttachmentsInBytes; }
    qint64 totalRamInBytes() const { return m_totalRamInBytes; }
    qint64 freeRamInBytes() const { return m_freeRamInBytes; }
    qint64 ramUsedByCurrentProcessInBytes() const { return m_ramUsedByCurrentProcessInBytes; }
    double totalCpuUsageInPercents() const { return m_totalCpuUsageInPercents; }
    double cpuUsageByCurrentProcessInPercents() const { return m_cpuUsageByCurrentProcessInPercents; }
    double cpuUsageByMainThreadInPercents() const { return m_cpuUsageByMainThreadInPercents; }
    qint32 tcpDataInputInBytesPerSecond() const { return m_tcpDataInputInBytesPerSecond; }
    qint32 tcpDataOutputInBytesPerSecond() const { return m_tcpDataOutputInBytesPerSecond; }
    qint32 udpDataInputInBytesPerSecond() const { return m_udpDataInputInBytesPerSecond; }
    qint32 udpDataOutputInBytesPerSecond() const { return m_udpDataOutputInBytesPerSecond; }

    // Compares member by member, the null flag and the sampling time included: equal measurements
    // taken at different times are different samples. The percentages are compared as exact
    // doubles.
    friend bool operator==(const SorbelServerHealth &, const SorbelServerHealth &) = default;

private:
    // Starts true, so a constructor that does not clear it makes a null sample.
    bool m_isNull = true;
    qint64 m_serverUptimeInMillis = 0;
    qint64 m_samplingTimestampInMillis = 0;
    qint64 m_totalDiskSpaceInBytes = 0;
    qint64 m_freeDiskSpaceInBytes = 0;
    qint64 m_diskSpaceUsedByDatabaseInBytes = 0;
    qint64 m_diskSpaceUsedByAttachmentsInBytes = 0;
    qint64 m_totalRamInBytes = 0;
    qint64 m_freeRamInBytes = 0;
    qint64 m_ramUsedByCurrentProcessInBytes = 0;
    double m_totalCpuUsageInPercents = 0;
    double m_cpuUsageByCurrentProcessInPercents = 0;
    double m_cpuUsageByMainThreadInPercents = 0;
    // A signed 32-bit rate ends at 2147483647 bytes per second; a caller with a larger number has
    // to limit it first.
    qint32 m_tcpDataInputInBytesPerSecond = 0;
    qint32 m_tcpDataOutputInBytesPerSecond = 0;
    qint32 m_udpDataInputInBytesPerSecond = 0;
    qint32 m_udpDataOutputInBytesPerSecond = 0;
};
