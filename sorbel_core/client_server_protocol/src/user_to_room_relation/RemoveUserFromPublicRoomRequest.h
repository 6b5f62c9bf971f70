#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Removes a user from a public room. Arguments: [Int32 request id, Int64 user id, Int64 room id]: the user
// before the room. Its print form carries no request id. Answered by RemoveUserFromPublicRoomResponse.
class RemoveUserFromPublicRoomRequest : public Request
{
public:
    RemoveUserFromPublicRoomRequest();
    RemoveUserFromPublicRoomRequest(qint32 requestId, qint64 userId, qint64 roomId);
    RemoveUserFromPublicRoomRequest(const RemoveUserFromPublicRoomRequest &other) = default;

    static RemoveUserFromPublicRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
};

} // namespace client_server_protocol
