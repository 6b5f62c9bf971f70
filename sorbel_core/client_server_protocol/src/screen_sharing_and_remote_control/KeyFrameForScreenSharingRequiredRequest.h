#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// A viewer asks a screen publisher for a key frame. Arguments: [Int32 request id, Int64 room
// id, Int64 screen publisher user id], read by position. Answered by
// KeyFrameForScreenSharingRequiredResponse.
class KeyFrameForScreenSharingRequiredRequest : public Request
{
public:
    KeyFrameForScreenSharingRequiredRequest();
    KeyFrameForScreenSharingRequiredRequest(qint32 requestId, qint64 roomId, qint64 screenPublisherUserId);
    KeyFrameForScreenSharingRequiredRequest(const KeyFrameForScreenSharingRequiredRequest &other) = default;

    static KeyFrameForScreenSharingRequiredRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 screenPublisherUserId() const { return m_screenPublisherUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_screenPublisherUserId = 0;
};

// Answers a KeyFrameForScreenSharingRequiredRequest. Arguments: [Int32 request id, ByteArray
// error].
class KeyFrameForScreenSharingRequiredResponse
    : public ResponseWithoutFields<KeyFrameForScreenSharingRequiredResponse,
          NetworkMessageType::KeyFrameForScreenSharingRequiredResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
