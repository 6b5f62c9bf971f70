#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// The screen publisher stopped sharing its screen in a room. Arguments: [Int64 room id].
class NotifyScreenSharingFinishedCommand : public NetworkMessage
{
public:
    NotifyScreenSharingFinishedCommand();
    explicit NotifyScreenSharingFinishedCommand(qint64 roomId);
    NotifyScreenSharingFinishedCommand(const NotifyScreenSharingFinishedCommand &other) = default;

    static NotifyScreenSharingFinishedCommand fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId = 0;
};

} // namespace client_server_protocol
