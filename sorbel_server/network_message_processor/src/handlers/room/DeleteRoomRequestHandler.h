#pragma once

#include "FlatSet.h"
#include "RequestHandler.h"
#include "room/DeleteRoomRequest.h"

#include <QList>
#include <QtGlobal>

namespace network_message_processor_impl {

// Deletes a room; the engine removes its memberships, messages, attachments and picture with it.
//
// The messages of a room with a long history go first a few at a time, as a cleared history
// does (at most MaxDeletionsPerCall messages per engine call, each call announced as a clearing
// of the chat history, a turn ending after TurnBudgetMillis, the next after its commit), until
// no more than MaxMessagesAtOnce are left; then the room goes with the rest in one turn, as a
// room of normal size does from the start.
//
// A room of more than MaxMembersAtOnce members is emptied over turns as well: its members are
// read MaxMembersPerCall at a time (turns of reading only), then its picture is deleted, then
// their memberships MaxMembersPerCall per engine call, each announced as the room's deletion
// announces it (naming every member the room had), each turn committed before the next; then the
// room goes with the rest. So the members hear of the picture while still members, as they do
// when the room goes in one turn, and no turn grows with the room. The answer comes once the room
// is gone.
class DeleteRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteRoomRequest;

    static constexpr qsizetype MaxMessagesAtOnce = 2000;
    static constexpr qsizetype MaxDeletionsPerCall = 500;
    static constexpr qsizetype MaxMembersAtOnce = 1000;
    static constexpr int MaxMembersPerCall = 500;
    static constexpr qint64 TurnBudgetMillis = 20;

    explicit DeleteRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Deletes messages for up to TurnBudgetMillis, or goes on to the room once few are left.
    void deleteForOneTurn();
    // Deletes the room with what is left of it and answers, or starts emptying a large room.
    void deleteRoom();
    // Reads the members of a large room for up to TurnBudgetMillis.
    void readMembersForOneTurn();
    // Deletes the picture (in the first of these turns) and memberships for up to
    // TurnBudgetMillis.
    void deleteMembersForOneTurn();
    // Deletes the emptied room with the rest and answers.
    void deleteEmptiedRoom();
    // Answers that the room is gone (someone else deleted it between the turns); true then.
    bool answerIfRoomIsGone();
    void logAndAnswerDeleted();

    RequestType m_request;
    // The members read so far, ascending, and then the room's members before any left.
    QList<qint64> m_memberList;
    FlatSet<qint64> m_formerMembers;
    qsizetype m_membersDeleted = 0;
    bool m_isPictureDeleted = false;
};

} // namespace network_message_processor_impl
