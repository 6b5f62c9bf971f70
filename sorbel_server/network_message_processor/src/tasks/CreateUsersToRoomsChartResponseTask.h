#pragma once

#include "TcpOutgoingMessage.h"
#include "UsersToRoomsChart.h"
#include "impl/BoundedDecompression.h"
#include "tasks/TaskResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QByteArray>
#include <QObject>
#include <QRunnable>

#include <memory>
#include <optional>

namespace network_message_processor_impl {

// Compares a user's users-to-rooms chart with the checksum of the client's copy on a thread
// of the global pool: a matching checksum is answered with the null chart, any other with
// the whole chart. Works on its own copies only; the pool deletes the task after run.
//
// For a frame client the answer is encoded here as well and goes with encoded: a chart whose
// frame the client could not read (a payload past the frame limit, or compressed arguments
// that inflate past what a client inflates) is answered with "Cannot create UsersToRoomsChart"
// instead, with one log line giving the size and the bound. Otherwise the response goes with
// done.
//
// The work runs guarded: an exception is logged by the execution monitor and answered with
// "Cannot create UsersToRoomsChart", so the request is always answered and its handler freed.
class CreateUsersToRoomsChartResponseTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    // How a frame client takes the answer.
    struct FrameForm
    {
        TcpOutgoingMessage::Compression compression = TcpOutgoingMessage::Compression::NotAllowed;
        // The largest frame payload the client reads.
        qint64 maxPayloadSize = 0;
        // The most bytes the client inflates compressed arguments to.
        qint64 maxInflatedSize = client_server_protocol_impl::BoundedDecompression::MaxUncompressedSize;
    };

    CreateUsersToRoomsChartResponseTask(
        const client_server_protocol::UsersToRoomsChartRequest &request, const UsersToRoomsChart &chart);
    CreateUsersToRoomsChartResponseTask(const client_server_protocol::UsersToRoomsChartRequest &request,
        const UsersToRoomsChart &chart, FrameForm frameForm);

    void run() override;

signals:
    void done(
        const network_message_processor_impl::TaskResponse<client_server_protocol::UsersToRoomsChartResponse>
            &response);
    void encoded(const TcpOutgoingMessagePointer &answer);

protected:
    // The checksum of the chart as clients compute it.
    virtual QByteArray chartChecksum() const;

private:
    std::unique_ptr<client_server_protocol::UsersToRoomsChartResponse> errorResponse() const;
    TcpOutgoingMessagePointer encodeForFrame(
        std::unique_ptr<client_server_protocol::UsersToRoomsChartResponse> response) const;

    const client_server_protocol::UsersToRoomsChartRequest m_request;
    const UsersToRoomsChart m_chart;
    const std::optional<FrameForm> m_frameForm;
};

} // namespace network_message_processor_impl
