#pragma once

#include "core/Request.h"

#include <QByteArray>

namespace client_server_protocol {

// Asks for the chart of which users belong to which rooms. Arguments: [Int32 request id,
// ByteArray checksum of the client's copy of the chart (raw bytes)]. Answered by
// UsersToRoomsChartResponse.
class UsersToRoomsChartRequest : public Request
{
public:
    UsersToRoomsChartRequest();
    UsersToRoomsChartRequest(qint32 requestId, const QByteArray &slaveChartChecksum);
    UsersToRoomsChartRequest(const UsersToRoomsChartRequest &other) = default;

    static UsersToRoomsChartRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &slaveChartChecksum() const { return m_slaveChartChecksum; }

private:
    QByteArray m_slaveChartChecksum;
};

} // namespace client_server_protocol
