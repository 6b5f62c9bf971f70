#include "handlers/call/TransmitSvcVideoFrameRequestHandler.h"

#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "handlers/call/VideoFrameReceivers.h"
#include "session/UserSession.h"
#include "svc/SvcVideoQualityManager.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/TransmitSvcVideoFrameResponse.h"

#include <QDateTime>

namespace network_message_processor_impl {

TransmitSvcVideoFrameRequestHandler::TransmitSvcVideoFrameRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TransmitSvcVideoFrameRequestHandler::handle()
{
    const UserSession *sender = userSession();
    if (sender != nullptr) {
        TcpConnectionPool *connectionPool = server()->tcpConnectionPool();
        for (UserSession *receiver : VideoFrameReceivers::of(server(), sender)) {
            client_server_protocol::SvcVideoFrameEvent event;
            receiver->svcVideoQualityManager()->prepareSvcVideoFrameEvent(
                sender, m_request.svcVideoFrame(), &event);
            if (event.isNull())
                continue;
            connectionPool->connectionsByUserSessionId(receiver->userSessionId()).sendToAll(event);
        }
    }
    return new client_server_protocol::TransmitSvcVideoFrameResponse(
        m_request.requestId(), QDateTime::currentMSecsSinceEpoch());
}

} // namespace network_message_processor_impl
