/*
 * Looks up the stored relation, lets the caller's callback edit its properties, and saves the
 * result under the same user and room.
 */
#include "handlers/room_membership/MembershipChangeRoutine.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

namespace network_message_processor_impl {

client_server_protocol::ResponseError MembershipChangeRoutine::changeMembership(Engine *engine, qint64 userId,
    qint64 roomId, const std::function<void(UserToRoomRelationProperties &properties)> &change)
{
    UserToRoomRelationEngine *relationEngine = engine->userToRoomRelationEngine();
    const UserToRoomRelation stored = relationEngine->userToRoomRelationByUserIdAndRoomId(userId, roomId);
    // Returning before the callback runs means a missing membership is neither changed nor passed
    // to the update.
    if (stored.isNull()) {
        return client_server_protocol::ResponseError(
            EngineErrorText::userToRoomRelationNotFound(userId, roomId));
    }
    UserToRoomRelationProperties properties = stored.properties();
    // The callback runs before this function returns, so callers may capture their locals by
    // reference.
    change(properties);
    relationEngine->updateUserToRoomRelation(UserToRoomRelation(userId, roomId, properties));
    return client_server_protocol::ResponseError();
}

} // namespace network_message_processor_impl
