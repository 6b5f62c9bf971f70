/*
 * Walks the requested room ids, hands the membership engine one new relation per id, and collects
 * the ids for the answer in the same pass. An empty request creates nothing and is answered with
 * an empty list.
 */
#include "handlers/room_membership/AddUserToPublicRoomsRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "user_to_room_relation/AddUserToPublicRoomsResponse.h"

#include <QList>

namespace network_message_processor_impl {

AddUserToPublicRoomsRequestHandler::AddUserToPublicRoomsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AddUserToPublicRoomsRequestHandler::handle()
{
    UserToRoomRelationEngine *relationEngine = server()->engine()->userToRoomRelationEngine();
    QList<qint64> userAddedToRoomIds;
    userAddedToRoomIds.reserve(m_request.roomIds().size());
    for (const qint64 roomId : m_request.roomIds()) {
        // Each relation starts with default-constructed properties, so the request has no say in
        // the new member's settings.
        relationEngine->createUserToRoomRelation(
            UserToRoomRelation(m_request.userId(), roomId, UserToRoomRelationProperties()));
        // Repeated ids are not filtered: a request for 5, 5, 7 makes three engine calls and lists
        // 5, 5, 7.
        userAddedToRoomIds.append(roomId);
    }
    return new client_server_protocol::AddUserToPublicRoomsResponse(
        m_request.requestId(), client_server_protocol::ResponseError(), userAddedToRoomIds);
}

} // namespace network_message_processor_impl
