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

// Turns a push for an Android session into one request to the FCM HTTP v1 send interface: a
// data message whose members are strings. Nothing is retried; a push that finds no access
// token is lost, and told with the others of its turn in one line.
class FcmClient : public QObject
{
public:
    // The FCM project of the shared push service.
    static constexpr const char *defaultProjectId = "sorbel-messenger";

    FcmClient(PushTokenManager *pushTokenManager, QObject *parent);
    ~FcmClient() override;

    void send(const NudgePushPayload &payload, const PushDeliveryContext &context);
    void send(const TestPushPayload &payload, const PushDeliveryContext &context);
    void send(const TextMessagePushPayload &payload, const PushDeliveryContext &context);
    void send(const VoIpPushPayload &payload, const PushDeliveryContext &context);

    // The payload's plain members, with "sorbel.message" when the session has a key.
    void sendPayload(const PushPayload &payload, const PushDeliveryContext &context,
        const QString &notificationText, const QString &channelId, const QString &sound);
    // Builds the message for the client device token and posts it.
    void send(const QJsonObject &data, const PushDeliveryContext &context, const QString &notificationText,
        const QString &channelId, const QString &sound);

    // The send URL of the custom Android project when one is in use, else of the shared one;
    // empty (after a Critical line) for custom options without a project id.
    QString composeRequestUrl() const;
    void postRequest(const QJsonObject &message);

    // The encrypted member of a call: the server id, the three ids and the caller's name when
    // it has one.
    static QJsonObject callObject(const VoIpPushPayload &payload);

    // Whether the token manager holds the access token that a request needs.
    bool hasAccessToken() const;

private:
    PushTokenManager *m_pushTokenManager = nullptr;
    MissingAccessTokenLog m_missingAccessTokenLog;
};

} // namespace push_notification_sender_impl
