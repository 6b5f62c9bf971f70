/*
 * Answers a request for a private room in one pass: an unknown other user is refused, a pair
 * without a room gets a new one, and a pair that has a room gets it back when the requester's own
 * membership is archived. Rooms are found by the two user ids, and the same lookup that looks for
 * an old room also yields the id of a new one. The answer carries either an error or a room id.
 */
#include "handlers/room/CreatePrivateRoomRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "handlers/room/CreatedRoomCheck.h"
#include "room/CreatePrivateRoomResponse.h"

namespace network_message_processor_impl {

CreatePrivateRoomRequestHandler::CreatePrivateRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *CreatePrivateRoomRequestHandler::handle()
{
    using client_server_protocol::CreatePrivateRoomResponse;
    using client_server_protocol::ResponseError;
    Engine *engine = server()->engine();
    RoomEngine *roomEngine = engine->roomEngine();
    const qint64 otherUserId = m_request.userId();
    // The permission check lets an id through that names nobody (-1 among them).
    if (engine->userEngine()->userByUserId(otherUserId).isNull()) {
        return new CreatePrivateRoomResponse(
            m_request.requestId(), ResponseError(EngineErrorText::userNotFoundByUserId(otherUserId)));
    }

    const Room existing = roomEngine->findPrivateRoomByUserIds(userId(), otherUserId);
    if (existing.isNull()) {
        roomEngine->createPrivateRoom(userId(), otherUserId);
        // The id of the new room is learned by looking the pair up again; a null room here means
        // that the creation did not take effect.
        const Room created = roomEngine->findPrivateRoomByUserIds(userId(), otherUserId);
        if (created.isNull())
            return new CreatePrivateRoomResponse(m_request.requestId(), CreatedRoomCheck::notCreatedError());
        return new CreatePrivateRoomResponse(m_request.requestId(), created.roomId());
    }

    UserToRoomRelationEngine *relationEngine = engine->userToRoomRelationEngine();
    const UserToRoomRelation membership
        = relationEngine->userToRoomRelationByUserIdAndRoomId(userId(), existing.roomId());
    // The pair's room can be found while the requester has no membership in it; that is answered
    // as an error, and no membership is created for him.
    if (membership.isNull()) {
        return new CreatePrivateRoomResponse(m_request.requestId(),
            ResponseError(EngineErrorText::userToRoomRelationNotFound(userId(), existing.roomId())));
    }
    // An archived private room is one the requester has abandoned: he gets it back, with its
    // history, and starts over with the default settings for it.
    if (!membership.properties().m_isArchived) {
        return new CreatePrivateRoomResponse(m_request.requestId(),
            ResponseError(QStringLiteral("UserToRoomRelationState::Abandoned expected")));
    }
    // The relation is written with default properties as a whole, which clears the archived mark
    // together with his other settings. The other user's relation is not touched here.
    relationEngine->updateUserToRoomRelation(
        UserToRoomRelation(userId(), existing.roomId(), UserToRoomRelationProperties()));
    return new CreatePrivateRoomResponse(m_request.requestId(), existing.roomId());
}

} // namespace network_message_processor_impl
