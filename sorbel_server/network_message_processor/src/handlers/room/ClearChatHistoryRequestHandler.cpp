#include "handlers/room/ClearChatHistoryRequestHandler.h"

#include "SorbelServer.h"
#include "TimeRange.h"
#include "core/ResponseError.h"
#include "handlers/room/ChatHistoryClearing.h"

#include <QTimer>

namespace network_message_processor_impl {

ClearChatHistoryRequestHandler::ClearChatHistoryRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ClearChatHistoryRequestHandler::handle()
{
    // A request naming neither source or both gives the null range, which clears nothing.
    const TimeRange range = m_request.toLocalTimeTopLevelTextMessageCreatedTimeRange();
    const qint64 roomId = m_request.roomId();
    SorbelServer *sorbelServer = server();
    // The server is the timer's context: once it is gone, the clearing is dropped with it.
    if (sorbelServer != nullptr) {
        QTimer::singleShot(
            s_clearingDelayInMillis, Qt::PreciseTimer, sorbelServer, [sorbelServer, roomId, range] {
                (new ChatHistoryClearing(sorbelServer, roomId, range))->start();
            });
    }
    return new client_server_protocol::ClearChatHistoryResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
