#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>

namespace client_server_protocol {

// Keyboard or mouse input of the controlling user (the master) for the computer of the
// controlled user (the slave), sent by the master's client and relayed unchanged. Arguments:
// [Int64 room id, Int64 master user id, Int64 slave user id, ByteArray input event], read by
// position. The input bytes are the clients' own form: never examined, never printed (only
// their size).
class RemoteUserInputEvent : public NetworkMessage
{
public:
    RemoteUserInputEvent();
    RemoteUserInputEvent(qint64 roomId, qint64 masterUserId, qint64 slaveUserId, const QByteArray &eventData);
    RemoteUserInputEvent(const RemoteUserInputEvent &other) = default;

    static RemoteUserInputEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 masterUserId() const { return m_masterUserId; }
    qint64 slaveUserId() const { return m_slaveUserId; }
    const QByteArray &eventData() const { return m_eventData; }

private:
    qint64 m_roomId = 0;
    qint64 m_masterUserId = 0;
    qint64 m_slaveUserId = 0;
    QByteArray m_eventData;
};

} // namespace client_server_protocol
