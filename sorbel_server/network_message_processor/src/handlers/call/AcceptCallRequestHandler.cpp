/*
 * Builds one CallAcceptedEvent with the room, the accepting user and the caller, and sends it to
 * two groups: the caller's connections and the accepting user's own. No call record is kept or
 * checked here.
 */
#include "handlers/call/AcceptCallRequestHandler.h"

#include "call/CallAcceptedEvent.h"
#include "core/ResponseError.h"
#include "session/TcpConnectionFinder.h"

namespace network_message_processor_impl {

AcceptCallRequestHandler::AcceptCallRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AcceptCallRequestHandler::handle()
{
    const client_server_protocol::CallAcceptedEvent event(
        m_request.roomId(), userId(), m_request.callerUserId());
    const TcpConnectionFinder finder(server());
    finder.connectionsByUserId(m_request.callerUserId()).sendToAll(event);
    TcpConnectionList ownConnections = finder.connectionsByUserId(userId());
    TcpConnection *acceptingConnection = connection();
    // The connection that sent the request learns the result from the response, so it is taken off
    // the list before the event goes out.
    ownConnections.removeAll(acceptingConnection);
    ownConnections.sendToAll(event);
    return new client_server_protocol::AcceptCallResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
