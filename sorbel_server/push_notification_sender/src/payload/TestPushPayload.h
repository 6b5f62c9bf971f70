#pragma once

#include <QString>

#include "payload/PushPayload.h"

// An administrator's test push.
class TestPushPayload : public PushPayload
{
public:
    TestPushPayload(
        const QByteArray &serverId, qint64 recipientUserId, const QString &title, const QString &body);

    QString toString() const override;
    // The base members, "title", "body".
    QJsonObject toExtendedJsonObject() const override;

    const QString &title() const { return m_title; }
    const QString &body() const { return m_body; }

    // "Test Push Notification": the visible text of a test push.
    static const QString &defaultNotificationText();

private:
    QString m_title;
    QString m_body;
};
