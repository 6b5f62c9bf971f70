#pragma once

#include <QObject>

class NudgePushPayload;
class PushDeliveryContext;
class TestPushPayload;
class TextMessagePushPayload;
class VoIpPushPayload;

namespace push_notification_sender_impl {

class ApnsClient;
class FcmClient;
class PushTokenManager;

// Hands a push to FCM for an Android session and to APNs for an iOS session while that
// platform's pushes are enabled; drops it silently otherwise.
class PushNotificationClient : public QObject
{
public:
    PushNotificationClient(PushTokenManager *pushTokenManager, QObject *parent);
    ~PushNotificationClient() override;

    void send(const NudgePushPayload &payload, const PushDeliveryContext &context);
    void send(const TestPushPayload &payload, const PushDeliveryContext &context);
    void send(const TextMessagePushPayload &payload, const PushDeliveryContext &context);
    void send(const VoIpPushPayload &payload, const PushDeliveryContext &context);

private:
    template<typename Payload> void dispatch(const Payload &payload, const PushDeliveryContext &context);

    PushTokenManager *m_pushTokenManager = nullptr;
    ApnsClient *m_apnsClient = nullptr;
    FcmClient *m_fcmClient = nullptr;
};

} // namespace push_notification_sender_impl
