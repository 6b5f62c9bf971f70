/*
 * Builds the summary line from the record's fields; the end time must be set first, because left
 * at 0 it turns the uptime negative.
 */
#include "impl/TcpTrafficRecord.h"

#include "misc/DataSizeFormatter.h"
#include "prime/DurationFormatter.h"

namespace tcp_connection_impl {

QString TcpTrafficRecord::toString() const
{
    return QStringLiteral("Peer: ") + peerAddress.toString() + QStringLiteral(", Uptime: ")
        + DurationFormatter::format(endUtcInMillis - startUtcInMillis) + QStringLiteral(", Sent: ")
        + DataSizeFormatter::format(bytesSent) + QStringLiteral(", Received: ")
        + DataSizeFormatter::format(bytesReceived);
}

} // namespace tcp_connection_impl
