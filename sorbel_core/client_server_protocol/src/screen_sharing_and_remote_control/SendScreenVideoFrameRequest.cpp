/*
 * Brings one encoded frame from the publisher into list form and back. The list names no
 * publisher, just the request id, the room and the frame. fromArgs either fills all three values
 * or returns a default-constructed request, so a half-read frame is not passed on.
 */
#include "screen_sharing_and_remote_control/SendScreenVideoFrameRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SendScreenVideoFrameRequest::SendScreenVideoFrameRequest()
    : Request(NetworkMessageType::SendScreenVideoFrameRequest)
{ }

SendScreenVideoFrameRequest::SendScreenVideoFrameRequest(
    qint32 requestId, qint64 roomId, const QByteArray &screenVideoFrameData)
    : Request(NetworkMessageType::SendScreenVideoFrameRequest, requestId)
    , m_roomId(roomId)
    , m_screenVideoFrameData(screenVideoFrameData)
{ }

SendScreenVideoFrameRequest SendScreenVideoFrameRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QByteArray screenVideoFrameData;
    // The types differ by position: Int32 for the request id, then Int64, then bytes. A
    // ScreenVideoFrameEvent list also has bytes at position 2, but begins with an Int64 room id.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId)
        || !args.getByteArray(2, &screenVideoFrameData)) {
        qCritical() << "Wrong args:" << args.toString();
        return SendScreenVideoFrameRequest();
    }
    return SendScreenVideoFrameRequest(requestId, roomId, screenVideoFrameData);
}

ArgList SendScreenVideoFrameRequest::toArgs() const
{
    ArgList args;
    // The request id comes from the base class and must be written first. For request 5 in room 12
    // with a 900-byte frame the list is [5, 12, 900 bytes].
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendByteArray(m_screenVideoFrameData);
    return args;
}

QString SendScreenVideoFrameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SendScreenVideoFrameRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(
        QStringLiteral("m_screenVideoFrameData.length()"), QString::number(m_screenVideoFrameData.length()));
    return builder.toString();
}

} // namespace client_server_protocol
