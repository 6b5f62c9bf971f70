/*
 * Routes each push to the FCM or the APNs client by the session's client type and the server's
 * push options. The send overloads read the options for each push and go through dispatch, while
 * sendTextMessagePush takes options that the caller has read and reports what became of the push.
 */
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

// Both clients are children of this object and are deleted with it; the token manager is only
// borrowed.
PushNotificationClient::PushNotificationClient(PushTokenManager *pushTokenManager, QObject *parent)
    : QObject(parent)
    , m_pushTokenManager(pushTokenManager)
    , m_apnsClient(new ApnsClient(pushTokenManager, this))
    , m_fcmClient(new FcmClient(pushTokenManager, this))
{ }

PushNotificationClient::~PushNotificationClient() = default;

ServerPushNotificationOptions PushNotificationClient::options() const
{
    return m_pushTokenManager->engine()->serverPropertyEngine()->serverPushNotificationOptions();
}

// The payload keeps its static type through the template, so the matching send overload of the
// client is chosen at compile time. A platform that is switched off fails its condition, and the
// push falls through without a line.
template<typename Payload>
void PushNotificationClient::dispatch(
    const Payload &payload, const PushDeliveryContext &context, const ServerPushNotificationOptions &options)
{
    if (context.clientType() == ClientType::Android && options.isPushNotificationsEnabledForAndroid())
        m_fcmClient->send(payload, context);
    else if (context.clientType() == ClientType::iOS && options.isPushNotificationsEnabledForIOS())
        m_apnsClient->send(payload, context);
}

void PushNotificationClient::send(const NudgePushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context, options());
}

void PushNotificationClient::send(const TestPushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context, options());
}

void PushNotificationClient::send(const TextMessagePushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context, options());
}

void PushNotificationClient::send(const VoIpPushPayload &payload, const PushDeliveryContext &context)
{
    dispatch(payload, context, options());
}

PushNotificationClient::Handling PushNotificationClient::sendTextMessagePush(
    const TextMessagePushPayload &payload, const PushDeliveryContext &context,
    const ServerPushNotificationOptions &options)
{
    // A push without a device token goes on to be refused, with its own line, by the client.
    const bool hasDeviceToken = !context.clientDeviceToken().isEmpty();
    if (context.clientType() == ClientType::Android && options.isPushNotificationsEnabledForAndroid()) {
        // Asked before the payload is turned into JSON or encrypted, so a long run of pushes
        // without a token costs little, and the client's own count of lost pushes stays untouched.
        if (hasDeviceToken && !m_fcmClient->hasAccessToken())
            return Handling::MissingFcmAccessToken;
        m_fcmClient->send(payload, context);
        // Handed says only that the client took the push: one refused for its empty device token
        // is reported the same way.
        return Handling::Handed;
    }
    if (context.clientType() == ClientType::iOS && options.isPushNotificationsEnabledForIOS()) {
        if (hasDeviceToken && !m_apnsClient->hasAccessToken())
            return Handling::MissingApnsAccessToken;
        m_apnsClient->send(payload, context);
        return Handling::Handed;
    }
    // Reached by other client types and by platforms whose pushes are disabled.
    return Handling::Dropped;
}

} // namespace push_notification_sender_impl
