#pragma once

#include <QString>

#include "payload/PushPayload.h"

// An incoming call; the recipient is the callee.
class VoIpPushPayload : public PushPayload
{
public:
    VoIpPushPayload(const QByteArray &serverId, qint64 recipientUserId, const QString &callerUserName,
        qint64 callerUserId, qint64 roomId);

    QString toString() const override;
    // "type", "serverId", "callerUserId", "calleeUserId" (the recipient), "roomId".
    QJsonObject toJsonObject() const override;
    // The base members and the "callkit." members of the call; "callkit.callerUserName" only
    // when the caller's name is not empty.
    QJsonObject toExtendedJsonObject() const override;

    const QString &callerUserName() const { return m_callerUserName; }
    qint64 callerUserId() const { return m_callerUserId; }
    qint64 roomId() const { return m_roomId; }

private:
    QString m_callerUserName;
    qint64 m_callerUserId = 0;
    qint64 m_roomId = 0;
};
