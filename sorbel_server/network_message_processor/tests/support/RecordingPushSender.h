#pragma once

#include "PushDeliveryContext.h"
#include "PushNotificationSender.h"

#include <QList>
#include <QtGlobal>

namespace processor_test {

// Records every push handed to it instead of sending it; a server is given it with
// SorbelServer::setPushNotificationSender.
class RecordingPushSender : public PushNotificationSender
{
public:
    enum class Kind { TextMessage, Nudge, VoIp, Test };

    struct Push
    {
        Kind kind;
        // The room; 0 for text-message and test pushes.
        qint64 roomId = 0;
        // The caller or the nudging user; 0 for text-message and test pushes.
        qint64 fromUserId = 0;
        PushDeliveryContext target;
    };

    RecordingPushSender();

    void sendTextMessagePushNotification(
        const TextMessage &textMessage, const PushDeliveryContext &context) override;
    void sendNudgePushNotification(
        qint64 senderUserId, qint64 roomId, const PushDeliveryContext &context) override;
    void sendVoIpPushNotification(
        qint64 roomId, qint64 callerUserId, const PushDeliveryContext &context) override;
    void sendTestPushNotification(const PushDeliveryContext &context) override;

    QList<Push> pushes;
};

} // namespace processor_test
