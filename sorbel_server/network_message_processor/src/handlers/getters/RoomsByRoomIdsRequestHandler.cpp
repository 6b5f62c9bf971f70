/*
 * Checks a request for rooms twice: by the number of ids before the engines are asked for
 * anything, and by the size of the collected answer at the end. In between, the rooms are narrowed
 * to the requester's own and their memberships gathered. A refusal carries an error text and no
 * rooms, so the client never gets a partial list.
 */
#include "handlers/getters/RoomsByRoomIdsRequestHandler.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "core/ResponseError.h"
#include "handlers/getters/AnswerSizeBudget.h"
#include "handlers/getters/IdListLimit.h"
#include "room/RoomsByRoomIdsResponse.h"

namespace network_message_processor_impl {

RoomsByRoomIdsRequestHandler::RoomsByRoomIdsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RoomsByRoomIdsRequestHandler::handle()
{
    const qsizetype idCount = m_request.roomIds().size();
    if (idCount > IdListLimit::MaxRoomOrUserIds) {
        return new client_server_protocol::RoomsByRoomIdsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                IdListLimit::tooManyIdsText(idCount, IdListLimit::MaxRoomOrUserIds)));
    }
    Engine *engine = server()->engine();
    UserToRoomRelationEngine *relationEngine = engine->userToRoomRelationEngine();
    const FlatSet<qint64> ownRoomIds = relationEngine->roomIdsByUserId(userId());
    // The second selection keeps outsiders from reading a room by its id: a request for 3, 5 and 9
    // by a member of 5, 9 and 12 yields 5 and 9.
    const RoomSet rooms
        = engine->roomEngine()->roomsByRoomIds(m_request.roomIds()).roomsByRoomIds(ownRoomIds);
    // Filled from the narrowed rooms, so no membership of a left-out room gets in.
    UserToRoomRelationSet memberships;
    for (const Room &room : rooms) {
        for (const UserToRoomRelation &membership :
            relationEngine->userToRoomRelationsByRoomId(room.roomId()))
            memberships.insert(membership);
    }
    // Rooms with all their memberships: an answer that would not fit one frame is refused, and
    // the client asks for fewer rooms at a time.
    if (!AnswerSizeBudget::fits(rooms, memberships)) {
        // The text names the count of ids requested, not of rooms found.
        return new client_server_protocol::RoomsByRoomIdsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(AnswerSizeBudget::tooLargeAnswerText(idCount)));
    }
    return new client_server_protocol::RoomsByRoomIdsResponse(m_request.requestId(), rooms, memberships);
}

} // namespace network_message_processor_impl
