#include "tasks/CreateUsersToRoomsChartResponseTask.h"

#include "ExecutionMonitor.h"
#include "core/ResponseError.h"

#include <memory>

namespace network_message_processor_impl {

CreateUsersToRoomsChartResponseTask::CreateUsersToRoomsChartResponseTask(
    const client_server_protocol::UsersToRoomsChartRequest &request, const UsersToRoomsChart &chart)
    : m_request(request)
    , m_chart(chart)
{
    setAutoDelete(true);
}

void CreateUsersToRoomsChartResponseTask::run()
{
    std::unique_ptr<client_server_protocol::UsersToRoomsChartResponse> response;
    const int result = ExecutionMonitor::execute([this, &response] {
        const QByteArray checksum = chartChecksum();
        // The client's copy is current: nothing to send but the null chart.
        const bool isCurrent = checksum == m_request.slaveChartChecksum();
        response = std::make_unique<client_server_protocol::UsersToRoomsChartResponse>(
            m_request.requestId(), isCurrent ? UsersToRoomsChart() : m_chart);
    });
    if (result != 0 || response == nullptr) {
        response = std::make_unique<client_server_protocol::UsersToRoomsChartResponse>(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Cannot create UsersToRoomsChart")));
    }
    emit done(TaskResponse<client_server_protocol::UsersToRoomsChartResponse>(std::move(response)));
}

QByteArray CreateUsersToRoomsChartResponseTask::chartChecksum() const
{
    return m_chart.checksum();
}

} // namespace network_message_processor_impl
