/*
 * Relays the end of a call as one CallEndedEvent to the connections that the finder gives for the
 * room, then answers the request. The event names both the ending user and the caller, so a
 * receiver can tell the two apart.
 */
#include "handlers/call/EndCallRequestHandler.h"

#include "call/CallEndedEvent.h"
#include "core/ResponseError.h"
#include "session/TcpConnectionFinder.h"

namespace network_message_processor_impl {

EndCallRequestHandler::EndCallRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *EndCallRequestHandler::handle()
{
    const client_server_protocol::CallEndedEvent event(
        m_request.roomId(), userId(), m_request.callEndReason(), m_request.callerUserId());
    TcpConnectionFinder(server()).connectionsByRoomId(m_request.roomId()).sendToAll(event);
    return new client_server_protocol::EndCallResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
