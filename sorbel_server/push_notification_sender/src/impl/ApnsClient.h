#pragma once

#include "impl/MissingAccessTokenLog.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class NudgePushPayload;
class PushDeliveryContext;
class PushPayload;
class TestPushPayload;
class TextMessagePushPayload;
class VoIpPushPayload;

namespace push_notification_sender_impl {

class PushTokenManager;

// Turns a push for an iOS session into one HTTP/2 request to APNs. Alert pushes show a fixed
// title and a generic text; the real content travels only encrypted with the session's key.
// Calls go out as VoIP pushes. Nothing is retried; a push that finds no access token is lost,
// and told with the others of its turn in one line.
class ApnsClient : public QObject
{
public:
    ApnsClient(PushTokenManager *pushTokenManager, QObject *parent);
    ~ApnsClient() override;

    void send(const NudgePushPayload &payload, const PushDeliveryContext &context);
    void send(const TestPushPayload &payload, const PushDeliveryContext &context);
    void send(const TextMessagePushPayload &payload, const PushDeliveryContext &context);
    void send(const VoIpPushPayload &payload, const PushDeliveryContext &context);

    // An alert push of the payload's plain members, with "sorbel.message" when the session has
    // a key.
    void sendPayload(const PushPayload &payload, const PushDeliveryContext &context,
        const QString &notificationText, const QString &sound);
    // An alert push: "aps" with the visible text and sound, next to the members of payloadJson.
    void send(const QJsonObject &payloadJson, const PushDeliveryContext &context,
        const QString &notificationText, const QString &sound);
    // Posts the body to the device path of the production or the development origin.
    void postRequest(const QString &pushType, const QString &topic, const QString &deviceToken,
        const QJsonObject &body, bool isProduction);

    // The encrypted member of a call: the server id and the three ids, without the caller name.
    static QJsonObject callObject(const VoIpPushPayload &payload);

    // Whether the token manager holds the access token that a request needs.
    bool hasAccessToken() const;

private:
    PushTokenManager *m_pushTokenManager = nullptr;
    MissingAccessTokenLog m_missingAccessTokenLog;
};

} // namespace push_notification_sender_impl
