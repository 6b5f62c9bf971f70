/*
 * Turns a request for a key frame into an event sent to the connections found under the
 * publisher's user id; the event carries only the room id.
 */
#include "handlers/presence/KeyFrameForScreenSharingRequiredRequestHandler.h"

#include "core/ResponseError.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredEvent.h"
#include "session/TcpConnectionFinder.h"

namespace network_message_processor_impl {

KeyFrameForScreenSharingRequiredRequestHandler::KeyFrameForScreenSharingRequiredRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *KeyFrameForScreenSharingRequiredRequestHandler::handle()
{
    TcpConnectionFinder(server())
        .connectionsByUserId(m_request.screenPublisherUserId())
        .sendToAll(client_server_protocol::KeyFrameForScreenSharingRequiredEvent(m_request.roomId()));
    // This answers the asker, not the publisher, and does not depend on how many connections were
    // found.
    return new client_server_protocol::KeyFrameForScreenSharingRequiredResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
