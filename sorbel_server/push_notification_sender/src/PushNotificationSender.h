#pragma once

#include "PushNotificationSenderSettings.h"

#include <QObject>
#include <QtGlobal>

class Engine;
class PushDeliveryContext;
class TextMessage;

// The one entry into push delivery. Callers decide who is addressed and call once per client
// session, with the session's PushDeliveryContext (UserSession::pushNotificationTarget).
//
// Every operation runs on the main thread and returns at once: it does nothing while pushes are
// disabled for Android and for iOS, otherwise it composes what the device shows and hands the
// push on. Text-message pushes wait in a delay queue and are dropped when the recipient reads the
// message in time; the other kinds leave at once. Network traffic happens later and nothing is
// reported back.
class PushNotificationSender : public QObject
{
    Q_OBJECT

public:
    // The sender with the production push services.
    static PushNotificationSender *create(Engine *engine, QObject *parent);
    // The sender with the given services and times (tests point them at a local server).
    static PushNotificationSender *create(
        Engine *engine, const PushNotificationSenderSettings &settings, QObject *parent);

    ~PushNotificationSender() override;

    // A new text message, for one session of one of the room's members.
    virtual void sendTextMessagePushNotification(
        const TextMessage &textMessage, const PushDeliveryContext &context)
        = 0;
    // senderUserId nudges the session's user in roomId.
    virtual void sendNudgePushNotification(
        qint64 senderUserId, qint64 roomId, const PushDeliveryContext &context)
        = 0;
    // callerUserId calls the session's user in roomId; addressed by the session's VoIP token.
    virtual void sendVoIpPushNotification(
        qint64 roomId, qint64 callerUserId, const PushDeliveryContext &context)
        = 0;
    // An administrator's test push.
    virtual void sendTestPushNotification(const PushDeliveryContext &context) = 0;

protected:
    explicit PushNotificationSender(QObject *parent);
};
