#include "impl/PushNotificationClient.h"

#include "Engine.h"
#include "PushDeliveryContext.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "impl/ApnsClient.h"
#include "impl/FcmClient.h"
#include "impl/PushTokenManager.h"
#include "payload/NudgePushPayload.h"
#include "payload/TestPushPayload.h"
#include "payload/TextMessagePushPayload.h"
#include "payload/VoIpPushPayload.h"

namespace push_notification_sender_impl {

PushNotificationClient::PushNotificationClient(PushTokenManager *pushTokenManager, QObject *parent)
    : QObject(parent)
    , m_pushTokenManager(pushTokenManager)
    , m_apnsClient(new ApnsClient(pushTokenManager, this))
    , m_fcmClient(new FcmClient(pushTokenManager, this))
{ }

PushNotificationClient::~PushNotificationClient() = default;

template<typename Payload>
void PushNotificationClient::dispatch(const Payload &payload, const PushDeliveryContext &context)
{
    const ServerPushNotificationOptions options
        = m_pushTokenManager->engine()->serverPropertyEngine()->serverPushNotificationOptions();
    if (context.clientType() == ClientType::Android && options.isPushNotificationsEnabledForAndroid())
        m_fcmClient->send(payload, context);
    else if (context.clientType() == ClientType::iOS && options.isPushNotificationsEnabledForIOS())
        m_apnsClient->send(payload, context);
}

void PushNotificationClient::send(const NudgePushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context);
}

void PushNotificationClient::send(const TestPushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context);
}

void PushNotificationClient::send(const TextMessagePushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context);
}

void PushNotificationClient::send(const VoIpPushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context);
}

} // namespace push_notification_sender_impl
