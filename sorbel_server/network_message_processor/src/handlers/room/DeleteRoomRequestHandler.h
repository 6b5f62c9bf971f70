#pragma once

#include "RequestHandler.h"
#include "room/DeleteRoomRequest.h"

#include <QtGlobal>

namespace network_message_processor_impl {

// Deletes a room; the engine removes its memberships, messages, attachments and picture with it.
//
// The messages of a room with a long history go first a few at a time, as a cleared history
// does (at most MaxDeletionsPerCall messages per engine call, each call announced as a clearing
// of the chat history, a turn ending after TurnBudgetMillis, the next after its commit), until
// no more than MaxMessagesAtOnce are left; then the room goes with the rest in one turn, as a
// room of normal size does from the start. The answer comes once the room is gone.
class DeleteRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteRoomRequest;

    static constexpr qsizetype MaxMessagesAtOnce = 2000;
    static constexpr qsizetype MaxDeletionsPerCall = 500;
    static constexpr qint64 TurnBudgetMillis = 20;

    explicit DeleteRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Deletes messages for up to TurnBudgetMillis, or the room once few are left.
    void deleteForOneTurn();
    // Deletes the room with what is left of it and answers.
    void deleteRoom();

    RequestType m_request;
};

} // namespace network_message_processor_impl
