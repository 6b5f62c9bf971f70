/*
 * Carries the room and the caller of a ringing call through an argument list of two Int64
 * elements. The callee is not part of the message. fromArgs reads the indexes that toArgs fills,
 * and falls back to the default event if either read fails.
 */
#include "call/IncomingCallEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// Sets the flag that the constructor with values leaves false; the ids are 0 in this event and
// could not mark it as empty by themselves.
IncomingCallEvent::IncomingCallEvent()
    : NetworkMessage(NetworkMessageType::IncomingCallEvent, true)
{ }

IncomingCallEvent::IncomingCallEvent(qint64 roomId, qint64 callerUserId)
    : NetworkMessage(NetworkMessageType::IncomingCallEvent, false)
    , m_roomId(roomId)
    , m_callerUserId(callerUserId)
{ }

IncomingCallEvent IncomingCallEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    qint64 callerUserId = 0;
    if (!args.getInt64(0, &roomId) || !args.getInt64(1, &callerUserId)) {
        qCritical() << "Wrong args:" << args.toString();
        return IncomingCallEvent();
    }
    return IncomingCallEvent(roomId, callerUserId);
}

ArgList IncomingCallEvent::toArgs() const
{
    // Room 5 and caller 3 become [5, 3].
    ArgList args;
    args.appendInt64(m_roomId);
    args.appendInt64(m_callerUserId);
    return args;
}

QString IncomingCallEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::IncomingCallEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_callerUserId"), QString::number(m_callerUserId));
    return builder.toString();
}

} // namespace client_server_protocol
