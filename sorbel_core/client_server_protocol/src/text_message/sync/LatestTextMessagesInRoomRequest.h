#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the newest text messages of a room whose ids are greater than a given id, at
// most a given number. Arguments: [Int32 request id, Int64 room id, Int64 greater-than text
// message id, Int32 maximum count]; any count is accepted. Answered by
// LatestTextMessagesInRoomResponse.
class LatestTextMessagesInRoomRequest : public Request
{
public:
    LatestTextMessagesInRoomRequest();
    LatestTextMessagesInRoomRequest(
        qint32 requestId, qint64 roomId, qint64 greaterThanTextMessageId, qint32 maxTextMessagesLimit);
    LatestTextMessagesInRoomRequest(const LatestTextMessagesInRoomRequest &other) = default;

    static LatestTextMessagesInRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 greaterThanTextMessageId() const { return m_greaterThanTextMessageId; }
    qint32 maxTextMessagesLimit() const { return m_maxTextMessagesLimit; }

private:
    qint64 m_roomId = 0;
    qint64 m_greaterThanTextMessageId = 0;
    qint32 m_maxTextMessagesLimit = 0;
};

} // namespace client_server_protocol
