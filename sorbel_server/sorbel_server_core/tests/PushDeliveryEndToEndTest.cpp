#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "PushServiceServer.h"
#include "PushTestFixture.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "SorbelServer.h"
#include "TestCertificateAuthority.h"
#include "TextMessageEngine.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushQueue.h"
#include "session/UserSession.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 pushDelayMillis = 400;

// The whole road of a text-message push: the server's own push sender, fed by its engine-event
// handler, delivers to the local HTTP/2 server that plays FCM, APNs and the push-token service.
// Users 2, 3 and 4 share room 10; pushes are enabled for Android only.
class PushDeliveryEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
        ASSERT_FALSE(authority.caCertificatePath().isEmpty());
        authority.trustInDefaultConfiguration();
        m_service = std::make_unique<PushServiceServer>(
            authority.serverCertificatePath(), authority.serverKeyPath());
        ASSERT_TRUE(m_service->start());
        ASSERT_TRUE(
            m_service->addRule({PushTestFixture::tokensPath, 200, PushTestFixture::tokensReply(3600, 3600)}));

        PushNotificationSenderSettings settings;
        settings.pushTokenServiceOrigin = m_service->origin();
        settings.fcmOrigin = m_service->origin();
        settings.apnsProductionOrigin
            = m_service->origin() + QLatin1String(PushTestFixture::productionPrefix);
        settings.apnsDevelopmentOrigin
            = m_service->origin() + QLatin1String(PushTestFixture::developmentPrefix);
        // No token fetch or push request is ended by its time: a loaded machine takes what it
        // takes to bring them to the service.
        settings.timeLimitScheduler = [](qint64, const std::function<void()> &) {};
        settings.textMessagePushDelayMillis = pushDelayMillis;
        settings.textMessagePushQueueIntervalMillis = 50;
        m_bed = std::make_unique<engine_event_test::EventTestBed>(settings);

        for (qint64 userId = 2; userId <= 4; ++userId)
            m_bed->server()->createUser(userId);
        m_bed->server()->createRoom(10, {2, 3, 4});
        m_bed->engine()->serverPropertyEngine()->setServerPushNotificationOptions(
            ServerPushNotificationOptions(true, false, false, false, {}, {}));

        auto *sender = static_cast<push_notification_sender_impl::PushNotificationSenderImpl *>(
            m_bed->server()->server()->pushNotificationSender());
        ASSERT_NE(sender, nullptr);
        m_queue = sender->textMessagePushQueue();
        push_notification_sender_impl::PushTokenManager *manager = sender->pushTokenManager();
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [manager] { return !manager->pushTokens().fcmPushToken().isNull(); }));

        connectPhone(2, ClientType::Android, QStringLiteral("android-author"));
        connectPhone(3, ClientType::Android, QStringLiteral("android-reader"));
        connectPhone(4, ClientType::iOS, QStringLiteral("ios-reader"));
        m_bed->settleAndMark(200);
    }

    void TearDown() override
    {
        m_bed.reset();
        m_service.reset();
        test_support::runEventLoopFor(50);
    }

    void connectPhone(qint64 userId, ClientType clientType, const QString &deviceToken)
    {
        user_session_test::SessionTestClient *client = m_bed->connectUser(userId, clientType, deviceToken);
        m_bed->sessionOf(client)->setPushNotificationEncryptionKey(encryptionKey());
    }

    static QByteArray encryptionKey()
    {
        return QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    }

    qint64 post(const QString &text)
    {
        return m_bed->engine()->textMessageEngine()->createTextMessage(
            2, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, {});
    }

    // The device tokens of the FCM requests received so far.
    QStringList fcmTokens() const
    {
        QStringList tokens;
        for (const PushServiceServer::Request &request :
            m_service->requestsTo(QStringLiteral("/v1/projects/")))
            tokens.append(
                pushTestJsonBody(request.body).value("message").toObject().value("token").toString());
        return tokens;
    }

    qsizetype apnsRequestCount() const
    {
        return m_service->requestsTo(QLatin1String(PushTestFixture::productionPrefix)).size()
            + m_service->requestsTo(QLatin1String(PushTestFixture::developmentPrefix)).size();
    }

    std::unique_ptr<PushServiceServer> m_service;
    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
    push_notification_sender_impl::TextMessagePushQueue *m_queue = nullptr;
};

} // namespace

// A message reaches the Android member's device once, not before the delay; the author gets
// none; the iOS member's push waits in the queue like the others and is dropped when due, as
// pushes to iOS are off.
TEST_F(PushDeliveryEndToEndTest, MessageReachesTheAndroidMemberOnceAfterTheDelay)
{
    QElapsedTimer sinceCreation;
    sinceCreation.start();
    const qint64 messageId = post(QStringLiteral("hello there"));
    ASSERT_GT(messageId, 0);
    EXPECT_EQ(m_queue->pendingNotifications().size(), 2u) << "the reader's and the iOS member's pushes";

    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !fcmTokens().isEmpty(); }));
    EXPECT_GE(sinceCreation.elapsed(), pushDelayMillis);
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_queue->pendingNotifications().empty(); }));
    test_support::runEventLoopFor(2 * pushDelayMillis);

    EXPECT_EQ(fcmTokens(), QStringList({QStringLiteral("android-reader")}));
    EXPECT_EQ(apnsRequestCount(), 0);

    const QList<PushServiceServer::Request> requests = m_service->requestsTo(QStringLiteral("/v1/projects/"));
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject data
        = pushTestJsonBody(requests.first().body).value("message").toObject().value("data").toObject();
    const QJsonObject sealed
        = QJsonDocument::fromJson(pushTestDecrypt(data.value("sorbel.message").toString(), encryptionKey()))
              .object();
    EXPECT_EQ(sealed.value("body").toString(), QStringLiteral("hello there"));
    EXPECT_EQ(sealed.value("title").toString(), QStringLiteral("user2"));
}

// The reader marks the message read on another device within the delay: no push leaves for it.
TEST_F(PushDeliveryEndToEndTest, ReadInTimeSuppressesThePush)
{
    const qint64 messageId = post(QStringLiteral("read me"));
    ASSERT_GT(messageId, 0);
    ASSERT_EQ(m_queue->pendingNotifications().size(), 2u);
    m_bed->engine()->textMessageEngine()->setTextMessageReadTimestamps(
        3, QMap<qint64, qint64> {{messageId, QDateTime::currentMSecsSinceEpoch()}});
    ASSERT_EQ(m_queue->pendingNotifications().size(), 1u) << "the iOS member's push stays";
    EXPECT_EQ(m_queue->pendingNotifications().begin()->second.context.clientDeviceToken(),
        QStringLiteral("ios-reader"));

    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_queue->pendingNotifications().empty(); }));
    test_support::runEventLoopFor(2 * pushDelayMillis);
    EXPECT_TRUE(fcmTokens().isEmpty());
    EXPECT_EQ(apnsRequestCount(), 0);
}
