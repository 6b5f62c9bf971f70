/*
 * Copies a room's membership and not its messages: the new public room gets the requested name,
 * default room properties and one relation per member of the source, which is itself only read.
 * The relations are built first and go to the room engine together with the room, and the new id
 * is answered only once the room is found stored.
 */
#include "handlers/room/ClonePublicRoomRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "core/ResponseError.h"
#include "handlers/room/CreatedRoomCheck.h"
#include "room/ClonePublicRoomResponse.h"

#include <QDateTime>

namespace network_message_processor_impl {

ClonePublicRoomRequestHandler::ClonePublicRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ClonePublicRoomRequestHandler::handle()
{
    using client_server_protocol::ClonePublicRoomResponse;
    Engine *engine = server()->engine();
    RoomEngine *roomEngine = engine->roomEngine();
    const qint64 sourceRoomId = m_request.roomIdToBeCloned();
    if (roomEngine->roomByRoomId(sourceRoomId).isNull()) {
        return new ClonePublicRoomResponse(m_request.requestId(),
            client_server_protocol::ResponseError(EngineErrorText::roomNotFoundByRoomId(sourceRoomId)));
    }
    // Taken before the room exists, because each relation below has to carry it.
    const qint64 roomId = roomEngine->nextRoomId();
    // Every member keeps his own settings for the room; the requester (only when he is a
    // member of the source) moderates the copy.
    UserToRoomRelationSet members;
    for (const UserToRoomRelation &source :
        engine->userToRoomRelationEngine()->userToRoomRelationsByRoomId(sourceRoomId)) {
        // Changed as a local copy, so the source's relation stays as it was. The flag is only set,
        // not cleared: if A moderates the source and plain member B asks for the clone, both
        // moderate the copy.
        UserToRoomRelationProperties properties = source.properties();
        if (source.userId() == userId())
            properties.m_isModerator = true;
        members.insert(UserToRoomRelation(source.userId(), roomId, properties));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Room room(roomId, RoomType::Public, m_request.clonedRoomName(), RoomProperties(), now, now);
    roomEngine->createRoom(room, members);
    if (!CreatedRoomCheck::isStored(roomEngine, room))
        return new ClonePublicRoomResponse(m_request.requestId(), CreatedRoomCheck::notCreatedError());
    return new ClonePublicRoomResponse(m_request.requestId(), roomId);
}

} // namespace network_message_processor_impl
