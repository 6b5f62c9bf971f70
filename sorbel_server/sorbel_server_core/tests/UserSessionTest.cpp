/*
 * Checks how a user session is created, changed and destroyed, against a real session pool in a
 * test server that lives in a temporary folder. Sessions are made through the pool or a helper of
 * the test server. The tests then call setters and read back getters, lookups in the pool, the
 * signals a recorder picked up, or the captured log. The session's UDP key arrives only after the
 * event loop has run, so a test that needs it must first run the loop. The time-out test stands
 * apart from the fixture because it calls a static function with a config of its own.
 */
#include "session/UserSession.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServerConfig.h"
#include "UserSessionTestSupport.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class UserSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a server that was not built. TearDown still runs then, and resetting the empty pointer
        // does nothing.
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        m_server->createUser(1);
    }

    void TearDown() override { m_server.reset(); }

    // Declared before the server so that it is destroyed after it; the folder must outlive the
    // server that was given its path.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
};

TEST_F(UserSessionTest, NewSessionHasItsIdentityAndDefaults)
{
    // The two clock readings bracket the creation, so the time stamp can be checked without
    // knowing its exact value.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    UserSession *session = m_server->createSession(1, ClientType::Windows);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    EXPECT_EQ(session->userId(), 1);
    EXPECT_EQ(session->userSessionId().size(), 32);
    // A second generated id must differ, which rules out a constant one.
    EXPECT_NE(session->userSessionId(), UserSession::newUserSessionId());
    // SHA-1 gives 20 bytes; the session keeps the first 16 as its hash.
    EXPECT_EQ(session->userSessionIdHash(),
        QCryptographicHash::hash(session->userSessionId(), QCryptographicHash::Sha1).left(16));
    EXPECT_GE(session->createdUtcMillis(), before);
    EXPECT_LE(session->createdUtcMillis(), after);
    EXPECT_TRUE(session->userSessionDiagnosticSettings().isNull());
    EXPECT_FALSE(session->isIdle());
    EXPECT_EQ(session->userIntercomSummary(), UserIntercomSummary(1, {}, {}, {}, {}));
    EXPECT_EQ(session->userPushNotificationOptions(), UserPushNotificationOptions());
    EXPECT_TRUE(session->pingTimes().isEmpty());
    // The key comes on the next turn.
    EXPECT_TRUE(session->udpCryptKey().isEmpty());

    EXPECT_EQ(m_server->pool()->userSessionByUserSessionId(session->userSessionId()), session);
    EXPECT_EQ(m_server->pool()->userSessionByUserSessionIdHash(session->userSessionIdHash()), session);
    // The two lookups must stay separate: passing the hash where the id is expected finds nothing,
    // so knowing the hash is not enough to reach a session by id.
    EXPECT_EQ(m_server->pool()->userSessionByUserSessionId(session->userSessionIdHash()), nullptr);
    EXPECT_EQ(m_server->pool()->userSessionCount(), 1);

    // The info object identifies the session by its hash and does not expose the id itself.
    const UserSessionInfo info = session->userSessionInfo();
    EXPECT_EQ(info,
        UserSessionInfo(session->userSessionIdHash(), session->createdUtcMillis(), 0, ClientType::Windows));
}

TEST(UserSessionExpireTimeoutTest, ByClientTypeInMilliseconds)
{
    struct Case
    {
        ClientType clientType;
        int webSeconds;
        int mobileSeconds;
        // Needs 64 bits: 2592000 seconds times 1000 is 2592000000, above the 32-bit maximum of
        // 2147483647. The value -1 is expected for client types that neither setting covers.
        qint64 expected;
    };
    // A mobile time-out of 30 days passes the 32-bit range in milliseconds.
    const Case cases[] = {
        {ClientType::Web, 1800, 604800, 1800000},
        {ClientType::Android, 1800, 604800, 604800000},
        {ClientType::iOS, 1800, 2592000, 2592000000},
        {ClientType::Web, 2592000, 1, 2592000000},
        {ClientType::Unknown, 1800, 604800, -1},
        {ClientType::Windows, 1800, 604800, -1},
        {ClientType::MacOS, 1800, 604800, -1},
        {ClientType::LinuxDesktop, 1800, 604800, -1},
    };
    // The web and mobile settings differ in each row, so reading the wrong one gives a wrong
    // result. With 2592000 for web and 1 for mobile, a web session must yield 2592000000, not
    // 1000.
    for (const Case &c : cases) {
        const SorbelServerConfig config(
            HostPort(), SslArgs(), false, QString(), c.webSeconds, c.mobileSeconds);
        EXPECT_EQ(UserSession::expireTimeoutInMillis(c.clientType, config), c.expected)
            << c.clientType.name().toStdString() << " " << c.webSeconds << " " << c.mobileSeconds;
    }
}

TEST_F(UserSessionTest, SettersEmitOnlyOnARealChangeExceptPushOptions)
{
    struct Case
    {
        const char *name;
        ClientType clientType;
        std::function<void(UserSession *)> action;
        // Compared as an ordered list, so the order of emission counts: a new Android token must
        // report the VoIP token before the client device token.
        QStringList expectedSignals;
    };
    const UserIntercomSummary listening(1, {7}, {}, {}, {});
    const UserSessionDiagnosticSettings voiceEcho(true, false, false);
    const Case cases[] = {
        {"equal client device token", ClientType::iOS, [](UserSession *s) { s->setClientDeviceToken("T"); },
            {}},
        {"new client device token", ClientType::iOS, [](UserSession *s) { s->setClientDeviceToken("U"); },
            {"clientDeviceToken"}},
        {"new Android token also sets the VoIP token", ClientType::Android,
            [](UserSession *s) { s->setClientDeviceToken("U"); }, {"voIpDeviceToken", "clientDeviceToken"}},
        {"equal VoIP token", ClientType::iOS, [](UserSession *s) { s->setVoIpDeviceToken(""); }, {}},
        {"new VoIP token", ClientType::iOS, [](UserSession *s) { s->setVoIpDeviceToken("V"); },
            {"voIpDeviceToken"}},
        {"equal push key", ClientType::iOS, [](UserSession *s) { s->setPushNotificationEncryptionKey({}); },
            {}},
        {"new push key", ClientType::iOS,
            [](UserSession *s) { s->setPushNotificationEncryptionKey(QByteArray(32, 'k')); },
            {"pushNotificationEncryptionKey"}},
        {"equal push options still emit", ClientType::iOS,
            [](UserSession *s) { s->setUserPushNotificationOptions(UserPushNotificationOptions()); },
            {"pushNotificationOptions"}},
        {"equal diagnostic settings", ClientType::Windows,
            [](UserSession *s) { s->setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings()); }, {}},
        {"new diagnostic settings, twice", ClientType::Windows,
            [voiceEcho](UserSession *s) {
                s->setUserSessionDiagnosticSettings(voiceEcho);
                // The repeated call must stay silent, so one signal is expected for the two calls.
                s->setUserSessionDiagnosticSettings(voiceEcho);
            },
            {"diagnosticSettings"}},
        {"idle, twice, then back", ClientType::Windows,
            [](UserSession *s) {
                // A session starts out not idle, so true, true, false makes two real changes and
                // two signals.
                s->setIdleState(true);
                s->setIdleState(true);
                s->setIdleState(false);
            },
            {"idleState", "idleState"}},
        {"equal intercom summary", ClientType::Windows,
            [](UserSession *s) { s->setUserIntercomSummary(UserIntercomSummary(1, {}, {}, {}, {})); }, {}},
        {"new intercom summary, twice", ClientType::Windows,
            [listening](UserSession *s) {
                s->setUserIntercomSummary(listening);
                s->setUserIntercomSummary(listening);
            },
            {"intercomSummary"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh session with the token "T", which is why setting "T" counts as
        // equal and "U" as new.
        UserSession *session = m_server->createSession(1, c.clientType, QStringLiteral("T"));
        // Created after the session, so that signals from its creation do not mix with those of
        // the action.
        user_session_test::PoolSignalRecorder recorder(m_server->pool());
        c.action(session);
        EXPECT_EQ(recorder.signalsOf(), c.expectedSignals);
        for (const auto &entry : recorder.entries())
            EXPECT_EQ(entry.session, session);
        // Deleted only after the signals and their session pointers have been compared, so that
        // destruction cannot add to the recorded list.
        delete session;
    }
}

TEST_F(UserSessionTest, AndroidVoIpTokenIsTheClientDeviceTokenWhileThePushTargetCarriesTheStoredOne)
{
    UserSession *android = m_server->pool()->createUserSession(
        1, UserSession::newUserSessionId(), ClientType::Android, "T", "other", QByteArray(), false);
    // The stored VoIP token is "other", yet the getter answers with the client device token on
    // Android.
    EXPECT_EQ(android->voIpDeviceToken(), "T");
    // Changes the stored token alone: the getter still says "T", while the push target now carries
    // "V".
    android->setVoIpDeviceToken("V");
    EXPECT_EQ(android->voIpDeviceToken(), "T");
    EXPECT_EQ(android->pushNotificationTarget().voIpDeviceToken(), "V");
    // On Android this also overwrites the stored VoIP token, so the getter and the push target
    // agree again on "U".
    android->setClientDeviceToken("U");
    EXPECT_EQ(android->voIpDeviceToken(), "U");
    EXPECT_EQ(android->pushNotificationTarget().voIpDeviceToken(), "U");

    // On iOS the two tokens are independent, so a new client device token leaves "V" in place.
    UserSession *iPhone = m_server->pool()->createUserSession(
        1, UserSession::newUserSessionId(), ClientType::iOS, "T", "V", QByteArray(), false);
    iPhone->setClientDeviceToken("U");
    EXPECT_EQ(iPhone->voIpDeviceToken(), "V");
}

TEST_F(UserSessionTest, PushTargetCarriesItsSevenFieldsInOrder)
{
    m_server->engine()->serverPropertyEngine()->setServerId("server-7");
    const QByteArray key(32, '\x5a');
    // The device and VoIP tokens differ, so swapped fields would show up in the checks below.
    UserSession *session = m_server->pool()->createUserSession(
        1, UserSession::newUserSessionId(), ClientType::iOS, "device", "voip", key, true);

    const PushDeliveryContext target = session->pushNotificationTarget();
    EXPECT_EQ(target.serverId(), "server-7");
    EXPECT_EQ(target.userId(), 1);
    EXPECT_EQ(target.clientType(), ClientType::iOS);
    EXPECT_EQ(target.clientDeviceToken(), "device");
    EXPECT_EQ(target.voIpDeviceToken(), "voip");
    EXPECT_TRUE(target.isClientSignedByProductionCertificate());
    EXPECT_EQ(target.pushNotificationEncryptionKey(), key);
}

TEST_F(UserSessionTest, PingTimesKeepTheNewest64)
{
    UserSession *session = m_server->createSession(1, ClientType::Windows);
    // Of 70 values the oldest 6 are dropped, which leaves 7 to 70.
    for (int i = 1; i <= 70; ++i)
        session->appendPingTime(qint16(i));
    // Fatal on purpose, since first() and last() must not be called on an empty list.
    ASSERT_EQ(session->pingTimes().size(), 64);
    EXPECT_EQ(session->pingTimes().first(), 7);
    EXPECT_EQ(session->pingTimes().last(), 70);
}

TEST_F(UserSessionTest, SecretsNeverReachTheLog)
{
    // Installed before the session exists, so that lines written during its creation are searched
    // too.
    test_support::LogCapture log;
    UserSession *session = m_server->pool()->createUserSession(1, UserSession::newUserSessionId(),
        ClientType::Android, "device-secret", "", QByteArray(32, 'K'), false);
    // Without this wait the key would still be empty, and the search below would find an empty
    // string in every line.
    ASSERT_TRUE(test_support::runEventLoopUntil([session] { return !session->udpCryptKey().isEmpty(); }));
    session->setPushNotificationEncryptionKey(QByteArray(32, 'L'));
    session->setClientDeviceToken("device-secret-2");
    // Copies are taken now because the session is gone by the time the log is searched.
    const QByteArray id = session->userSessionId();
    const QByteArray udpKey = session->udpCryptKey();
    QPointer<UserSession> watched(session);
    // The deletion happens in the event loop; the QPointer turns null once the object is
    // destroyed.
    session->deleteLater();
    ASSERT_TRUE(test_support::runEventLoopUntil([&watched] { return watched.isNull(); }));

    // Finding both expected lines also shows that the capture works, so the searches below do not
    // pass merely because the log is empty.
    EXPECT_TRUE(log.contains(QtDebugMsg, "UserSession created (userId: 1)"));
    EXPECT_TRUE(log.contains(QtDebugMsg, "UserSession destroyed for user \"user1\" (Android)"));
    for (const test_support::CapturedLogLine &line : log.lines()) {
        const QByteArray text = line.text.toUtf8();
        // These are raw bytes, so they are looked for in their hex and Base64 forms.
        for (const QByteArray &secret : {id, udpKey}) {
            EXPECT_FALSE(text.contains(secret.toHex())) << line.text.toStdString();
            EXPECT_FALSE(text.contains(secret.toBase64())) << line.text.toStdString();
        }
        // This prefix matches both the first token and "device-secret-2".
        EXPECT_FALSE(line.text.contains("device-secret")) << line.text.toStdString();
        // Looks for four letters in a row, since a single K or L may occur in ordinary text.
        EXPECT_FALSE(line.text.contains("KKKK") || line.text.contains("LLLL")) << line.text.toStdString();
    }
}

TEST_F(UserSessionTest, DestructionLogsAnEmptyNameForAUserThatIsGone)
{
    test_support::LogCapture log;
    // SetUp creates user 1 only, so no name can be found for user 99; the session must still be
    // destroyed normally and log an empty name.
    delete m_server->createSession(99, ClientType::MacOS);
    EXPECT_TRUE(log.contains(QtDebugMsg, "UserSession destroyed for user \"\" (MacOS)"));
}

} // namespace
