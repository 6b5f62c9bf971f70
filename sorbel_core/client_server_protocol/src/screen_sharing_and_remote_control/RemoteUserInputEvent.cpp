/*
 * Transports one input event from the controlling to the controlled user together with the room
 * and both user ids. The input bytes pass from fromArgs through the object to toArgs without being
 * interpreted, so a list with well-formed elements is accepted whatever the bytes mean. A list
 * that fails gives the null event.
 */
#include "screen_sharing_and_remote_control/RemoteUserInputEvent.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

RemoteUserInputEvent::RemoteUserInputEvent()
    : NetworkMessage(NetworkMessageType::RemoteUserInputEvent, true)
{ }

RemoteUserInputEvent::RemoteUserInputEvent(
    qint64 roomId, qint64 masterUserId, qint64 slaveUserId, const QByteArray &eventData)
    : NetworkMessage(NetworkMessageType::RemoteUserInputEvent, false)
    , m_roomId(roomId)
    , m_masterUserId(masterUserId)
    , m_slaveUserId(slaveUserId)
    , m_eventData(eventData)
{ }

RemoteUserInputEvent RemoteUserInputEvent::fromArgs(const ArgList &args)
{
    qint64 roomId = 0;
    qint64 masterUserId = 0;
    qint64 slaveUserId = 0;
    QByteArray eventData;
    // Positions 0 to 2 are all Int64, so the types can't reveal a mix-up: for [9, 21, 22, bytes],
    // 21 is the master and 22 the slave. This order, the one in toArgs and the one of the
    // constructor parameters have to change together.
    if (!args.getInt64(0, &roomId) || !args.getInt64(1, &masterUserId) || !args.getInt64(2, &slaveUserId)
        || !args.getByteArray(3, &eventData)) {
        qCritical() << "Wrong args:" << args.toString();
        return RemoteUserInputEvent();
    }
    return RemoteUserInputEvent(roomId, masterUserId, slaveUserId, eventData);
}

ArgList RemoteUserInputEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_roomId);
    args.appendInt64(m_masterUserId);
    args.appendInt64(m_slaveUserId);
    args.appendByteArray(m_eventData);
    return args;
}

QString RemoteUserInputEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RemoteUserInputEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_masterUserId"), QString::number(m_masterUserId));
    builder.add(QStringLiteral("m_slaveUserId"), QString::number(m_slaveUserId));
    // The text shows the byte count in place of the input, so 16 bytes appear as
    // QByteArray[size=16].
    builder.add(QStringLiteral("m_eventData"),
        QStringLiteral("QByteArray[size=") + QString::number(m_eventData.size()) + QLatin1Char(']'));
    return builder.toString();
}

} // namespace client_server_protocol
