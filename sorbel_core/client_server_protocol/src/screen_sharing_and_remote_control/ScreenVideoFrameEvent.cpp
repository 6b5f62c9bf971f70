/*
 * Wraps one screen frame with its room and its publisher for the list form. Where
 * SendScreenVideoFrameRequest starts with a request id, this event has none and names the
 * publisher instead, so the two lists are not interchangeable although both end with the frame.
 * The frame is treated as plain bytes from reading to writing.
 */
#include "screen_sharing_and_remote_control/ScreenVideoFrameEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ScreenVideoFrameEvent::ScreenVideoFrameEvent()
    : NetworkMessage(NetworkMessageType::ScreenVideoFrameEvent, true)
{ }

ScreenVideoFrameEvent::ScreenVideoFrameEvent(
    qint64 roomId, qint64 screenPublisherUserId, const QByteArray &screenVideoFrameData)
    : NetworkMessage(NetworkMessageType::ScreenVideoFrameEvent, false)
    , m_roomId(roomId)
    , m_screenPublisherUserId(screenPublisherUserId)
    , m_screenVideoFrameData(screenVideoFrameData)
{ }

ScreenVideoFrameEvent ScreenVideoFrameEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    qint64 screenPublisherUserId = 0;
    QByteArray screenVideoFrameData;
    // Failure of one element rejects the whole frame event, so a receiver never gets a frame with
    // a missing room or publisher. The frame's length and content are not checked here.
    if (!args.getInt64(0, &roomId) || !args.getInt64(1, &screenPublisherUserId)
        || !args.getByteArray(2, &screenVideoFrameData)) {
        qCritical() << "Wrong args:" << args.toString();
        return ScreenVideoFrameEvent();
    }
    return ScreenVideoFrameEvent(roomId, screenPublisherUserId, screenVideoFrameData);
}

ArgList ScreenVideoFrameEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_roomId);
    args.appendInt64(m_screenPublisherUserId);
    args.appendByteArray(m_screenVideoFrameData);
    return args;
}

QString ScreenVideoFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ScreenVideoFrameEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_screenPublisherUserId"), QString::number(m_screenPublisherUserId));
    // The length is printed in place of the frame: it is enough to spot an empty or unusually
    // large one, and keeps binary data out of this text.
    builder.add(
        QStringLiteral("m_screenVideoFrameData.length()"), QString::number(m_screenVideoFrameData.length()));
    return builder.toString();
}

} // namespace client_server_protocol
