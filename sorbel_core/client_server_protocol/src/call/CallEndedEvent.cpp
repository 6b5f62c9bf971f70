/*
 * Carries the end of a call through an argument list, with the reason travelling as its number.
 * Failure has two levels: an element that cannot be read discards the whole event, while a
 * readable but unlisted reason number keeps the event and its ids.
 */
#include "call/CallEndedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The true flag, false in the other constructor, sets this empty event apart from one whose ids
// are 0 and whose reason is Unknown.
CallEndedEvent::CallEndedEvent()
    : NetworkMessage(NetworkMessageType::CallEndedEvent, true)
{ }

CallEndedEvent::CallEndedEvent(
    qint64 roomId, qint64 callEnderUserId, CallEndReason callEndReason, qint64 callerUserId)
    : NetworkMessage(NetworkMessageType::CallEndedEvent, false)
    , m_roomId(roomId)
    , m_callEnderUserId(callEnderUserId)
    , m_callEndReason(callEndReason)
    , m_callerUserId(callerUserId)
{ }

CallEndedEvent CallEndedEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    qint64 callEnderUserId = 0;
    // Held as a plain number until all reads have succeeded, since it may match no enumerator.
    qint8 callEndReasonValue = 0;
    qint64 callerUserId = 0;
    if (!args.getInt64(0, &roomId) || !args.getInt64(1, &callEnderUserId)
        || !args.getInt8(2, &callEndReasonValue) || !args.getInt64(3, &callerUserId)) {
        qCritical() << "Wrong args:" << args.toString();
        return CallEndedEvent();
    }
    // [5, 8, 3, 2] becomes room 5, call ender 8, CallDeclined and caller 2. With 50 in place of
    // the 3, only the reason changes, to Unknown.
    return CallEndedEvent(roomId, callEnderUserId, CallEndReason::fromInt(callEndReasonValue), callerUserId);
}

ArgList CallEndedEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_roomId);
    args.appendInt64(m_callEnderUserId);
    args.appendInt8(m_callEndReason.value());
    args.appendInt64(m_callerUserId);
    return args;
}

QString CallEndedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CallEndedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_callEnderUserId"), QString::number(m_callEnderUserId));
    builder.add(QStringLiteral("m_callEndReason.name()"), m_callEndReason.name());
    builder.add(QStringLiteral("m_callerUserId"), QString::number(m_callerUserId));
    return builder.toString();
}

} // namespace client_server_protocol
