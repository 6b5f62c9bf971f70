/*
 * Builds FCM requests from push payloads. The nudge, test and text-message overloads choose a
 * channel and a sound and go through sendPayload, which adds the encrypted content, to the JSON
 * overload of send, which addresses the client device token. Calls build their message themselves
 * for the VoIP token. Both routes end in postRequest, which takes the access token from the token
 * manager and the project from the server's current options.
 */
#include "impl/FcmClient.h"

#include "Engine.h"
#include "PushDeliveryContext.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "impl/PushRequestPoster.h"
#include "impl/PushTokenManager.h"
#include "payload/NudgePushPayload.h"
#include "payload/TestPushPayload.h"
#include "payload/TextMessagePushPayload.h"
#include "payload/VoIpPushPayload.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QUrl>

namespace push_notification_sender_impl {

FcmClient::FcmClient(PushTokenManager *pushTokenManager, QObject *parent)
    : QObject(parent)
    , m_pushTokenManager(pushTokenManager)
    , m_missingAccessTokenLog(QStringLiteral("FCM"), this)
{ }

FcmClient::~FcmClient() = default;

// Asks the token manager anew on each call, so a token that arrives later is noticed without any
// signal.
bool FcmClient::hasAccessToken() const
{
    return !m_pushTokenManager->pushTokens().fcmPushToken().accessToken().isEmpty();
}

void FcmClient::send(const NudgePushPayload &payload, const PushDeliveryContext &context)
{
    // A nudge has its own channel as well as its own sound; the test and text-message pushes use
    // the default for both.
    sendPayload(payload, context, NudgePushPayload::defaultNotificationText(), QStringLiteral("nudge"),
        QStringLiteral("nudge.wav"));
}

void FcmClient::send(const TestPushPayload &payload, const PushDeliveryContext &context)
{
    sendPayload(payload, context, TestPushPayload::defaultNotificationText(), QStringLiteral("default"),
        QStringLiteral("default"));
}

void FcmClient::send(const TextMessagePushPayload &payload, const PushDeliveryContext &context)
{
    sendPayload(payload, context, TextMessagePushPayload::defaultNotificationText(),
        QStringLiteral("default"), QStringLiteral("default"));
}

void FcmClient::sendPayload(const PushPayload &payload, const PushDeliveryContext &context,
    const QString &notificationText, const QString &channelId, const QString &sound)
{
    QJsonObject data = payload.toJsonObject();
    if (!context.pushNotificationEncryptionKey().isEmpty()) {
        QJsonObject extended = payload.toExtendedJsonObject();
        // The channel goes into the encrypted object here and into the plain data in send, so the
        // decrypted content names it too.
        extended.insert(QStringLiteral("channel_id"), channelId);
        // Base64 keeps the whole encrypted object a single string, which FCM requires of each
        // value under data.
        data.insert(QStringLiteral("sorbel.message"),
            PushRequestPoster::encryptToBase64(extended, context.pushNotificationEncryptionKey()));
    }
    send(data, context, notificationText, channelId, sound);
}

void FcmClient::send(const QJsonObject &data, const PushDeliveryContext &context,
    const QString & /*notificationText: the application on the device shows its own*/,
    const QString &channelId, const QString &sound)
{
    // This check precedes the one for the access token, so a missing device token is logged here
    // and never counted as a lost push.
    if (context.clientDeviceToken().isEmpty()) {
        qCritical() << "Empty clientDeviceToken";
        return;
    }
    QJsonObject dataObject {
        {QStringLiteral("channel_id"), channelId},
        {QStringLiteral("sound"), sound},
    };
    // Payload members are inserted last and replace equal keys: a payload member named sound would
    // win over the argument.
    for (auto it = data.begin(); it != data.end(); ++it)
        dataObject.insert(it.key(), it.value());
    // There is no notification member, so Android leaves the display to the application. High
    // priority lets the message through while the device is dozing.
    const QJsonObject message {
        {QStringLiteral("token"), context.clientDeviceToken()},
        {QStringLiteral("data"), dataObject},
        {QStringLiteral("android"), QJsonObject {{QStringLiteral("priority"), QStringLiteral("high")}}},
    };
    postRequest(QJsonObject {{QStringLiteral("message"), message}});
}

QJsonObject FcmClient::callObject(const VoIpPushPayload &payload)
{
    QJsonObject object {
        {QStringLiteral("serverId"), PushPayload::serverIdText(payload.serverId())},
        {QStringLiteral("callerUserId"), PushPayload::idText(payload.callerUserId())},
        {QStringLiteral("calleeUserId"), PushPayload::idText(payload.recipientUserId())},
        {QStringLiteral("roomId"), PushPayload::idText(payload.roomId())},
    };
    // An unknown name leaves the key out instead of sending an empty string, so whoever reads the
    // object must treat it as optional.
    if (!payload.callerUserName().isEmpty())
        object.insert(QStringLiteral("callerUserName"), payload.callerUserName());
    return object;
}

void FcmClient::send(const VoIpPushPayload &payload, const PushDeliveryContext &context)
{
    if (context.voIpDeviceToken().isEmpty()) {
        qCritical() << "Empty voIpDeviceToken";
        return;
    }
    QJsonObject data = payload.toJsonObject();
    if (!context.pushNotificationEncryptionKey().isEmpty()) {
        data.insert(QStringLiteral("sorbel.call"),
            PushRequestPoster::encryptToBase64(callObject(payload), context.pushNotificationEncryptionKey()));
    }
    // A call is addressed to the VoIP token, and unlike the other pushes it gets no channel_id or
    // sound added here.
    const QJsonObject message {
        {QStringLiteral("token"), context.voIpDeviceToken()},
        {QStringLiteral("data"), data},
        {QStringLiteral("android"), QJsonObject {{QStringLiteral("priority"), QStringLiteral("high")}}},
    };
    postRequest(QJsonObject {{QStringLiteral("message"), message}});
}

QString FcmClient::composeRequestUrl() const
{
    // Read for each request, so a switch between the shared and a custom project takes effect with
    // the next push.
    const ServerPushNotificationOptions options
        = m_pushTokenManager->engine()->serverPropertyEngine()->serverPushNotificationOptions();
    // Without custom options the path becomes /v1/projects/sorbel-messenger/messages:send; a
    // custom id a/b would appear in it as a%2Fb.
    QString projectId = QString::fromLatin1(defaultProjectId);
    if (options.isUseCustomPushOptionsForAndroid()) {
        projectId = options.customPushOptionsForAndroid().projectId();
        if (projectId.isEmpty()) {
            qCritical() << "Empty projectId in CustomPushOptionsForAndroid";
            return QString();
        }
    }
    // An administrator's project id stays one path segment.
    return m_pushTokenManager->settings().fcmOrigin + QStringLiteral("/v1/projects/")
        + QString::fromLatin1(QUrl::toPercentEncoding(projectId)) + QStringLiteral("/messages:send");
}

void FcmClient::postRequest(const QJsonObject &message)
{
    const QByteArray &token = m_pushTokenManager->pushTokens().fcmPushToken().accessToken();
    // Without a token the push ends here, before the project options are read; it only raises the
    // count for the queued warning.
    if (token.isEmpty()) {
        m_missingAccessTokenLog.countLostPush();
        return;
    }
    QNetworkRequest request(QUrl(composeRequestUrl(), QUrl::TolerantMode));
    // Qt aborts the request when no bytes move for this long, 30000 ms by default; it is not a
    // limit on the total duration.
    request.setTransferTimeout(static_cast<int>(m_pushTokenManager->settings().pushRequestTimeoutMillis));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; UTF-8"));
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token);
    PushRequestPoster::instance()->post(request, message, m_pushTokenManager->settings().timeLimitScheduler);
}

} // namespace push_notification_sender_impl
