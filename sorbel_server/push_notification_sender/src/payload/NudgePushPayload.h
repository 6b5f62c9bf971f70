#pragma once

#include <QString>

#include "payload/PushPayload.h"

// Another user nudges the recipient in a room.
class NudgePushPayload : public PushPayload
{
public:
    NudgePushPayload(const QByteArray &serverId, qint64 recipientUserId, const QString &title,
        const QString &body, qint64 roomId, qint64 senderUserId);

    QString toString() const override;
    // The base members, "roomId", "senderUserId".
    QJsonObject toJsonObject() const override;
    // The base members, "title", "body", "roomId", "senderUserId".
    QJsonObject toExtendedJsonObject() const override;

    const QString &title() const { return m_title; }
    const QString &body() const { return m_body; }
    qint64 roomId() const { return m_roomId; }
    qint64 senderUserId() const { return m_senderUserId; }

    // "Someone is nudging you": the visible text of a nudge push.
    static const QString &defaultNotificationText();

private:
    QString m_title;
    QString m_body;
    qint64 m_roomId = 0;
    qint64 m_senderUserId = 0;
};
