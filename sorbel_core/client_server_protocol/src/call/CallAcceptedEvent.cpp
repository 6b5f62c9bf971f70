/*
 * Carries room, callee and caller of an accepted call through an argument list. Reading goes
 * through an ArgReader that moves on by one element per read, so the statements in fromArgs have
 * to follow the order of the appends in toArgs. Errors are checked once, after the last read.
 */
#include "call/CallAcceptedEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

CallAcceptedEvent::CallAcceptedEvent()
    : NetworkMessage(NetworkMessageType::CallAcceptedEvent, true)
{ }

CallAcceptedEvent::CallAcceptedEvent(qint64 roomId, qint64 calleeUserId, qint64 callerUserId)
    : NetworkMessage(NetworkMessageType::CallAcceptedEvent, false)
    , m_roomId(roomId)
    , m_calleeUserId(calleeUserId)
    , m_callerUserId(callerUserId)
{ }

CallAcceptedEvent CallAcceptedEvent::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The reads stay separate statements because C++ does not fix the order in which the arguments
    // of a constructor call are evaluated; nested there, the ids could change places.
    const qint64 roomId = reader.readInt64();
    const qint64 calleeUserId = reader.readInt64();
    const qint64 callerUserId = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return CallAcceptedEvent();
    }
    return CallAcceptedEvent(roomId, calleeUserId, callerUserId);
}

ArgList CallAcceptedEvent::toArgs() const
{
    // Room 5, callee 8 and caller 3 become [5, 8, 3], the callee before the caller.
    ArgList args;
    args.appendInt64(m_roomId);
    args.appendInt64(m_calleeUserId);
    args.appendInt64(m_callerUserId);
    return args;
}

QString CallAcceptedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CallAcceptedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_calleeUserId"), QString::number(m_calleeUserId));
    builder.add(QStringLiteral("m_callerUserId"), QString::number(m_callerUserId));
    return builder.toString();
}

} // namespace client_server_protocol
