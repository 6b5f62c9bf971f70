#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for one page of the text messages of a room, or of the discussion under one
// top-level message, on one side of a boundary message. Clients send [Int32 request id,
// Int64 room id, Int64 boundary text message id, Int32 maximum count, Bool next]; such a
// list carries no parent id, which then is 0. The list written here has the parent id
// after the room id: [Int32, Int64 room id, Int64 parent text message id, Int64 boundary
// id, Int32 maximum count, Bool next], and is read back by the kind of its element 3 (an
// Int64 there, an Int32 in the clients' list). Answered by TextMessagesInRoomResponse.
class TextMessagesInRoomRequest : public Request
{
public:
    enum class Direction {
        // The messages before the boundary id.
        Previous = 0,
        // The messages after the boundary id.
        Next = 1,
    };

    TextMessagesInRoomRequest();
    TextMessagesInRoomRequest(qint32 requestId, qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, qint32 maxTextMessagesLimit, Direction direction);
    TextMessagesInRoomRequest(const TextMessagesInRoomRequest &other) = default;

    static TextMessagesInRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    // 0 for the room's top-level messages.
    qint64 parentTextMessageId() const { return m_parentTextMessageId; }
    qint64 boundaryTextMessageId() const { return m_boundaryTextMessageId; }
    qint32 maxTextMessagesLimit() const { return m_maxTextMessagesLimit; }
    Direction direction() const { return m_direction; }

private:
    qint64 m_roomId = 0;
    qint64 m_parentTextMessageId = 0;
    qint64 m_boundaryTextMessageId = 0;
    qint32 m_maxTextMessagesLimit = 0;
    Direction m_direction = Direction::Previous;
};

} // namespace client_server_protocol
