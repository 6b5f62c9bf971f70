#pragma once

#include "UsersToRoomsChart.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a UsersToRoomsChartRequest with the chart of users, rooms and memberships.
// Arguments: [Int32 request id, ByteArray chart (NetworkMessageUtil's form; empty for the
// null chart)]. The response carries no error element and so cannot report a failure.
class UsersToRoomsChartResponse : public Response
{
public:
    UsersToRoomsChartResponse();
    UsersToRoomsChartResponse(qint32 requestId, const UsersToRoomsChart &chart);
    // A refusal: the null chart. The error is for receivers inside the server (the HTTP side);
    // the arguments carry no error element.
    UsersToRoomsChartResponse(qint32 requestId, const ResponseError &error);
    UsersToRoomsChartResponse(const UsersToRoomsChartResponse &other) = default;

    static UsersToRoomsChartResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UsersToRoomsChart &chart() const { return m_chart; }

private:
    UsersToRoomsChart m_chart;
};

} // namespace client_server_protocol
