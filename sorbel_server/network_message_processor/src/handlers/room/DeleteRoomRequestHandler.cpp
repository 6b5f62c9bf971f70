#include "handlers/room/DeleteRoomRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"

#include <QDebug>

namespace network_message_processor_impl {

DeleteRoomRequestHandler::DeleteRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *DeleteRoomRequestHandler::handle()
{
    using client_server_protocol::ResponseError;
    Engine *engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    if (engine->roomEngine()->roomByRoomId(roomId).isNull()) {
        return new client_server_protocol::DeleteRoomResponse(
            m_request.requestId(), ResponseError(EngineErrorText::roomNotFoundByRoomId(roomId)));
    }
    engine->roomEngine()->deleteRoomByRoomId(roomId);
    qDebug().noquote() << QStringLiteral("Room Deleted, room ID: '%1', user '%2'")
                              .arg(roomId)
                              .arg(engine->userEngine()->userByUserId(userId()).userName());
    return new client_server_protocol::DeleteRoomResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
