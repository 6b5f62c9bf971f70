#include "DirectoryFieldMapping.h"
#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "GlobalPermissions.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "SmtpServerOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebClientOptions.h"
#include "push_notifications/FirebaseOptionsChangedEvent.h"
#include "server_property/DirectoryServerOptionsChangedEvent.h"
#include "server_property/ServerPushNotificationOptionsChangedEvent.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

const QString serverPropertyChangeTestBindPassword = QStringLiteral("bind-secret-7731");
const QString serverPropertyChangeTestPrivateKey = QStringLiteral("android-private-key-5519");

// User 1 is an administrator with a desktop client; user 2 has a desktop and an Android
// client; user 3 has an Android session kept for pushes without a connection.
class ServerPropertyChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        m_bed->server()->createUser(1, true);
        m_bed->server()->createUser(2);
        m_bed->server()->createUser(3);
        m_admin = m_bed->connectUser(1);
        m_desktop = m_bed->connectUser(2);
        m_android = m_bed->connectUser(2, ClientType::Android, "t2");
        m_parkedAndroid = m_bed->server()->createSession(3, ClientType::Android, "t3");
    }

    ServerPropertyEngine *properties() const { return m_bed->engine()->serverPropertyEngine(); }

    static ServerPushNotificationOptions pushOptions(bool ios, const QString &projectId)
    {
        return ServerPushNotificationOptions(true, ios, true, false,
            CustomPushOptionsForAndroid(projectId, QStringLiteral("app"), QStringLiteral("api-key"),
                QStringLiteral("key-id"), serverPropertyChangeTestPrivateKey, QStringLiteral("a@b.c"),
                QStringLiteral("https://oauth2.example/token")),
            CustomPushOptionsForIOS());
    }

    static const QList<NetworkMessageType> &watchedTypes()
    {
        static const QList<NetworkMessageType> types
            = {NetworkMessageType::BasicGlobalPermissionsChangedEvent,
                NetworkMessageType::BasicPublicRoomPermissionsChangedEvent,
                NetworkMessageType::BasicPrivateRoomPermissionsChangedEvent,
                NetworkMessageType::DirectoryServerOptionsChangedEvent,
                NetworkMessageType::ServerPushNotificationOptionsChangedEvent,
                NetworkMessageType::SmtpServerOptionsChangedEvent,
                NetworkMessageType::FirebaseOptionsChangedEvent,
                NetworkMessageType::WebClientOptionsChangedEvent};
        return types;
    }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
    user_session_test::SessionTestClient *m_admin = nullptr;
    user_session_test::SessionTestClient *m_desktop = nullptr;
    user_session_test::SessionTestClient *m_android = nullptr;
    QPointer<UserSession> m_parkedAndroid;
};

// Each change reaches exactly the clients of its row (one message each) and nothing else of
// the family is sent.
TEST_F(ServerPropertyChangeTest, EachPropertyReachesItsRecipients)
{
    using Clients = QList<const user_session_test::SessionTestClient *>;
    struct Expected
    {
        NetworkMessageType type;
        Clients clients;
    };
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QList<Expected> expected;
    };
    GlobalPermissions noPasswordChange;
    noPasswordChange.m_canChangePassword = PermissionState::Denied;
    const std::vector<Case> cases = {
        {"basic global permissions", [&] { properties()->setBasicGlobalPermissions(noPasswordChange); },
            {{NetworkMessageType::BasicGlobalPermissionsChangedEvent, {m_admin, m_desktop, m_android}}}},
        {"SMTP options",
            [&] {
                properties()->setSmtpServerOptions(SmtpServerOptions(QStringLiteral("smtp.example"), 587,
                    QStringLiteral("mailer"), QStringLiteral("pw"), QStringLiteral("s@example"),
                    QStringLiteral("Server"), false, false));
            },
            {{NetworkMessageType::SmtpServerOptionsChangedEvent, {m_admin}}}},
        {"web client options", [&] { properties()->setWebClientOptions(WebClientOptions(true, false)); },
            {{NetworkMessageType::WebClientOptionsChangedEvent, {m_admin}}}},
        {"directory server options",
            [&] {
                properties()->setDirectoryServerOptions(DirectoryServerOptions(false,
                    HostPort(QStringLiteral("127.0.0.1"), 389), false, QStringLiteral("cn=admin"),
                    serverPropertyChangeTestBindPassword, QStringLiteral("ou=people"), QStringLiteral("uid"),
                    true, 60000, DirectoryFieldMapping::defaultMapping()));
            },
            {{NetworkMessageType::DirectoryServerOptionsChangedEvent, {m_admin}}}},
        {"custom Android project set",
            [&] { properties()->setServerPushNotificationOptions(pushOptions(true, "p1")); },
            {{NetworkMessageType::ServerPushNotificationOptionsChangedEvent, {m_admin}},
                {NetworkMessageType::FirebaseOptionsChangedEvent, {m_android}}}},
        {"iOS pushes off", [&] { properties()->setServerPushNotificationOptions(pushOptions(false, "p1")); },
            {{NetworkMessageType::ServerPushNotificationOptionsChangedEvent, {m_admin}}}},
        {"self-registration options",
            [&] { properties()->setUserSelfRegistrationOptions(UserSelfRegistrationOptions(true, true)); },
            {}},
        {"server id", [&] { properties()->setServerId("0123456789abcdef"); }, {}},
        {"self-signed certificate options",
            [&] {
                properties()->setSelfSignedSslCertificateOptions(
                    SelfSignedSslCertificateOptions("ca", "key"));
            },
            {}},
    };

    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_bed->settleAndMark();
        test_support::LogCapture log;
        testCase.change();
        // Every expected event arrives; a short settle then gives any stray one its chance.
        EXPECT_TRUE(test_support::runEventLoopUntil([&] {
            for (const Expected &expected : testCase.expected) {
                for (const auto *client : expected.clients) {
                    if (m_bed->receivedSinceMark(client, expected.type).isEmpty())
                        return false;
                }
            }
            return true;
        }));
        test_support::runEventLoopFor(300);
        for (const NetworkMessageType type : watchedTypes()) {
            SCOPED_TRACE(type.value());
            Clients expectedClients;
            for (const Expected &expected : testCase.expected) {
                if (expected.type == type)
                    expectedClients = expected.clients;
            }
            for (const auto *client : {m_admin, m_desktop, m_android})
                EXPECT_EQ(
                    m_bed->receivedSinceMark(client, type).size(), expectedClients.contains(client) ? 1 : 0);
        }
        // No secret of an option record reaches a log line.
        for (const test_support::CapturedLogLine &line : log.lines()) {
            EXPECT_FALSE(line.text.contains(serverPropertyChangeTestBindPassword)) << line.text.toStdString();
            EXPECT_FALSE(line.text.contains(serverPropertyChangeTestPrivateKey)) << line.text.toStdString();
        }
    }
}

TEST_F(ServerPropertyChangeTest, SecretsNeverLeaveInEvents)
{
    m_bed->settleAndMark();
    properties()->setDirectoryServerOptions(
        DirectoryServerOptions(false, HostPort(QStringLiteral("127.0.0.1"), 389), false,
            QStringLiteral("cn=admin"), serverPropertyChangeTestBindPassword, QStringLiteral("ou=people"),
            QStringLiteral("uid"), true, 60000, DirectoryFieldMapping::defaultMapping()));
    properties()->setServerPushNotificationOptions(pushOptions(true, "p1"));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return m_bed->receivedSinceMark(m_admin, NetworkMessageType::DirectoryServerOptionsChangedEvent)
                   .size()
            == 1
            && m_bed->receivedSinceMark(
                        m_admin, NetworkMessageType::ServerPushNotificationOptionsChangedEvent)
                   .size()
            == 1;
    }));

    const DirectoryServerOptions directory
        = static_cast<const client_server_protocol::DirectoryServerOptionsChangedEvent &>(
            *m_bed->receivedSinceMark(m_admin, NetworkMessageType::DirectoryServerOptionsChangedEvent)
                 .first())
              .directoryServerOptions();
    EXPECT_TRUE(directory.adminPassword().isEmpty());
    EXPECT_EQ(directory.adminDn(), QStringLiteral("cn=admin"));
    EXPECT_EQ(directory.userSyncIntervalInMillis(), 60000);
    EXPECT_EQ(directory.fieldMapping(), DirectoryFieldMapping::defaultMapping());

    const ServerPushNotificationOptions push
        = static_cast<const client_server_protocol::ServerPushNotificationOptionsChangedEvent &>(
            *m_bed->receivedSinceMark(m_admin, NetworkMessageType::ServerPushNotificationOptionsChangedEvent)
                 .first())
              .serverPushNotificationOptions();
    EXPECT_TRUE(push.customPushOptionsForAndroid().privateKey().isEmpty());
    EXPECT_EQ(push.customPushOptionsForAndroid().projectId(), QStringLiteral("p1"));
    // What is stored keeps the key.
    EXPECT_EQ(properties()->serverPushNotificationOptions().customPushOptionsForAndroid().privateKey(),
        serverPropertyChangeTestPrivateKey);
}

TEST_F(ServerPropertyChangeTest, NewAndroidProjectRetiresAndroidSessionsWithoutConnection)
{
    UserSession *connectedAndroid = m_bed->sessionOf(m_android);
    m_bed->settleAndMark();
    properties()->setServerPushNotificationOptions(pushOptions(true, "p1"));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_parkedAndroid.isNull(); }));
    // The connected device is told; a little longer for anything sent twice.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !m_bed->receivedSinceMark(m_android, NetworkMessageType::FirebaseOptionsChangedEvent)
                    .isEmpty();
    }));
    test_support::runEventLoopFor(100);
    EXPECT_TRUE(m_bed->server()->pool()->userSessionsByUserId(2).contains(connectedAndroid));
    EXPECT_TRUE(m_android->isConnected());
    const auto firebase
        = m_bed->receivedSinceMark(m_android, NetworkMessageType::FirebaseOptionsChangedEvent);
    ASSERT_EQ(firebase.size(), 1);
    EXPECT_EQ(static_cast<const client_server_protocol::FirebaseOptionsChangedEvent &>(*firebase.first())
                  .firebaseOptions(),
        FirebaseOptions(QStringLiteral("p1"), QStringLiteral("app"), QStringLiteral("api-key")));
}

} // namespace
