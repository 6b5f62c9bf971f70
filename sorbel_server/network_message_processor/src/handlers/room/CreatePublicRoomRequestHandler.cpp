/*
 * Builds a room and its first membership in memory, hands both to the room engine in one call, and
 * reads the room back before its id is answered. The id is drawn first because the room and the
 * membership both carry it.
 */
#include "handlers/room/CreatePublicRoomRequestHandler.h"

#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "core/ResponseError.h"
#include "handlers/room/CreatedRoomCheck.h"
#include "room/CreatePublicRoomResponse.h"

#include <QDateTime>

namespace network_message_processor_impl {

CreatePublicRoomRequestHandler::CreatePublicRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *CreatePublicRoomRequestHandler::handle()
{
    using client_server_protocol::CreatePublicRoomResponse;
    // Only an empty name is refused: a blank one is stored as it is.
    if (m_request.roomName().isEmpty()) {
        return new CreatePublicRoomResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Room name is empty.")));
    }
    RoomEngine *roomEngine = server()->engine()->roomEngine();
    const qint64 roomId = roomEngine->nextRoomId();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One clock reading serves as creation and modification time, so the two are equal in a new
    // room.
    const Room room(roomId, RoomType::Public, m_request.roomName(), RoomProperties(), now, now);
    UserToRoomRelationProperties moderator;
    moderator.m_isModerator = true;
    UserToRoomRelationSet members;
    // The requester is the sole initial member, and the moderator flag is set on his relation
    // before it goes into the set.
    members.insert(UserToRoomRelation(userId(), roomId, moderator));
    roomEngine->createRoom(room, members);
    if (!CreatedRoomCheck::isStored(roomEngine, room))
        return new CreatePublicRoomResponse(m_request.requestId(), CreatedRoomCheck::notCreatedError());
    return new CreatePublicRoomResponse(m_request.requestId(), roomId);
}

} // namespace network_message_processor_impl
