#pragma once

#include "core/ResponseError.h"

class Room;
class RoomEngine;

namespace network_message_processor_impl {

// Whether a room that a handler had the engine create is stored. The engine refuses a room
// only in its log (a taken id, a member who does not exist, no members at all), so the
// creating handlers read the room back before they answer its id: a refused room must not
// reach the client as a room that exists.
class CreatedRoomCheck
{
public:
    // Whether the room stored under the new room's id is the new room itself, not nothing and
    // not another room that held the id already.
    static bool isStored(RoomEngine *roomEngine, const Room &createdRoom);
    // The answer for a room that was not stored.
    static client_server_protocol::ResponseError notCreatedError();
};

} // namespace network_message_processor_impl
