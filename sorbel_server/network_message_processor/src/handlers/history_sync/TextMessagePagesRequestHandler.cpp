/*
 * Answers asynchronously: startAndDeleteLater returns once the task is queued, and finalize runs
 * later, from the task's done signal, so the handler has to live until then.
 */
#include "handlers/history_sync/TextMessagePagesRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "concurrency/ThreadPriority.h"
#include "tasks/CreateTextMessagePagesResponseTask.h"

#include <QThreadPool>

namespace network_message_processor_impl {

TextMessagePagesRequestHandler::TextMessagePagesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessagePagesRequestHandler::startAndDeleteLater()
{
    const EntityIdToLastModifiedMap map
        = server()->engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(m_request.roomId());
    // The signal is connected before the task is started, since a quick task could otherwise emit
    // done with no receiver and leave the request unanswered.
    auto *task = new CreateTextMessagePagesResponseTask(m_request, map);
    // Emitted on a pool thread: queued to this handler's (the main) thread.
    connect(task, &CreateTextMessagePagesResponseTask::done, this,
        [this](const TaskResponse<client_server_protocol::TextMessagePagesResponse> &response) {
            finalize(response.take());
        });
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

} // namespace network_message_processor_impl
