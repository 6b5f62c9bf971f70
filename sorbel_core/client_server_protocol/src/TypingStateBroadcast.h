#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells that a user started or stopped typing in a room; the server relays it to the room's
// other connections as it came. Arguments: [Int64 user id, Int64 room id, Bool is typing,
// Int64 id of the text message being edited, Int64 a further id that the server only
// carries]; the last two were added later and are -1 when a shorter list leaves them out.
// The further id is not printed.
class TypingStateBroadcast : public NetworkMessage
{
public:
    // The null broadcast: ids 0, not typing, edited message -1, further id 0.
    TypingStateBroadcast();
    TypingStateBroadcast(
        qint64 userId, qint64 roomId, bool isTyping, qint64 editingTextMessageId, qint64 extraId);
    TypingStateBroadcast(const TypingStateBroadcast &other) = default;

    static TypingStateBroadcast fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    bool isTyping() const { return m_isTyping; }
    // -1 for none.
    qint64 editingTextMessageId() const { return m_editingTextMessageId; }
    // -1 for none.
    qint64 extraId() const { return m_extraId; }

private:
    static constexpr qint64 NoId = -1;

    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    bool m_isTyping = false;
    qint64 m_editingTextMessageId = NoId;
    qint64 m_extraId = 0;
};

} // namespace client_server_protocol
