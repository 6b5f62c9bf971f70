#include "handlers/call/TransmitVideoFrameRequestHandler.h"

#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "handlers/call/VideoFrameReceivers.h"
#include "session/UserSession.h"
#include "video/TransmitVideoFrameResponse.h"
#include "video/VideoFrameEvent.h"

namespace network_message_processor_impl {

TransmitVideoFrameRequestHandler::TransmitVideoFrameRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TransmitVideoFrameRequestHandler::handle()
{
    const UserSession *sender = userSession();
    if (sender != nullptr) {
        const QList<UserSession *> receivers = VideoFrameReceivers::of(server(), sender);
        if (!receivers.isEmpty()) {
            const client_server_protocol::VideoFrameEvent event(sender->userId(), m_request.videoFrame());
            TcpConnectionPool *connectionPool = server()->tcpConnectionPool();
            for (const UserSession *receiver : receivers)
                connectionPool->connectionsByUserSessionId(receiver->userSessionId()).sendToAll(event);
        }
    }
    return new client_server_protocol::TransmitVideoFrameResponse(m_request.requestId());
}

} // namespace network_message_processor_impl
