#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Creates a public room as a copy of another one under a new name. Arguments: [Int32
// request id, Int64 id of the room to clone, String name of the copy]. Its print form
// carries no request id. Answered by ClonePublicRoomResponse.
class ClonePublicRoomRequest : public Request
{
public:
    ClonePublicRoomRequest();
    ClonePublicRoomRequest(qint32 requestId, qint64 roomIdToBeCloned, const QString &clonedRoomName);
    ClonePublicRoomRequest(const ClonePublicRoomRequest &other) = default;

    static ClonePublicRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomIdToBeCloned() const { return m_roomIdToBeCloned; }
    const QString &clonedRoomName() const { return m_clonedRoomName; }

private:
    qint64 m_roomIdToBeCloned = 0;
    QString m_clonedRoomName;
};

} // namespace client_server_protocol
