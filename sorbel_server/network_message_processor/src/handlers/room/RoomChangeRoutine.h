#pragma once

#include "RoomProperties.h"
#include "core/ResponseError.h"

#include <QtGlobal>

#include <functional>

class Engine;
class Room;

namespace network_message_processor_impl {

// The rewriting of a stored room that several room handlers share: the stored room is read,
// changed, given now as its modification time and handed to the room engine, which stores it
// and announces a room update. Id, type and creation time always stay as stored.
class RoomChangeRoutine
{
public:
    // Whether a missing room is also logged, besides being answered.
    enum class MissingRoomLog {
        Silent,
        Critical,
    };
    // What the change decided.
    enum class Outcome {
        Changed,
        // Nothing to write: no write, no engine event.
        Unchanged,
    };

    // Reads the room and applies change to a copy of it; writes the copy when change reports
    // Changed. A missing room is answered with the engine's "Room not found by roomId=" text.
    static client_server_protocol::ResponseError rewriteRoom(Engine *engine, qint64 roomId,
        const std::function<Outcome(Room &room)> &change,
        MissingRoomLog missingRoomLog = MissingRoomLog::Silent);

    // Sets one of the room's flags (a bool member of RoomProperties). A value equal to the
    // stored one is not written; a missing room is logged at Critical.
    static client_server_protocol::ResponseError setRoomFlag(
        Engine *engine, qint64 roomId, bool RoomProperties::*flag, bool value);
};

} // namespace network_message_processor_impl
