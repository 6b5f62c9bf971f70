#include "handlers/history_sync/UsersToRoomsChartRequestHandler.h"

#include "SorbelServer.h"
#include "UsersToRoomsChartBuilder.h"
#include "concurrency/ThreadPriority.h"
#include "tasks/CreateUsersToRoomsChartResponseTask.h"

#include <QThreadPool>

namespace network_message_processor_impl {

UsersToRoomsChartRequestHandler::UsersToRoomsChartRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UsersToRoomsChartRequestHandler::startAndDeleteLater()
{
    const UsersToRoomsChart chart = UsersToRoomsChartBuilder(userId(), server()->engine()).build();
    auto *task = new CreateUsersToRoomsChartResponseTask(m_request, chart);
    // Emitted on a pool thread: queued to this handler's (the main) thread.
    connect(task, &CreateUsersToRoomsChartResponseTask::done, this,
        [this](const TaskResponse<client_server_protocol::UsersToRoomsChartResponse> &response) {
            finalize(response.take());
        });
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

} // namespace network_message_processor_impl
