#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// A user stopped sharing its screen in a room. Arguments: [Int64 room id, Int64 screen
// publisher user id], read by position.
class ScreenSharingFinishedEvent : public NetworkMessage
{
public:
    ScreenSharingFinishedEvent();
    ScreenSharingFinishedEvent(qint64 roomId, qint64 screenPublisherUserId);
    ScreenSharingFinishedEvent(const ScreenSharingFinishedEvent &other) = default;

    static ScreenSharingFinishedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 screenPublisherUserId() const { return m_screenPublisherUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_screenPublisherUserId = 0;
};

} // namespace client_server_protocol
