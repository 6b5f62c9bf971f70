/*
 * Deletes a room in a chain of steps, where a step either calls the next directly or hands it to
 * continueAfterCommit, and the chain ends in finalize() with one answer. A room with few messages
 * and few members goes within the first call; otherwise messages are thinned out, members are
 * read, picture and memberships are deleted, and the room goes last. The member list and the count
 * of deleted memberships live in the object between turns, so it has to outlast them. The steps
 * from deleteRoom() on begin by checking that the room still exists.
 */
#include "handlers/room/DeleteRoomRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "EntityIdRange.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "handlers/ContinueAfterCommit.h"
#include "handlers/TurnBudget.h"

#include <QDebug>

#include <limits>
#include <utility>

namespace network_message_processor_impl {

DeleteRoomRequestHandler::DeleteRoomRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void DeleteRoomRequestHandler::startAndDeleteLater()
{
    if (answerIfRoomIsGone())
        return;
    Engine *engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    // The limit is inclusive: a room with 2000 messages goes straight to deleteRoom(), one with
    // 2001 is first cleared over turns.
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
    // The body runs before the time is checked, so a turn makes at least one call however short
    // the budget. If 2600 messages are there and a call removes the full 500, 2100 are left, then
    // 1600, and the loop ends.
    do
        remaining
            = engine->roomEngine()->clearChatHistoryPartly(m_request.roomId(), allIds, MaxDeletionsPerCall);
    while (remaining > MaxMessagesAtOnce && turn.hasTimeLeft());
    if (remaining > MaxMessagesAtOnce) {
        continueAfterCommit(engine, this, &DeleteRoomRequestHandler::deleteForOneTurn);
        return;
    }
    // The room itself waits for the commit of the last clearing, even when this turn has time
    // left.
    continueAfterCommit(engine, this, &DeleteRoomRequestHandler::deleteRoom);
}

void DeleteRoomRequestHandler::deleteRoom()
{
    if (answerIfRoomIsGone())
        return;
    Engine *engine = server()->engine();
    // Counted here and not at the start, since members may have changed during the clearing turns.
    // A room with 1000 members is still deleted at once.
    if (engine->userToRoomRelationEngine()->memberCountByRoomId(m_request.roomId()) > MaxMembersAtOnce) {
        readMembersForOneTurn();
        return;
    }
    engine->roomEngine()->deleteRoomByRoomId(m_request.roomId());
    logAndAnswerDeleted();
}

void DeleteRoomRequestHandler::readMembersForOneTurn()
{
    if (answerIfRoomIsGone())
        return;
    UserToRoomRelationEngine *relations = server()->engine()->userToRoomRelationEngine();
    const TurnBudget turn(TurnBudgetMillis);
    bool isDone = false;
    do {
        // The last id read is the position to go on from, which also carries the reading over to
        // the next turn. The smallest qint64 starts it before the lowest user id.
        const qint64 after
            = m_memberList.isEmpty() ? std::numeric_limits<qint64>::min() : m_memberList.constLast();
        const FlatSet<qint64> slice
            = relations->memberUserIdsAfter(m_request.roomId(), after, MaxMembersPerCall);
        m_memberList.append(slice.values());
        // A slice that is not full is the last one. With exactly 1500 members three full slices
        // are read, and the empty fourth ends the loop.
        isDone = slice.size() < MaxMembersPerCall;
    } while (!isDone && turn.hasTimeLeft());
    if (!isDone) {
        continueAfterCommit(server()->engine(), this, &DeleteRoomRequestHandler::readMembersForOneTurn);
        return;
    }
    // Ascending already: taken as it is.
    m_formerMembers = FlatSet<qint64>(std::exchange(m_memberList, {}));
    continueAfterCommit(server()->engine(), this, &DeleteRoomRequestHandler::deleteMembersForOneTurn);
}

void DeleteRoomRequestHandler::deleteMembersForOneTurn()
{
    if (answerIfRoomIsGone())
        return;
    Engine *engine = server()->engine();
    const qint64 roomId = m_request.roomId();
    if (!m_isPictureDeleted) {
        // While the members are still members: they hear of it as when the room goes at once.
        engine->roomPictureEngine()->deleteRoomPictureByRoomId(roomId);
        // Later turns re-enter this method, and the flag keeps them from deleting the picture
        // again.
        m_isPictureDeleted = true;
    }
    const TurnBudget turn(TurnBudgetMillis);
    do {
        // The member set is not shortened, because the engine needs it whole for each call; the
        // count of deleted members is the offset into it. For 1200 members the slices start at 0,
        // 500 and 1000, and the last holds 200.
        const FlatSet<qint64> slice(m_formerMembers.values().mid(m_membersDeleted, MaxMembersPerCall));
        engine->userToRoomRelationEngine()->deleteUserToRoomRelationsOfRoom(roomId, slice, m_formerMembers);
        m_membersDeleted += slice.size();
    } while (m_membersDeleted < m_formerMembers.size() && turn.hasTimeLeft());
    if (m_membersDeleted < m_formerMembers.size()) {
        continueAfterCommit(engine, this, &DeleteRoomRequestHandler::deleteMembersForOneTurn);
        return;
    }
    continueAfterCommit(engine, this, &DeleteRoomRequestHandler::deleteEmptiedRoom);
}

void DeleteRoomRequestHandler::deleteEmptiedRoom()
{
    if (answerIfRoomIsGone())
        return;
    // The memberships read earlier are deleted by now, so the former members are passed along
    // explicitly.
    server()->engine()->roomEngine()->deleteRoomWhoseMembersLeft(m_request.roomId(), m_formerMembers);
    logAndAnswerDeleted();
}

// When this returns true the request has been finalized, so the caller must return at once without
// answering again.
bool DeleteRoomRequestHandler::answerIfRoomIsGone()
{
    const qint64 roomId = m_request.roomId();
    // Someone else may have deleted it between the turns.
    if (!server()->engine()->roomEngine()->roomByRoomId(roomId).isNull())
        return false;
    finalize(new client_server_protocol::DeleteRoomResponse(m_request.requestId(),
        client_server_protocol::ResponseError(EngineErrorText::roomNotFoundByRoomId(roomId))));
    return true;
}

void DeleteRoomRequestHandler::logAndAnswerDeleted()
{
    Engine *engine = server()->engine();
    qDebug().noquote() << QStringLiteral("Room Deleted, room ID: '%1', user '%2'")
                              .arg(m_request.roomId())
                              .arg(engine->userEngine()->userByUserId(userId()).userName());
    finalize(new client_server_protocol::DeleteRoomResponse(
        m_request.requestId(), client_server_protocol::ResponseError()));
}

} // namespace network_message_processor_impl
