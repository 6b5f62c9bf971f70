/*
 * Reads a room back by its id to compare it with the one that was to be created, and supplies the
 * error text the creating handlers share.
 */
#include "handlers/room/CreatedRoomCheck.h"

#include "Room.h"
#include "RoomEngine.h"

namespace network_message_processor_impl {

bool CreatedRoomCheck::isStored(RoomEngine *roomEngine, const Room &createdRoom)
{
    return roomEngine->roomByRoomId(createdRoom.roomId()) == createdRoom;
}

client_server_protocol::ResponseError CreatedRoomCheck::notCreatedError()
{
    return client_server_protocol::ResponseError(QStringLiteral("Cannot create room in database."));
}

} // namespace network_message_processor_impl
