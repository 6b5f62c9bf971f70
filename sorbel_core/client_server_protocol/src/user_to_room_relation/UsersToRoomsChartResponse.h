#pragma once

#include "UsersToRoomsChart.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a UsersToRoomsChartRequest with the chart of users, rooms and memberships.
// Arguments: [Int32 request id, ByteArray chart (NetworkMessageUtil's form; empty for the
// null chart)], and for a refusal a third element, the error (ByteArray, ResponseError's form):
// without it a refusal would read as the null chart, "the client's copy is current". A chart
// answer keeps its two elements; a peer that knows no third element ignores it.
class UsersToRoomsChartResponse : public Response
{
public:
    UsersToRoomsChartResponse();
    UsersToRoomsChartResponse(qint32 requestId, const UsersToRoomsChart &chart);
    // A refusal: the null chart and the error, which travels as the third element.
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
