/*
 * Gives the end of a user's screen sharing its list form and its log text. Unlike
 * NotifyScreenSharingFinishedCommand, which holds just a room id, it also names the publisher, so
 * a receiver can tell whose sharing ended. fromArgs returns the null event when either id can't be
 * read.
 */
#include "screen_sharing_and_remote_control/ScreenSharingFinishedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ScreenSharingFinishedEvent::ScreenSharingFinishedEvent()
    : NetworkMessage(NetworkMessageType::ScreenSharingFinishedEvent, true)
{ }

ScreenSharingFinishedEvent::ScreenSharingFinishedEvent(qint64 roomId, qint64 screenPublisherUserId)
    : NetworkMessage(NetworkMessageType::ScreenSharingFinishedEvent, false)
    , m_roomId(roomId)
    , m_screenPublisherUserId(screenPublisherUserId)
{ }

ScreenSharingFinishedEvent ScreenSharingFinishedEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    qint64 screenPublisherUserId = 0;
    // Both ids are needed: with [12] the room id is read, but the missing second element leads to
    // the null event, whose ids are both 0.
    if (!args.getInt64(0, &roomId) || !args.getInt64(1, &screenPublisherUserId)) {
        qCritical() << "Wrong args:" << args.toString();
        return ScreenSharingFinishedEvent();
    }
    return ScreenSharingFinishedEvent(roomId, screenPublisherUserId);
}

ArgList ScreenSharingFinishedEvent::toArgs() const
{
    ArgList args;
    // The room id goes first because fromArgs takes position 0 as the room; the publisher id has
    // the same type, so a reversed order would go unnoticed.
    args.appendInt64(m_roomId);
    args.appendInt64(m_screenPublisherUserId);
    return args;
}

QString ScreenSharingFinishedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ScreenSharingFinishedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_screenPublisherUserId"), QString::number(m_screenPublisherUserId));
    return builder.toString();
}

} // namespace client_server_protocol
