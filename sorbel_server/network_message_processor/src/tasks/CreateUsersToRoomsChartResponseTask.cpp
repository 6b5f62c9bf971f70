/*
 * Answers one chart request in a single run. The response is chosen under the execution monitor,
 * replaced by the error response if that fails, and then leaves through one of two signals. The
 * constructor decides which: with a frame form the response is encoded and measured here, without
 * one the response object itself is handed on.
 */
#include "tasks/CreateUsersToRoomsChartResponseTask.h"

#include "ExecutionMonitor.h"
#include "core/ResponseError.h"
#include "impl/BoundedDecompression.h"
#include "serialization/DataFrame.h"

#include <QDebug>
#include <QSharedPointer>

namespace network_message_processor_impl {

// Leaves m_frameForm empty, which makes run emit done with the response object.
CreateUsersToRoomsChartResponseTask::CreateUsersToRoomsChartResponseTask(
    const client_server_protocol::UsersToRoomsChartRequest &request, const UsersToRoomsChart &chart)
    : m_request(request)
    , m_chart(chart)
{
    setAutoDelete(true);
}

CreateUsersToRoomsChartResponseTask::CreateUsersToRoomsChartResponseTask(
    const client_server_protocol::UsersToRoomsChartRequest &request, const UsersToRoomsChart &chart,
    FrameForm frameForm)
    : m_request(request)
    , m_chart(chart)
    , m_frameForm(frameForm)
{
    setAutoDelete(true);
}

void CreateUsersToRoomsChartResponseTask::run()
{
    std::unique_ptr<client_server_protocol::UsersToRoomsChartResponse> response;
    const int result = ExecutionMonitor::execute([this, &response] {
        // Computed inside the guarded call, so an exception from an override of chartChecksum also
        // ends in the error response.
        const QByteArray checksum = chartChecksum();
        // The client's copy is current: nothing to send but the null chart.
        const bool isCurrent = checksum == m_request.slaveChartChecksum();
        response = std::make_unique<client_server_protocol::UsersToRoomsChartResponse>(
            m_request.requestId(), isCurrent ? UsersToRoomsChart() : m_chart);
    });
    // Either sign is enough: a non-zero result from the monitor, or a response that was never
    // assigned because the lambda ended early.
    if (result != 0 || response == nullptr) {
        response = errorResponse();
    }
    if (m_frameForm.has_value()) {
        emit encoded(encodeForFrame(std::move(response)));
        return;
    }
    emit done(TaskResponse<client_server_protocol::UsersToRoomsChartResponse>(std::move(response)));
}

QByteArray CreateUsersToRoomsChartResponseTask::chartChecksum() const
{
    return m_chart.checksum();
}

std::unique_ptr<client_server_protocol::UsersToRoomsChartResponse>
CreateUsersToRoomsChartResponseTask::errorResponse() const
{
    return std::make_unique<client_server_protocol::UsersToRoomsChartResponse>(m_request.requestId(),
        client_server_protocol::ResponseError(QStringLiteral("Cannot create UsersToRoomsChart")));
}

TcpOutgoingMessagePointer CreateUsersToRoomsChartResponseTask::encodeForFrame(
    std::unique_ptr<client_server_protocol::UsersToRoomsChartResponse> response) const
{
    // In the response's place once it is encoded: its type and request id, no chart.
    const QSharedPointer<const client_server_protocol::NetworkMessage> header(
        new client_server_protocol::UsersToRoomsChartResponse(m_request.requestId(), UsersToRoomsChart()));
    TcpOutgoingMessagePointer answer = TcpOutgoingMessage::encode(*response, header);
    // Freed before the frame is made, so the response object is not held beside the frame's bytes.
    response.reset();
    // The frame the client gets, made here once (the compressed form too): its worker sends
    // these very bytes.
    const qint64 payloadSize = answer->frame(m_frameForm->compression).size() - DataFrame::HeaderLength;
    // The header length is taken off both sizes because the limits count payload bytes only.
    const qint64 plainPayloadSize = answer->plainFrameSize() - DataFrame::HeaderLength;
    // The bound itself still passes: with a limit of 1000, a payload of 1000 bytes goes out and
    // one of 1001 is refused.
    if (payloadSize > m_frameForm->maxPayloadSize) {
        qWarning() << "UsersToRoomsChart not sent: its frame payload of" << payloadSize
                   << "bytes passes the frame limit of" << m_frameForm->maxPayloadSize << "bytes";
    } else if (payloadSize != plainPayloadSize && plainPayloadSize > m_frameForm->maxInflatedSize) {
        // Differing sizes are the sign that the frame was compressed. A frame sent plain is never
        // inflated by the client, so it is held to the payload limit alone.
        qWarning() << "UsersToRoomsChart not sent: its arguments of about" << plainPayloadSize
                   << "bytes inflate past the limit of" << m_frameForm->maxInflatedSize << "bytes";
    } else {
        return answer;
    }
    // The refusal carries the same request id, so the client can match it to its request; the
    // encoded chart is dropped on return.
    return TcpOutgoingMessage::encode(*errorResponse(), header);
}

} // namespace network_message_processor_impl
