#pragma once

#include "UserToRoomRelationProperties.h"
#include "core/ResponseError.h"

#include <QtGlobal>

#include <functional>

class Engine;

namespace network_message_processor_impl {

// The read-modify-write of one membership that the membership handlers share: the stored
// settings of the user in the room are changed and written back as a whole with the
// membership engine, which announces an update even when nothing changed.
class MembershipChangeRoutine
{
public:
    // A missing membership is answered with the engine's "UserToRoomRelation not found" text
    // for that user and room.
    static client_server_protocol::ResponseError changeMembership(Engine *engine, qint64 userId,
        qint64 roomId, const std::function<void(UserToRoomRelationProperties &properties)> &change);
};

} // namespace network_message_processor_impl
