#include "handlers/room/DeleteRoomRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "EntityIdRange.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"
#include "handlers/ContinueAfterCommit.h"
#include "handlers/TurnBudget.h"

#include <QDebug>

#include <limits>

namespace network_message_processor_impl {

DeleteRoomRequestHandler::DeleteRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void DeleteRoomRequestHandler::startAndDeleteLater()
{
    Engine *engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    if (engine->roomEngine()->roomByRoomId(roomId).isNull()) {
        finalize(new client_server_protocol::DeleteRoomResponse(m_request.requestId(),
            client_server_protocol::ResponseError(EngineErrorText::roomNotFoundByRoomId(roomId))));
        return;
    }
    if (engine->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(roomId).size()
        <= MaxMessagesAtOnce) {
        deleteRoom();
        return;
    }
    deleteForOneTurn();
}

void DeleteRoomRequestHandler::deleteForOneTurn()
{
    Engine *engine = server()->engine();
    // Every top-level message with its discussion.
    const EntityIdRange allIds(1, std::numeric_limits<qint64>::max());
    const TurnBudget turn(TurnBudgetMillis);
    qsizetype remaining = 0;
    do
        remaining
            = engine->roomEngine()->clearChatHistoryPartly(m_request.roomId(), allIds, MaxDeletionsPerCall);
    while (remaining > MaxMessagesAtOnce && turn.hasTimeLeft());
    if (remaining > MaxMessagesAtOnce) {
        continueAfterCommit(engine, this, &DeleteRoomRequestHandler::deleteForOneTurn);
        return;
    }
    continueAfterCommit(engine, this, &DeleteRoomRequestHandler::deleteRoom);
}

void DeleteRoomRequestHandler::deleteRoom()
{
    Engine *engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    // Someone else may have deleted it between the turns.
    if (engine->roomEngine()->roomByRoomId(roomId).isNull()) {
        finalize(new client_server_protocol::DeleteRoomResponse(m_request.requestId(),
            client_server_protocol::ResponseError(EngineErrorText::roomNotFoundByRoomId(roomId))));
        return;
    }
    engine->roomEngine()->deleteRoomByRoomId(roomId);
    qDebug().noquote() << QStringLiteral("Room Deleted, room ID: '%1', user '%2'")
                              .arg(roomId)
                              .arg(engine->userEngine()->userByUserId(userId()).userName());
    finalize(new client_server_protocol::DeleteRoomResponse(
        m_request.requestId(), client_server_protocol::ResponseError()));
}

} // namespace network_message_processor_impl
