/*
 * Converts between the argument list of this event and an object, and prints the object for logs.
 * A received list goes through fromArgs, which gives back a filled event or, for a list it can't
 * read, the null one. The outcome is told by isNull() alone, so a receiver has to ask it before
 * using the room id, which is 0 in a null event.
 */
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

KeyFrameForScreenSharingRequiredEvent::KeyFrameForScreenSharingRequiredEvent()
    : NetworkMessage(NetworkMessageType::KeyFrameForScreenSharingRequiredEvent, true)
{ }

KeyFrameForScreenSharingRequiredEvent::KeyFrameForScreenSharingRequiredEvent(qint64 roomId)
    : NetworkMessage(NetworkMessageType::KeyFrameForScreenSharingRequiredEvent, false)
    , m_roomId(roomId)
{ }

KeyFrameForScreenSharingRequiredEvent KeyFrameForScreenSharingRequiredEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    if (!args.getInt64(0, &roomId)) {
        qCritical() << "Wrong args:" << args.toString();
        return KeyFrameForScreenSharingRequiredEvent();
    }
    return KeyFrameForScreenSharingRequiredEvent(roomId);
}

ArgList KeyFrameForScreenSharingRequiredEvent::toArgs() const
{
    ArgList args;
    // The null mark is not written: a null event gives [0], which fromArgs reads back as a
    // non-null event for room 0.
    args.appendInt64(m_roomId);
    return args;
}

QString KeyFrameForScreenSharingRequiredEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::KeyFrameForScreenSharingRequiredEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    return builder.toString();
}

} // namespace client_server_protocol
