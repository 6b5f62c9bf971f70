#pragma once

#include <QObject>

class NudgePushPayload;
class PushDeliveryContext;
class ServerPushNotificationOptions;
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

    // What became of a text-message push handed to sendTextMessagePush.
    enum class Handling {
        // Passed to FCM or APNs (which log what goes wrong from there on).
        Handed,
        // Not for a service that is switched on: dropped silently, as send does.
        Dropped,
        // For a service that has no access token yet: neither built nor logged; the caller
        // counts these and writes one line for many.
        MissingFcmAccessToken,
        MissingApnsAccessToken,
    };

    // The server's push options, read once for a run of pushes.
    ServerPushNotificationOptions options() const;
    // As send, under options read by the caller, for the queue's runs of pushes.
    Handling sendTextMessagePush(const TextMessagePushPayload &payload, const PushDeliveryContext &context,
        const ServerPushNotificationOptions &options);

private:
    template<typename Payload>
    void dispatch(const Payload &payload, const PushDeliveryContext &context,
        const ServerPushNotificationOptions &options);

    PushTokenManager *m_pushTokenManager = nullptr;
    ApnsClient *m_apnsClient = nullptr;
    FcmClient *m_fcmClient = nullptr;
};

} // namespace push_notification_sender_impl
