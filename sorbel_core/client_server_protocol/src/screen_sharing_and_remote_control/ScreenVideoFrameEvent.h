#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>

namespace client_server_protocol {

// One frame of a user's shared screen, passed on to a room's members with the bytes of the
// request as they came. Arguments: [Int64 room id, Int64 screen publisher user id,
// ByteArray frame], read by position; the frame is never printed, only its length. Never
// compressed.
class ScreenVideoFrameEvent : public NetworkMessage
{
public:
    ScreenVideoFrameEvent();
    ScreenVideoFrameEvent(
        qint64 roomId, qint64 screenPublisherUserId, const QByteArray &screenVideoFrameData);
    ScreenVideoFrameEvent(const ScreenVideoFrameEvent &other) = default;

    static ScreenVideoFrameEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 screenPublisherUserId() const { return m_screenPublisherUserId; }
    const QByteArray &screenVideoFrameData() const { return m_screenVideoFrameData; }

private:
    qint64 m_roomId = 0;
    qint64 m_screenPublisherUserId = 0;
    QByteArray m_screenVideoFrameData;
};

} // namespace client_server_protocol
