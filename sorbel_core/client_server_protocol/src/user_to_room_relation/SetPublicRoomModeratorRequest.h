#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Makes a member of a public room a moderator of it, or takes that role away. Arguments:
// [Int32 request id, Int64 room id, Int64 target user id, Bool is moderator]: the room
// before the user. Answered by SetPublicRoomModeratorResponse.
class SetPublicRoomModeratorRequest : public Request
{
public:
    SetPublicRoomModeratorRequest();
    SetPublicRoomModeratorRequest(qint32 requestId, qint64 roomId, qint64 targetUserId, bool isModerator);
    SetPublicRoomModeratorRequest(const SetPublicRoomModeratorRequest &other) = default;

    static SetPublicRoomModeratorRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 targetUserId() const { return m_targetUserId; }
    bool isModerator() const { return m_isModerator; }

private:
    qint64 m_roomId = 0;
    qint64 m_targetUserId = 0;
    bool m_isModerator = false;
};

} // namespace client_server_protocol
