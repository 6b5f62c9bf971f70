#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Asks a screen publisher for a key frame of its screen stream in a room. Arguments: [Int64
// room id].
class KeyFrameForScreenSharingRequiredEvent : public NetworkMessage
{
public:
    KeyFrameForScreenSharingRequiredEvent();
    explicit KeyFrameForScreenSharingRequiredEvent(qint64 roomId);
    KeyFrameForScreenSharingRequiredEvent(const KeyFrameForScreenSharingRequiredEvent &other) = default;

    static KeyFrameForScreenSharingRequiredEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId = 0;
};

} // namespace client_server_protocol
