/*
 * Converts a nudge between its two ids and the positional argument list that travels over the
 * network, and prints it as text. fromArgs reads by index what toArgs appends, so both must agree
 * on the positions: room 7 nudged by user 42 becomes [7, 42].
 */
#include "nudge/NudgeEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

NudgeEvent::NudgeEvent()
    : NetworkMessage(NetworkMessageType::NudgeEvent, true)
{ }

NudgeEvent::NudgeEvent(qint64 roomId, qint64 senderUserId)
    : NetworkMessage(NetworkMessageType::NudgeEvent, false)
    , m_roomId(roomId)
    , m_senderUserId(senderUserId)
{ }

NudgeEvent NudgeEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    qint64 senderUserId = 0;
    // Both reads must succeed before an event is built. The null event returned otherwise also has
    // ids of 0, so callers tell it apart by isNull(), not by the ids.
    if (!args.getInt64(0, &roomId) || !args.getInt64(1, &senderUserId)) {
        qCritical() << "Wrong args:" << args.toString();
        return NudgeEvent();
    }
    return NudgeEvent(roomId, senderUserId);
}

ArgList NudgeEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_roomId);
    args.appendInt64(m_senderUserId);
    return args;
}

QString NudgeEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::NudgeEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_senderUserId"), QString::number(m_senderUserId));
    return builder.toString();
}

} // namespace client_server_protocol
