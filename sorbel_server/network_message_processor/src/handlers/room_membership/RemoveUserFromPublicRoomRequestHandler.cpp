/*
 * Looks the membership up first and deletes it only when found, so the lookup alone decides
 * between the error answer and the success answer. Both answers carry the request's id.
 */
#include "handlers/room_membership/RemoveUserFromPublicRoomRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomResponse.h"

namespace network_message_processor_impl {

RemoveUserFromPublicRoomRequestHandler::RemoveUserFromPublicRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RemoveUserFromPublicRoomRequestHandler::handle()
{
    using client_server_protocol::ResponseError;
    UserToRoomRelationEngine *relationEngine = server()->engine()->userToRoomRelationEngine();
    // A null relation means the user is not in the room. Sending the same removal twice therefore
    // gives success the first time and, once the membership is gone, this error the second time.
    if (relationEngine->userToRoomRelationByUserIdAndRoomId(m_request.userId(), m_request.roomId())
            .isNull()) {
        return new client_server_protocol::RemoveUserFromPublicRoomResponse(
            m_request.requestId(), ResponseError(QStringLiteral("User already removed from room")));
    }
    // Reached only when the lookup found a relation.
    relationEngine->deleteUserToRoomRelationByUserIdAndRoomId(m_request.userId(), m_request.roomId());
    return new client_server_protocol::RemoveUserFromPublicRoomResponse(
        m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
