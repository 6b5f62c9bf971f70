#pragma once

#include "PushDeliveryContext.h"
#include "PushNotificationSenderSettings.h"
#include "PushServiceServer.h"
#include "ServerPushNotificationOptions.h"
#include "push_token/PushTokens.h"

#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class Engine;

namespace engine_impl {
class EngineImpl;
}
namespace push_notification_sender_impl {
class PushTokenManager;
}

// The engine over the real storage in a temporary folder, and the local server that plays FCM,
// APNs and the push-token service, trusted through the test certificate authority. The
// settings point every origin at that server; the APNs origins carry the path prefixes
// "/apns-production" and "/apns-development" so that a request shows which one it used.
class PushTestFixture : public ::testing::Test
{
public:
    static constexpr const char *tokensPath = "/pushtoken/api/v1/push_tokens";
    static constexpr const char *productionPrefix = "/apns-production";
    static constexpr const char *developmentPrefix = "/apns-development";
    static constexpr const char *apnsAccessToken = "apns-secret-access-token";
    static constexpr const char *fcmAccessToken = "fcm-secret-access-token";
    static constexpr const char *serverVersion = "2.9.2.26100616";

    // The push-token service's reply with both tokens, each expiring that many seconds from now.
    static QByteArray tokensReply(qint64 apnsSecondsLeft, qint64 fcmSecondsLeft,
        const QByteArray &apnsToken = apnsAccessToken, const QByteArray &fcmToken = fcmAccessToken);

    // Options of both flags, with or without custom Android options for the token endpoint.
    static ServerPushNotificationOptions options(bool isAndroidEnabled, bool isIosEnabled,
        bool isCustomAndroid = false, const QString &tokenUri = QString(),
        const QString &projectId = QStringLiteral("custom-project"));

protected:
    PushTestFixture();
    ~PushTestFixture() override;

    void SetUp() override;
    void TearDown() override;

    Engine *engine() const;
    PushServiceServer &server() const { return *m_server; }
    PushNotificationSenderSettings settings() const;

    // A token manager of the fixture's settings, and the wait until it holds both tokens of
    // the push-token service (answering with valid tokens unless a rule says otherwise).
    push_notification_sender_impl::PushTokenManager *createTokenManager(
        const PushNotificationSenderSettings &settings);
    push_notification_sender_impl::PushTokenManager *createTokenManagerWithTokens();
    void setOptions(const ServerPushNotificationOptions &options);
    // Runs the event loop until the condition holds, for as long as things move: a request
    // reaches the service, a line is logged. Gives up only when nothing has moved for the idle
    // time-out.
    bool waitWhileServing(const std::function<bool()> &condition, int idleTimeoutMillis = 30000);

    test_support::TemporaryFolder m_folder;
    test_support::LogCapture m_log;
    std::unique_ptr<QObject> m_owner;

private:
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<PushServiceServer> m_server;
};

// The JSON object of a request body; fails the test when the body is not one.
QJsonObject pushTestJsonBody(const QByteArray &body);
// The plain text of an encrypted member: Base64, a 16-byte counter block and the AES-256-CTR
// ciphertext, opened with the key through OpenSSL's EVP interface. Empty when it cannot be.
QByteArray pushTestDecrypt(const QString &member, const QByteArray &key);
