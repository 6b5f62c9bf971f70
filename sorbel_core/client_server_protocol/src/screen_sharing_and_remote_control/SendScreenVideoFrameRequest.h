#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// One encoded frame of the publisher's screen for the members of a room. Arguments: [Int32
// request id, Int64 room id, ByteArray frame], read by position; the frame bytes are carried
// unchanged (empty ones too) and never printed, only their length. Answered by
// SendScreenVideoFrameResponse, also on refusal. Never compressed.
class SendScreenVideoFrameRequest : public Request
{
public:
    SendScreenVideoFrameRequest();
    SendScreenVideoFrameRequest(qint32 requestId, qint64 roomId, const QByteArray &screenVideoFrameData);
    SendScreenVideoFrameRequest(const SendScreenVideoFrameRequest &other) = default;

    static SendScreenVideoFrameRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const QByteArray &screenVideoFrameData() const { return m_screenVideoFrameData; }

private:
    qint64 m_roomId = 0;
    QByteArray m_screenVideoFrameData;
};

// Answers a SendScreenVideoFrameRequest. Arguments: [Int32 request id, ByteArray error].
class SendScreenVideoFrameResponse : public ResponseWithoutFields<SendScreenVideoFrameResponse,
                                         NetworkMessageType::SendScreenVideoFrameResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
