#pragma once

#include "PushNotificationSender.h"
#include "PushNotificationSenderSettings.h"
#include "TextMarkupType.h"

#include <QString>
#include <QtGlobal>

class Engine;
class EngineEvent;

namespace push_notification_sender_impl {

class PushNotificationClient;
class PushTokenManager;
class TextMessagePushQueue;

// The push sender: composes the texts, builds the payloads and hands them on, text-message
// pushes to the delay queue, the others to the push client at once. It creates and owns the
// token manager, the push client and the queue.
//
// The title and body of a text message are composed once and reused for its further sessions
// until the engine announces the next change (a renamed user or a changed message among them).
class PushNotificationSenderImpl : public PushNotificationSender
{
    Q_OBJECT

public:
    PushNotificationSenderImpl(
        Engine *engine, const PushNotificationSenderSettings &settings, QObject *parent);
    ~PushNotificationSenderImpl() override;

    void sendTextMessagePushNotification(
        const TextMessage &textMessage, const PushDeliveryContext &context) override;
    void sendNudgePushNotification(
        qint64 senderUserId, qint64 roomId, const PushDeliveryContext &context) override;
    void sendVoIpPushNotification(
        qint64 roomId, qint64 callerUserId, const PushDeliveryContext &context) override;
    void sendTestPushNotification(const PushDeliveryContext &context) override;

    PushTokenManager *pushTokenManager() const { return m_pushTokenManager; }
    PushNotificationClient *pushNotificationClient() const { return m_pushNotificationClient; }
    TextMessagePushQueue *textMessagePushQueue() const { return m_textMessagePushQueue; }

private:
    struct ComposedTexts
    {
        bool isValid = false;
        qint64 textMessageId = 0;
        qint64 authorUserId = 0;
        TextMarkupType textMarkupType;
        QString text;
        QString title;
        QString body;
    };

    bool isPushEnabled() const;
    // The user's display name; empty for a user that does not exist.
    QString displayName(qint64 userId) const;
    const ComposedTexts &composedTexts(const TextMessage &textMessage);
    void onEngineEvent(const EngineEvent &engineEvent);

    Engine *m_engine = nullptr;
    PushTokenManager *m_pushTokenManager = nullptr;
    PushNotificationClient *m_pushNotificationClient = nullptr;
    TextMessagePushQueue *m_textMessagePushQueue = nullptr;
    ComposedTexts m_composedTexts;
};

} // namespace push_notification_sender_impl
