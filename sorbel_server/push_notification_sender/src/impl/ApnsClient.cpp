/*
 * Builds APNs requests from push payloads. The nudge, test and text-message overloads pass their
 * fixed text and sound to sendPayload, which adds the encrypted content, and the JSON overload of
 * send then wraps the result in an alert. Calls bypass both and form their own body. Both routes
 * end in postRequest, which reads the access token and settings from the token manager at that
 * moment, so a renewed token applies from the next push on.
 */
#include "impl/ApnsClient.h"

#include "PushDeliveryContext.h"
#include "impl/PushRequestPoster.h"
#include "impl/PushTokenManager.h"
#include "payload/NudgePushPayload.h"
#include "payload/TestPushPayload.h"
#include "payload/TextMessagePushPayload.h"
#include "payload/VoIpPushPayload.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QUrl>
#include <QUuid>

namespace push_notification_sender_impl {

// The token manager is borrowed and read for each push, so it must outlive this client. The log
// takes this object as context, so a queued line is cancelled when the client is destroyed.
ApnsClient::ApnsClient(PushTokenManager *pushTokenManager, QObject *parent)
    : QObject(parent)
    , m_pushTokenManager(pushTokenManager)
    , m_missingAccessTokenLog(QStringLiteral("APNs"), this)
{ }

ApnsClient::~ApnsClient() = default;

// Lets PushNotificationClient look for a token before a text-message push is built; postRequest
// still checks for itself.
bool ApnsClient::hasAccessToken() const
{
    return !m_pushTokenManager->pushTokens().apnsPushToken().accessToken().isEmpty();
}

void ApnsClient::send(const NudgePushPayload &payload, const PushDeliveryContext &context)
{
    sendPayload(payload, context, NudgePushPayload::defaultNotificationText(), QStringLiteral("nudge.wav"));
}

void ApnsClient::send(const TestPushPayload &payload, const PushDeliveryContext &context)
{
    sendPayload(payload, context, TestPushPayload::defaultNotificationText(), QStringLiteral("default"));
}

void ApnsClient::send(const TextMessagePushPayload &payload, const PushDeliveryContext &context)
{
    sendPayload(
        payload, context, TextMessagePushPayload::defaultNotificationText(), QStringLiteral("default"));
}

void ApnsClient::sendPayload(const PushPayload &payload, const PushDeliveryContext &context,
    const QString &notificationText, const QString &sound)
{
    QJsonObject json = payload.toJsonObject();
    if (!context.pushNotificationEncryptionKey().isEmpty()) {
        // The extended members go only into the encrypted copy; the plain JSON beside it stays
        // readable to the push service.
        json.insert(QStringLiteral("sorbel.message"),
            PushRequestPoster::encryptToBase64(
                payload.toExtendedJsonObject(), context.pushNotificationEncryptionKey()));
    }
    send(json, context, notificationText, sound);
}

void ApnsClient::send(const QJsonObject &payloadJson, const PushDeliveryContext &context,
    const QString &notificationText, const QString &sound)
{
    // Checked before the access token, so a session without a device token gets its own Critical
    // line and is not counted as a lost push.
    if (context.clientDeviceToken().isEmpty()) {
        qCritical() << "Empty clientDeviceToken";
        return;
    }
    const QJsonObject alert {
        {QStringLiteral("title"), QStringLiteral("Sorbel")},
        {QStringLiteral("body"), notificationText},
    };
    // mutable-content lets an extension of the iOS application rewrite the alert before it is
    // shown; without it the generic text would stay.
    QJsonObject body {{QStringLiteral("aps"),
        QJsonObject {
            {QStringLiteral("alert"), alert},
            {QStringLiteral("sound"), sound},
            {QStringLiteral("mutable-content"), 1},
        }}};
    // Payload members land beside aps, not inside it. insert replaces equal keys, so a payload
    // member named aps would overwrite the alert.
    for (auto it = payloadJson.begin(); it != payloadJson.end(); ++it)
        body.insert(it.key(), it.value());
    postRequest(QStringLiteral("alert"), m_pushTokenManager->settings().apnsTopic,
        context.clientDeviceToken(), body, context.isClientSignedByProductionCertificate());
}

QJsonObject ApnsClient::callObject(const VoIpPushPayload &payload)
{
    return QJsonObject {
        {QStringLiteral("serverId"), PushPayload::serverIdText(payload.serverId())},
        {QStringLiteral("callerUserId"), PushPayload::idText(payload.callerUserId())},
        {QStringLiteral("calleeUserId"), PushPayload::idText(payload.recipientUserId())},
        {QStringLiteral("roomId"), PushPayload::idText(payload.roomId())},
    };
}

void ApnsClient::send(const VoIpPushPayload &payload, const PushDeliveryContext &context)
{
    if (context.voIpDeviceToken().isEmpty()) {
        qCritical() << "Empty voIpDeviceToken";
        return;
    }
    // A VoIP push is delivered to the application instead of being shown as an alert, so no aps
    // text or sound is added here.
    QJsonObject body = payload.toJsonObject();
    if (!context.pushNotificationEncryptionKey().isEmpty()) {
        body.insert(QStringLiteral("sorbel.call"),
            PushRequestPoster::encryptToBase64(callObject(payload), context.pushNotificationEncryptionKey()));
    }
    // APNs expects the VoIP topic to carry this suffix: the default becomes
    // com.sorbel.messenger.voip.
    postRequest(QStringLiteral("voip"), m_pushTokenManager->settings().apnsTopic + QStringLiteral(".voip"),
        context.voIpDeviceToken(), body, context.isClientSignedByProductionCertificate());
}

void ApnsClient::postRequest(const QString &pushType, const QString &topic, const QString &deviceToken,
    const QJsonObject &body, bool isProduction)
{
    const QByteArray &token = m_pushTokenManager->pushTokens().apnsPushToken().accessToken();
    if (token.isEmpty()) {
        m_missingAccessTokenLog.countLostPush();
        return;
    }
    const PushNotificationSenderSettings &settings = m_pushTokenManager->settings();
    const QString &origin = isProduction ? settings.apnsProductionOrigin : settings.apnsDevelopmentOrigin;
    // The device token comes from a client: encoded as one path segment, it cannot reach into
    // the query, the fragment or another path.
    const QString path
        = QStringLiteral("/3/device/") + QString::fromLatin1(QUrl::toPercentEncoding(deviceToken));
    // A device token ab/c gives the path /3/device/ab%2Fc, still one segment.
    QNetworkRequest request(QUrl(origin + path, QUrl::TolerantMode));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    request.setTransferTimeout(static_cast<int>(settings.pushRequestTimeoutMillis));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader(QByteArrayLiteral("authorization"), QByteArrayLiteral("bearer ") + token);
    // APNs takes the id as a plain hyphenated UUID, without the braces that Qt adds by default.
    request.setRawHeader(QByteArrayLiteral("apns-id"), QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    request.setRawHeader(QByteArrayLiteral("apns-push-type"), pushType.toUtf8());
    // Zero asks for one delivery attempt without storing: a device that is offline at that moment
    // misses the push.
    request.setRawHeader(QByteArrayLiteral("apns-expiration"), QByteArrayLiteral("0"));
    request.setRawHeader(QByteArrayLiteral("apns-priority"), QByteArrayLiteral("10"));
    request.setRawHeader(QByteArrayLiteral("apns-topic"), topic.toUtf8());
    PushRequestPoster::instance()->post(request, body, settings.timeLimitScheduler);
}

} // namespace push_notification_sender_impl
