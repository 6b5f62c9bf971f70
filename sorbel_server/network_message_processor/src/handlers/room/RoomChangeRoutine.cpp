/*
 * Runs a read, change and write cycle on one room: the caller's function edits a local copy, and
 * its outcome decides whether the copy goes back to the engine. setRoomFlag() builds on
 * rewriteRoom() by supplying such a function for a single flag.
 */
#include "handlers/room/RoomChangeRoutine.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

client_server_protocol::ResponseError RoomChangeRoutine::rewriteRoom(Engine *engine, qint64 roomId,
    const std::function<Outcome(Room &room)> &change, MissingRoomLog missingRoomLog)
{
    RoomEngine *roomEngine = engine->roomEngine();
    Room room = roomEngine->roomByRoomId(roomId);
    if (room.isNull()) {
        const QString errorText = EngineErrorText::roomNotFoundByRoomId(roomId);
        if (missingRoomLog == MissingRoomLog::Critical)
            qCritical().noquote() << errorText;
        return client_server_protocol::ResponseError(errorText);
    }
    // Returning before the time is set leaves the stored modification time alone; the caller gets
    // the same empty error as after a write.
    if (change(room) == Outcome::Unchanged)
        return client_server_protocol::ResponseError();
    room.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    roomEngine->updateRoom(room);
    return client_server_protocol::ResponseError();
}

client_server_protocol::ResponseError RoomChangeRoutine::setRoomFlag(
    Engine *engine, qint64 roomId, bool RoomProperties::*flag, bool value)
{
    return rewriteRoom(
        engine, roomId,
        [flag, value](Room &room) {
            // The properties are edited as a copy and set back whole, so the other flags keep
            // their stored values.
            RoomProperties properties = room.properties();
            if (properties.*flag == value)
                return Outcome::Unchanged;
            properties.*flag = value;
            room.setProperties(properties);
            return Outcome::Changed;
        },
        MissingRoomLog::Critical);
}

} // namespace network_message_processor_impl
