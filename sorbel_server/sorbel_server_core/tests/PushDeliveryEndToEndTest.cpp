#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "EventLoopPassWatcher.h"
#include "PushServiceServer.h"
#include "PushTestFixture.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "SorbelServer.h"
#include "TestCertificateAuthority.h"
#include "TextMessageEngine.h"
#include "engine_events/EngineEventHandler.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushQueue.h"
#include "session/UserSession.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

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

    qint64 post(const QString &text, qint64 roomId = 10)
    {
        return m_bed->engine()->textMessageEngine()->createTextMessage(
            2, roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, {});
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

// A message to a room of a few thousand phones: the hand-off and the queue each hand on no more
// than a slice per turn of the event loop, and every Android member but the author gets the
// push once, with the message sealed for the sessions that gave a key; the iOS members' pushes
// are dropped when due, as pushes to iOS are off.
TEST_F(PushDeliveryEndToEndTest, AMessageToAFewThousandPhonesLeavesASlicePerTurnAndReachesEachOnce)
{
    constexpr qint64 FirstMember = 100;
    constexpr qint64 LastMember = 2099;
    constexpr int HandOffSliceUsers = 400;
    QList<qint64> members = {2};
    for (qint64 userId = FirstMember; userId <= LastMember; ++userId) {
        m_bed->server()->createUser(userId);
        members.append(userId);
    }
    m_bed->server()->createRoom(20, members);
    QSet<QString> expected;
    QSet<QString> sealed;
    for (qint64 userId = FirstMember; userId <= LastMember; ++userId) {
        const bool isAndroid = userId % 2 == 0;
        const QString token = QStringLiteral("m%1").arg(userId);
        UserSession *session = m_bed->server()->createSession(
            userId, isAndroid ? ClientType::Android : ClientType::iOS, token);
        if (!isAndroid)
            continue;
        expected.insert(token);
        if (userId % 4 == 0) {
            session->setPushNotificationEncryptionKey(encryptionKey());
            sealed.insert(token);
        }
    }
    m_bed->handler()->setPushHandOffSliceUsers(HandOffSliceUsers);
    const int queueSlice = PushNotificationSenderSettings().textMessagePushSlicePushes;
    m_bed->settle(100);

    // At each pass of the event loop: which pushes were queued and which left since the last
    // pass (by device token: each session gets one).
    QSet<QString> waiting;
    qsizetype queued = 0;
    qsizetype largestQueuedPass = 0;
    qsizetype largestLeftPass = 0;
    const auto look = [&] {
        QSet<QString> now;
        for (const auto &[due, entry] : m_queue->pendingNotifications())
            now.insert(entry.context.clientDeviceToken());
        const qsizetype newcomers = (now - waiting).size();
        queued += newcomers;
        largestQueuedPass = std::max(largestQueuedPass, newcomers);
        largestLeftPass = std::max(largestLeftPass, (waiting - now).size());
        waiting = now;
    };
    std::optional<EventLoopPassWatcher> watcher(std::in_place, look);
    const qsizetype before = fcmTokens().size();
    ASSERT_GT(post(QStringLiteral("to all"), 20), 0);
    look();
    const qsizetype pushes = qsizetype(members.size()) - 1;
    // As long as pushes are queued or leave: a loaded machine takes its time over thousands.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return queued == pushes && waiting.isEmpty(); }, [&] { return 2 * queued - waiting.size(); }))
        << queued << " of " << pushes << " pushes were queued, " << waiting.size() << " still wait";
    watcher.reset();
    EXPECT_LE(largestQueuedPass, HandOffSliceUsers) << "a turn handed over more than a slice";
    EXPECT_LE(largestLeftPass, queueSlice) << "a turn of the queue handed on more than a slice";

    // As long as pushes arrive at the service.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return fcmTokens().size() >= before + expected.size(); }, [&] { return fcmTokens().size(); }))
        << fcmTokens().size() - before << " of " << expected.size() << " pushes arrived";
    test_support::runEventLoopFor(2 * pushDelayMillis);
    const QList<PushServiceServer::Request> requests = m_service->requestsTo(QStringLiteral("/v1/projects/"));
    ASSERT_EQ(requests.size(), before + expected.size()) << "a push arrived twice";
    QSet<QString> arrived;
    for (qsizetype i = before; i < requests.size(); ++i) {
        const QJsonObject message = pushTestJsonBody(requests.at(i).body).value("message").toObject();
        const QString token = message.value("token").toString();
        arrived.insert(token);
        const QJsonObject data = message.value("data").toObject();
        EXPECT_EQ(data.contains("sorbel.message"), sealed.contains(token)) << token.toStdString();
        if (sealed.contains(token)) {
            const QJsonObject content = QJsonDocument::fromJson(
                pushTestDecrypt(data.value("sorbel.message").toString(), encryptionKey()))
                                            .object();
            EXPECT_EQ(content.value("body").toString(), QStringLiteral("to all")) << token.toStdString();
        }
    }
    EXPECT_EQ(arrived, expected);
    EXPECT_EQ(apnsRequestCount(), 0);
}
