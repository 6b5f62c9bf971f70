#pragma once

#include <QString>

#include "payload/PushPayload.h"

// A new text message in one of the recipient's rooms.
class TextMessagePushPayload : public PushPayload
{
public:
    TextMessagePushPayload(const QByteArray &serverId, qint64 recipientUserId, const QString &title,
        const QString &body, qint64 roomId, qint64 textMessageId);

    QString toString() const override;
    // The base members, "roomId", "textMessageId".
    QJsonObject toJsonObject() const override;
    // The base members, "title", "body", "roomId", "textMessageId".
    QJsonObject toExtendedJsonObject() const override;

    const QString &title() const { return m_title; }
    const QString &body() const { return m_body; }
    qint64 roomId() const { return m_roomId; }
    qint64 textMessageId() const { return m_textMessageId; }

    // "You have a new message": the visible text of a text-message push.
    static const QString &defaultNotificationText();

private:
    QString m_title;
    QString m_body;
    qint64 m_roomId = 0;
    qint64 m_textMessageId = 0;
};
