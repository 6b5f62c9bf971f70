#include "impl/PushTokenManager.h"
#include "PushTestFixture.h"
#include "TestCertificateAuthority.h"
#include "impl/PushTokensFetcher.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

using push_notification_sender_impl::PushTokenManager;
using push_notification_sender_impl::PushTokensFetcher;

namespace {

const char *const tokenManagerTestOAuthPath = "/oauth/token";

class PushTokenManagerTest : public PushTestFixture
{
protected:
    // Settings whose service interval is short enough to see several checks.
    PushNotificationSenderSettings quickSettings() const
    {
        PushNotificationSenderSettings quick = settings();
        quick.tokenServiceIntervalMillis = 200;
        return quick;
    }

    qsizetype tokenRequestCount() { return server().requestsTo(tokensPath).size(); }
    qsizetype oauthRequestCount() { return server().requestsTo(tokenManagerTestOAuthPath).size(); }
    QString oauthUri() const { return server().origin() + tokenManagerTestOAuthPath; }
};

} // namespace

// With the default options (both platforms on) the first check runs at once and fetches both
// tokens from the service, with the server's version in the query; the tokens stay out of
// the log.
TEST_F(PushTokenManagerTest, FetchesAtStart)
{
    ASSERT_TRUE(server().addRule({tokensPath, 200, tokensReply(3600, 3600)}));
    PushTokenManager *manager = createTokenManager(settings());
    ASSERT_TRUE(test_support::runEventLoopUntil([manager] { return !manager->pushTokens().isNull(); }));
    test_support::runEventLoopFor(200);

    const QList<PushServiceServer::Request> requests = server().requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, "GET");
    EXPECT_EQ(requests.first().path, QString(tokensPath) + "?sorbel-version=" + serverVersion);
    EXPECT_TRUE(requests.first().body.isEmpty());
    EXPECT_EQ(manager->pushTokens().apnsPushToken().accessToken(), apnsAccessToken);
    EXPECT_EQ(manager->pushTokens().fcmPushToken().accessToken(), fcmAccessToken);

    EXPECT_EQ(m_log.linesContaining("Push notifications ENABLED for Android and/or for IOS.").size(), 1);
    EXPECT_TRUE(m_log.contains(QtDebugMsg, "Push tokens received successfully from pushtoken server"));
    for (const test_support::CapturedLogLine &line : m_log.lines())
        EXPECT_FALSE(line.text.contains("secret-access-token")) << line.text.toStdString();
}

// With both platforms off nothing is ever fetched, and the DISABLED line appears once.
TEST_F(PushTokenManagerTest, DisabledPushesFetchNothing)
{
    setOptions(options(false, false));
    createTokenManager(quickSettings());
    test_support::runEventLoopFor(400);
    EXPECT_TRUE(server().requests().isEmpty());
    EXPECT_EQ(m_log.linesContaining("Push notifications DISABLED for both Android and IOS.").size(), 1);
    EXPECT_TRUE(m_log.linesContaining("ENABLED").isEmpty());
}

// Without a configured push-token service nothing is asked of anybody: one Info line says so,
// and an organisation's own Firebase project still gets its token.
TEST_F(PushTokenManagerTest, WithoutAServiceOnlyTheOwnFirebaseProjectIsAsked)
{
    ASSERT_TRUE(server().addRule(
        {tokenManagerTestOAuthPath, 200, R"({"access_token":"custom-fcm","expires_in":3600})"}));
    PushNotificationSenderSettings withoutService = quickSettings();
    withoutService.pushTokenServiceOrigin.clear();
    {
        PushTokenManager manager(engine(), withoutService, nullptr);
        test_support::runEventLoopFor(500);
        EXPECT_TRUE(server().requests().isEmpty());
        EXPECT_TRUE(manager.pushTokens().apnsPushToken().isNull());
        EXPECT_EQ(m_log.linesContaining("No push-token service is configured").size(), 1);
    }
    setOptions(options(true, false, true, oauthUri()));
    PushTokenManager manager(engine(), withoutService, nullptr);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return manager.pushTokens().fcmPushToken().accessToken() == "custom-fcm"; }));
    EXPECT_EQ(tokenRequestCount(), 0);
}

// A token of an enabled platform is fetched anew when it has fewer than 600 seconds left or an
// expiry that cannot be read; a missing FCM token alone starts nothing while Android is off.
TEST_F(PushTokenManagerTest, RefetchesWhenATokenExpiresSoon)
{
    struct Case
    {
        const char *name;
        ServerPushNotificationOptions options;
        QByteArray reply;
        bool isRefetched;
    };
    const QByteArray apnsOnly = R"({"tokens":{"apns":{"access_token":"a","expiration_time":)"
        + QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) + "}}}";
    const QList<Case> cases = {
        {"700 s left", options(true, true), tokensReply(700, 3600), false},
        {"APNs 599 s left", options(true, true), tokensReply(599, 3600), true},
        {"FCM 599 s left", options(true, true), tokensReply(3600, 599), true},
        {"no expiry", options(true, true),
            R"({"tokens":{"apns":{"access_token":"a"},"fcm":{"access_token":"f",
            "expiration_time":99999999999}}})",
            true},
        {"iOS alone without an FCM token", options(false, true), apnsOnly, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        setOptions(testCase.options);
        ASSERT_TRUE(server().addRule({tokensPath, 200, testCase.reply}));
        auto manager = std::make_unique<PushTokenManager>(engine(), quickSettings(), nullptr);
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return !manager->pushTokens().apnsPushToken().isNull(); }));
        // A check while the first fetch is still under way fetches again: count once every
        // fetch has ended.
        test_support::runEventLoopUntil(
            [&] { return manager->findChildren<PushTokensFetcher *>().isEmpty(); }, 30000);
        const qsizetype before = tokenRequestCount();
        // A token that expires soon is fetched again at every check (two more at least, how
        // ever slowly the machine runs them); one that does not is left for the 800 ms.
        if (testCase.isRefetched) {
            EXPECT_TRUE(
                test_support::runEventLoopUntil([&] { return tokenRequestCount() >= before + 2; }, 60000))
                << tokenRequestCount() - before;
        } else {
            test_support::runEventLoopFor(800);
            EXPECT_EQ(tokenRequestCount(), before);
        }
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(PushTokenManager::secondsLeft(PushToken("t", now.addMSecs(599999)), now), 599);
    EXPECT_EQ(PushTokenManager::secondsLeft(PushToken("t", now.addMSecs(-1999)), now), -1);
    EXPECT_EQ(PushTokenManager::secondsLeft(PushToken("t", QDateTime()), now), 0);
    EXPECT_TRUE(PushTokenManager::needsRenewal(PushToken("t", QDateTime()), now));
    EXPECT_TRUE(PushTokenManager::needsRenewal(PushToken(), now));
    EXPECT_FALSE(PushTokenManager::needsRenewal(PushToken("t", now.addSecs(601)), now));
}

// Custom Android options: the FCM token comes from the organisation's own token endpoint, the
// push-token service is asked only while iOS is on, and its FCM token, arriving later, is
// ignored.
TEST_F(PushTokenManagerTest, CustomAndroidOptionsFetchTheFcmTokenLocally)
{
    ASSERT_TRUE(
        server().addRule({tokensPath, 200, tokensReply(3600, 3600, "service-apns", "service-fcm"), 400}));
    ASSERT_TRUE(server().addRule(
        {tokenManagerTestOAuthPath, 200, R"({"access_token":"custom-fcm","expires_in":3600})"}));
    struct Case
    {
        const char *name;
        bool isIosEnabled;
    };
    for (const Case &testCase : {Case {"iOS off", false}, Case {"iOS on", true}}) {
        SCOPED_TRACE(testCase.name);
        setOptions(options(true, testCase.isIosEnabled, true, oauthUri()));
        const qsizetype tokenRequestsBefore = tokenRequestCount();
        const qsizetype oauthRequestsBefore = oauthRequestCount();
        auto manager = std::make_unique<PushTokenManager>(engine(), settings(), nullptr);
        ASSERT_TRUE(waitWhileServing(
            [&] { return manager->pushTokens().fcmPushToken().accessToken() == "custom-fcm"; }));
        if (testCase.isIosEnabled) {
            ASSERT_TRUE(waitWhileServing(
                [&] { return manager->pushTokens().apnsPushToken().accessToken() == "service-apns"; }));
        }
        test_support::runEventLoopFor(testCase.isIosEnabled ? 100 : 600);
        EXPECT_EQ(oauthRequestCount(), oauthRequestsBefore + 1);
        EXPECT_EQ(tokenRequestCount(), tokenRequestsBefore + (testCase.isIosEnabled ? 1 : 0));
        EXPECT_EQ(manager->pushTokens().fcmPushToken().accessToken(), "custom-fcm");
        EXPECT_EQ(manager->pushTokens().apnsPushToken().isNull(), !testCase.isIosEnabled);
    }
}

// A change of the push options drops both tokens and fetches anew at once, long before the
// service interval.
TEST_F(PushTokenManagerTest, OptionsChangeClearsBothTokensAndFetches)
{
    PushTokenManager *manager = createTokenManagerWithTokens();
    ASSERT_TRUE(server().addRule({tokensPath, 200, tokensReply(3600, 3600, "new-apns", "new-fcm"), 300}));
    const qsizetype before = tokenRequestCount();
    setOptions(options(true, true, false));
    ServerPushNotificationOptions changed = options(true, true, false);
    ServerPushNotificationOptions::replaceAndroidPrivateKey("k", &changed);
    setOptions(changed);
    EXPECT_TRUE(manager->pushTokens().apnsPushToken().isNull());
    EXPECT_TRUE(manager->pushTokens().fcmPushToken().isNull());
    ASSERT_TRUE(
        waitWhileServing([&] { return manager->pushTokens().apnsPushToken().accessToken() == "new-apns"; }));
    EXPECT_EQ(manager->pushTokens().fcmPushToken().accessToken(), "new-fcm");
    EXPECT_GE(tokenRequestCount(), before + 1);
}

// An answer after the fetcher's lifetime never delivers: the fetcher is gone with its request.
// Played by the test, the lifetime ends once the request has reached the service, which holds
// its answer until then. On its own timer (a lifetime shorter than a loaded machine may need to
// bring the request there) the fetcher goes whether or not the request got there, and nothing
// that came of it is delivered either.
TEST_F(PushTokenManagerTest, LateAnswerNeverDelivers)
{
    PushServiceServer::Rule held {tokensPath, 200, tokensReply(3600, 3600)};
    held.isHeld = true;
    ASSERT_TRUE(server().addRule(held));
    for (const bool isPlayed : {true, false}) {
        SCOPED_TRACE(isPlayed ? "lifetime played by the test" : "lifetime on its timer");
        m_log.clear();
        PushNotificationSenderSettings lifetimeSettings = settings();
        QList<qint64> limits;
        std::function<void()> endLifetime;
        if (isPlayed) {
            lifetimeSettings.timeLimitScheduler = [&](qint64 limitMillis, std::function<void()> end) {
                limits.append(limitMillis);
                endLifetime = std::move(end);
            };
        } else {
            lifetimeSettings.timeLimitScheduler = nullptr;
            lifetimeSettings.pushTokensFetcherLifetimeMillis = 200;
        }
        const qsizetype requestsBefore = tokenRequestCount();
        const int heldAnswersBefore = server().heldAnswersWritten() + server().heldAnswersDropped();
        std::unique_ptr<PushTokenManager> manager
            = std::make_unique<PushTokenManager>(engine(), lifetimeSettings, nullptr);
        const auto hasFetcher = [&] { return !manager->findChildren<PushTokensFetcher *>().isEmpty(); };
        // Made on a later turn; on its timer it lives for some turns.
        ASSERT_TRUE(waitWhileServing(hasFetcher)) << "no fetch started";
        if (isPlayed) {
            ASSERT_TRUE(waitWhileServing([&] { return tokenRequestCount() > requestsBefore; }))
                << "the request did not reach the service";
            ASSERT_EQ(limits, QList<qint64> {lifetimeSettings.pushTokensFetcherLifetimeMillis})
                << "the fetch has no time limit";
            EXPECT_TRUE(hasFetcher()) << "the fetcher went before its lifetime";
            endLifetime();
        }
        // Within the lifetime, which the test has ended or which is short.
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !hasFetcher(); }))
            << "the fetcher outlived its lifetime";
        ASSERT_TRUE(server().releaseHeldAnswers());
        // What came of the answer meanwhile is delivered here.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int heldAnswers
            = server().heldAnswersWritten() + server().heldAnswersDropped() - heldAnswersBefore;
        if (isPlayed)
            EXPECT_EQ(heldAnswers, 1);
        else
            EXPECT_LE(heldAnswers, 1);
        EXPECT_TRUE(manager->pushTokens().isNull());
        EXPECT_TRUE(m_log.linesContaining("Push tokens received").isEmpty());
        EXPECT_TRUE(m_log.linesContaining("Can't access").isEmpty());
    }
}

// An error answer of the service: one Warning that names the URL without its query; an
// untrusted certificate is logged at Critical and fails the fetch the same way.
TEST_F(PushTokenManagerTest, UnreachableServiceGivesTheWarning)
{
    const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
    PushServiceServer untrusted(authority.untrustedCertificatePath(), authority.untrustedKeyPath());
    ASSERT_TRUE(untrusted.start());
    ASSERT_TRUE(server().addRule({tokensPath, 503, "busy"}));
    struct Case
    {
        const char *name;
        QString origin;
        bool isUntrusted;
    };
    for (const Case &testCase :
        {Case {"HTTP 503", server().origin(), false}, Case {"untrusted", untrusted.origin(), true}}) {
        SCOPED_TRACE(testCase.name);
        m_log.clear();
        PushNotificationSenderSettings target = settings();
        target.pushTokenServiceOrigin = testCase.origin;
        auto manager = std::make_unique<PushTokenManager>(engine(), target, nullptr);
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return !m_log.linesContaining("Can't access").isEmpty(); }));
        test_support::runEventLoopFor(100);
        const auto warnings = m_log.linesContaining("Can't access");
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings.first().type, QtWarningMsg);
        EXPECT_EQ(warnings.first().text,
            "Can't access the pushtoken API at: \"" + testCase.origin + tokensPath
                + "\". Likely you need to open this address in the firewall. Push notifications for mobile "
                  "clients will not work until this issue is resolved.");
        const auto criticals = m_log.linesContaining("{QSslError[error=");
        EXPECT_EQ(criticals.size(), testCase.isUntrusted ? 1 : 0);
        EXPECT_TRUE(manager->pushTokens().isNull());
    }
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

// A reply without tokens (a service error, a body that is not JSON, a body over 1 MiB) keeps a
// token that has not expired yet and replaces one that has.
TEST_F(PushTokenManagerTest, NullReplyKeepsAValidToken)
{
    struct Case
    {
        const char *name;
        QByteArray nullReply;
        qint64 apnsSecondsLeft;
        bool isKept;
    };
    const QList<Case> cases = {
        {"service error", R"({"server_error":{"code":1,"details":"down"}})", 300, true},
        {"not JSON", "<html>", 300, true},
        {"over 1 MiB", QByteArray(PushTokensFetcher::maxReplyBodySize + 1, ' '), 300, true},
        {"expired token", R"({"server_error":{"code":1,"details":"down"}})", -5, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_TRUE(server().addRule({tokensPath, 200, tokensReply(testCase.apnsSecondsLeft, 3600)}));
        auto manager = std::make_unique<PushTokenManager>(engine(), quickSettings(), nullptr);
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return !manager->pushTokens().apnsPushToken().isNull(); }));
        ASSERT_TRUE(server().addRule({tokensPath, 200, testCase.nullReply}));
        m_log.clear();
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return m_log.contains(QtDebugMsg, "PushTokens[Null]"); }, 60000));
        EXPECT_EQ(manager->pushTokens().apnsPushToken().isNull(), !testCase.isKept);
        EXPECT_EQ(manager->pushTokens().fcmPushToken().accessToken(), fcmAccessToken);
    }
}

// A fetch started for the old options never delivers after a change: the organisation moves
// its Firebase project from A to B while A's token endpoint is still answering, and B's token
// stays.
TEST_F(PushTokenManagerTest, OptionsChangeCutsOffTheFetchUnderWay)
{
    ASSERT_TRUE(server().addRule({"/oauth/a", 200, R"({"access_token":"token-a","expires_in":3600})", 800}));
    ASSERT_TRUE(server().addRule({"/oauth/b", 200, R"({"access_token":"token-b","expires_in":3600})"}));
    setOptions(options(true, false, true, server().origin() + "/oauth/a", "project-a"));
    auto manager = std::make_unique<PushTokenManager>(engine(), settings(), nullptr);
    ASSERT_TRUE(server().waitForRequests(1));
    test_support::runEventLoopFor(100);
    setOptions(options(true, false, true, server().origin() + "/oauth/b", "project-b"));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return manager->pushTokens().fcmPushToken().accessToken() == "token-b"; }));
    // Past the moment A's endpoint answers.
    test_support::runEventLoopFor(1500);
    EXPECT_EQ(manager->pushTokens().fcmPushToken().accessToken(), "token-b");
    EXPECT_EQ(server().requestsTo("/oauth/a").size(), 1);
}

// A token endpoint that is not https is never asked: the grant would travel in clear.
TEST_F(PushTokenManagerTest, PlainHttpTokenUriIsRefused)
{
    setOptions(options(true, false, true, "http://127.0.0.1:9/oauth/token"));
    auto manager = std::make_unique<PushTokenManager>(engine(), settings(), nullptr);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return !m_log.linesContaining("must be an https:// URL").isEmpty(); }));
    const auto lines = m_log.linesContaining("must be an https:// URL");
    EXPECT_EQ(lines.first().type, QtCriticalMsg);
    EXPECT_TRUE(lines.first().text.contains("http://127.0.0.1:9/oauth/token"))
        << lines.first().text.toStdString();
    EXPECT_TRUE(manager->pushTokens().fcmPushToken().isNull());
}
