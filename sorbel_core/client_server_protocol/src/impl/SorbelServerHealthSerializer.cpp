/*
 * Sends a server health sample as a flat list of sixteen numbers and rebuilds it from them. The
 * elements are known only by position, so the appends and the reads must run in the same order.
 * The last element, the free disk space, may be absent from the bytes; the fifteen before it are
 * required.
 */
#include "impl/SorbelServerHealthSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray SorbelServerHealthSerializer::toByteArray(const SorbelServerHealth &health)
{
    // There is no null case here: every sample, a default-constructed one too, is written as a
    // full list.
    ArgList args;
    args.appendInt64(health.serverUptimeInMillis());
    args.appendInt64(health.samplingTimestampInMillis());
    args.appendInt64(health.totalDiskSpaceInBytes());
    args.appendInt64(health.diskSpaceUsedByDatabaseInBytes());
    args.appendInt64(health.diskSpaceUsedByAttachmentsInBytes());
    args.appendInt64(health.totalRamInBytes());
    args.appendInt64(health.freeRamInBytes());
    args.appendInt64(health.ramUsedByCurrentProcessInBytes());
    args.appendDouble(health.totalCpuUsageInPercents());
    args.appendDouble(health.cpuUsageByCurrentProcessInPercents());
    args.appendDouble(health.cpuUsageByMainThreadInPercents());
    args.appendInt32(health.tcpDataInputInBytesPerSecond());
    args.appendInt32(health.tcpDataOutputInBytesPerSecond());
    args.appendInt32(health.udpDataInputInBytesPerSecond());
    args.appendInt32(health.udpDataOutputInBytesPerSecond());
    // Stays last, apart from the other disk figures, because the reader treats only the end of the
    // list as optional.
    args.appendInt64(health.freeDiskSpaceInBytes());
    return args.toByteArray();
}

bool SorbelServerHealthSerializer::fromByteArray(const QByteArray &bytes, SorbelServerHealth *out)
{
    // Zero bytes give a default-constructed sample and count as success.
    if (bytes.isEmpty()) {
        *out = SorbelServerHealth();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 serverUptimeInMillis = reader.readInt64();
    const qint64 samplingTimestampInMillis = reader.readInt64();
    const qint64 totalDiskSpaceInBytes = reader.readInt64();
    const qint64 diskSpaceUsedByDatabaseInBytes = reader.readInt64();
    const qint64 diskSpaceUsedByAttachmentsInBytes = reader.readInt64();
    const qint64 totalRamInBytes = reader.readInt64();
    const qint64 freeRamInBytes = reader.readInt64();
    const qint64 ramUsedByCurrentProcessInBytes = reader.readInt64();
    const double totalCpuUsageInPercents = reader.readDouble();
    const double cpuUsageByCurrentProcessInPercents = reader.readDouble();
    const double cpuUsageByMainThreadInPercents = reader.readDouble();
    const qint32 tcpDataInputInBytesPerSecond = reader.readInt32();
    const qint32 tcpDataOutputInBytesPerSecond = reader.readInt32();
    const qint32 udpDataInputInBytesPerSecond = reader.readInt32();
    const qint32 udpDataOutputInBytesPerSecond = reader.readInt32();
    // Stays -1 when the list ends after fifteen elements, which keeps an absent figure distinct
    // from a disk with 0 bytes free.
    qint64 freeDiskSpaceInBytes = -1;
    // Asking first keeps a list of fifteen from failing on a read past its end. With a sixteenth
    // element, the value is read as an Int64 and falls under the error check below.
    if (reader.hasNext()) {
        freeDiskSpaceInBytes = reader.readInt64();
    }
    // Covers the required reads and the optional one. The constructor below takes the free disk
    // space fourth, right after the total, although it was read last; neighbouring arguments share
    // a type, so the compiler would not notice a swap.
    if (reader.hasError()) {
        return false;
    }
    *out = SorbelServerHealth(serverUptimeInMillis, samplingTimestampInMillis, totalDiskSpaceInBytes,
        freeDiskSpaceInBytes, diskSpaceUsedByDatabaseInBytes, diskSpaceUsedByAttachmentsInBytes,
        totalRamInBytes, freeRamInBytes, ramUsedByCurrentProcessInBytes, totalCpuUsageInPercents,
        cpuUsageByCurrentProcessInPercents, cpuUsageByMainThreadInPercents, tcpDataInputInBytesPerSecond,
        tcpDataOutputInBytesPerSecond, udpDataInputInBytesPerSecond, udpDataOutputInBytesPerSecond);
    return true;
}

} // namespace client_server_protocol_impl
