/*
 * Tests reading and writing server options through their requests, and resetting the server id.
 * The option tests run requests directly through the handler runner as user 1, and compare the
 * answers with what the property engine holds or with what an earlier request wrote. Secrets get
 * special care: the directory password and the Android private key come back empty, while the SMTP
 * password is read back. The reset test uses a frame client bound to a session instead, because it
 * follows both the answer to the requester and the end of the sessions in the pool.
 */
#include "CustomPushOptionsForAndroid.h"
#include "CustomPushOptionsForIOS.h"
#include "DirectoryFieldMapping.h"
#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "SmtpServerOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebClientOptions.h"
#include "core/NetworkMessageType.h"
#include "server_property/DirectoryServerOptionsRequest.h"
#include "server_property/DirectoryServerOptionsResponse.h"
#include "server_property/ResetServerIdRequest.h"
#include "server_property/ServerPushNotificationOptionsRequest.h"
#include "server_property/ServerPushNotificationOptionsResponse.h"
#include "server_property/SetDirectoryServerOptionsRequest.h"
#include "server_property/SetServerPushNotificationOptionsRequest.h"
#include "server_property/SetSmtpServerOptionsRequest.h"
#include "server_property/SetUserSelfRegistrationOptionsRequest.h"
#include "server_property/SetWebClientOptionsRequest.h"
#include "server_property/SmtpServerOptionsRequest.h"
#include "server_property/SmtpServerOptionsResponse.h"
#include "server_property/UserSelfRegistrationOptionsRequest.h"
#include "server_property/UserSelfRegistrationOptionsResponse.h"
#include "server_property/WebClientOptionsRequest.h"
#include "server_property/WebClientOptionsResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace {

class ServerOptionHandlerTest : public ::testing::Test
{
protected:
    ServerOptionHandlerTest()
    {
        m_server.createUser(1, true);
        m_server.finishTurn();
    }

    // Gives the tests a way round the requests: they seed stored values here and look at the
    // stored secret, which the read answers leave empty.
    ServerPropertyEngine *properties() const { return m_server.engine()->serverPropertyEngine(); }

    // Just the admin DN and the password vary; the other fields are fixed. Two results with equal
    // arguments therefore compare equal, and one comparison covers the whole set of options.
    static DirectoryServerOptions directoryOptions(const QString &adminDn, const QString &adminPassword)
    {
        return DirectoryServerOptions(true, HostPort(QStringLiteral("127.0.0.1"), 389), false, adminDn,
            adminPassword, QStringLiteral("ou=people,dc=example"), QStringLiteral("uid"), true, 60000,
            DirectoryFieldMapping::defaultMapping());
    }

    // As with the directory options, just the project id and the private key vary, so comparing
    // whole objects also shows that the other fields survived the round trip.
    static ServerPushNotificationOptions pushOptions(const QString &projectId, const QString &privateKey)
    {
        return ServerPushNotificationOptions(true, false, true, false,
            CustomPushOptionsForAndroid(projectId, QStringLiteral("app"), QStringLiteral("api"),
                QStringLiteral("key-id"), privateKey, QStringLiteral("sender@example"),
                QStringLiteral("https://127.0.0.1/token")),
            CustomPushOptionsForIOS());
    }

    // Runs a request as user 1 and expects an answer without an error. The checks are EXPECT_ ones
    // because the ASSERT_ macros return without a value and so can't be used in a function that
    // returns one. A null response is still passed back, so callers that read the answer must
    // assert that it is not null first.
    std::unique_ptr<client_server_protocol::Response> run(const client_server_protocol::Request &request)
    {
        auto response = m_runner.run(request, 1, {});
        EXPECT_NE(response, nullptr);
        if (response != nullptr) {
            EXPECT_FALSE(response->error().isError());
        }
        return response;
    }

    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
};

TEST_F(ServerOptionHandlerTest, DirectoryPasswordIsNeverReadBackAndKeptUnlessItsChangeIsAsked)
{
    struct Case
    {
        const char *name;
        QString givenPassword;
        // Decides whether givenPassword counts at all: when false the stored password stays,
        // whatever was given; when true the given one replaces it, even when empty.
        bool changeAdminPassword;
        QString storedPassword;
    };
    const Case cases[] = {
        {"options written back as read", QString(), false, QStringLiteral("Dir-secret-1")},
        {"a password without the flag", QStringLiteral("Dir-secret-2"), false,
            QStringLiteral("Dir-secret-1")},
        {"a new password with the flag", QStringLiteral("Dir-secret-2"), true,
            QStringLiteral("Dir-secret-2")},
        {"an empty password with the flag", QString(), true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes to the same server, so the starting options are stored afresh;
        // otherwise the second case would start from the first one's "cn=other".
        properties()->setDirectoryServerOptions(
            directoryOptions(QStringLiteral("cn=admin"), QStringLiteral("Dir-secret-1")));
        // Created anew for each case and before the requests, so that it covers both the read and
        // the write.
        test_support::LogCapture logs;

        const auto read = run(client_server_protocol::DirectoryServerOptionsRequest(1));
        ASSERT_NE(read, nullptr);
        const DirectoryServerOptions &shown
            = static_cast<const client_server_protocol::DirectoryServerOptionsResponse &>(*read)
                  .directoryServerOptions();
        EXPECT_TRUE(shown.adminPassword().isEmpty());
        // Apart from the blanked password, the answer must match the stored options in full, so
        // blanking must not disturb any other field.
        EXPECT_EQ(shown, directoryOptions(QStringLiteral("cn=admin"), QString()));

        // The admin DN changes in each case, which proves that the write took effect even where
        // the password must stay. In the second case "Dir-secret-2" comes without the flag, so the
        // result is "cn=other" with "Dir-secret-1".
        run(client_server_protocol::SetDirectoryServerOptionsRequest(
            2, directoryOptions(QStringLiteral("cn=other"), c.givenPassword), c.changeAdminPassword));
        EXPECT_EQ(properties()->directoryServerOptions(),
            directoryOptions(QStringLiteral("cn=other"), c.storedPassword));
        // The shared beginning of both passwords is searched for, so a leak of either the stored
        // or the given one is found.
        EXPECT_TRUE(logs.linesContaining(QStringLiteral("Dir-secret")).isEmpty())
            << "a password reached the log";
    }
}

TEST_F(ServerOptionHandlerTest, AndroidPrivateKeyIsNeverReadBackAndAnEmptyOneKeepsTheStoredKey)
{
    struct Case
    {
        const char *name;
        QString givenKey;
        // There is no change flag here as there is for the directory password: an empty given key
        // itself means keep the stored one. Writing back options just as they were read therefore
        // leaves KEY-A in place.
        QString storedKey;
    };
    const Case cases[] = {
        {"an empty key", QString(), QStringLiteral("KEY-A")},
        {"a new key", QStringLiteral("KEY-B"), QStringLiteral("KEY-B")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts KEY-A back before each case, so that the result doesn't depend on the order of the
        // cases.
        properties()->setServerPushNotificationOptions(
            pushOptions(QStringLiteral("project-1"), QStringLiteral("KEY-A")));

        const auto read = run(client_server_protocol::ServerPushNotificationOptionsRequest(1));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(static_cast<const client_server_protocol::ServerPushNotificationOptionsResponse &>(*read)
                      .serverPushNotificationOptions(),
            pushOptions(QStringLiteral("project-1"), QString()));

        // The project id moves to "project-2" in both cases, so a kept key can be told from a
        // write that was ignored as a whole.
        run(client_server_protocol::SetServerPushNotificationOptionsRequest(
            2, pushOptions(QStringLiteral("project-2"), c.givenKey)));
        EXPECT_EQ(properties()->serverPushNotificationOptions(),
            pushOptions(QStringLiteral("project-2"), c.storedKey));
    }
}

TEST_F(ServerOptionHandlerTest, PlainOptionsAnswerTheDefaultsFirstThenWhatWasStored)
{
    // The defaults must be read before the set requests below. The fixture's server starts on a
    // new folder for each test, so no earlier test's options show up here.
    const auto selfRegistration = run(client_server_protocol::UserSelfRegistrationOptionsRequest(1));
    ASSERT_NE(selfRegistration, nullptr);
    const UserSelfRegistrationOptions &selfRegistrationDefaults
        = static_cast<const client_server_protocol::UserSelfRegistrationOptionsResponse &>(*selfRegistration)
              .userSelfRegistrationOptions();
    EXPECT_FALSE(selfRegistrationDefaults.isUserSelfRegistrationEnabled());
    EXPECT_FALSE(selfRegistrationDefaults.isEmailVerificationRequired());
    const auto webClient = run(client_server_protocol::WebClientOptionsRequest(2));
    ASSERT_NE(webClient, nullptr);
    const WebClientOptions &webClientDefaults
        = static_cast<const client_server_protocol::WebClientOptionsResponse &>(*webClient)
              .webClientOptions();
    EXPECT_TRUE(webClientDefaults.isWebApiEnabled());
    EXPECT_TRUE(webClientDefaults.isWebClientEnabled());

    const SmtpServerOptions smtp(QStringLiteral("127.0.0.1"), 2525, QStringLiteral("mailer"),
        QStringLiteral("Smtp-pw"), QStringLiteral("server@example"), QStringLiteral("Server"), false, true);
    run(client_server_protocol::SetSmtpServerOptionsRequest(3, smtp));
    // Both values differ from the defaults checked above (false and false), so the later read
    // can't pass on defaults alone.
    run(client_server_protocol::SetUserSelfRegistrationOptionsRequest(
        4, UserSelfRegistrationOptions(true, true)));
    // One of the two values is turned off while both defaults are on, so an answer that still held
    // the defaults would fail the comparison below.
    run(client_server_protocol::SetWebClientOptionsRequest(5, WebClientOptions(false, true)));

    const auto smtpRead = run(client_server_protocol::SmtpServerOptionsRequest(6));
    ASSERT_NE(smtpRead, nullptr);
    EXPECT_EQ(
        static_cast<const client_server_protocol::SmtpServerOptionsResponse &>(*smtpRead).smtpServerOptions(),
        smtp)
        << "administrators edit the SMTP password, so it is read back";
    const auto selfRegistrationRead = run(client_server_protocol::UserSelfRegistrationOptionsRequest(7));
    ASSERT_NE(selfRegistrationRead, nullptr);
    EXPECT_EQ(static_cast<const client_server_protocol::UserSelfRegistrationOptionsResponse &>(
                  *selfRegistrationRead)
                  .userSelfRegistrationOptions(),
        UserSelfRegistrationOptions(true, true));
    const auto webClientRead = run(client_server_protocol::WebClientOptionsRequest(8));
    ASSERT_NE(webClientRead, nullptr);
    EXPECT_EQ(static_cast<const client_server_protocol::WebClientOptionsResponse &>(*webClientRead)
                  .webClientOptions(),
        WebClientOptions(false, true));
}

TEST_F(ServerOptionHandlerTest, ServerIdResetEndsEverySessionAfterAnsweringTheRequester)
{
    // Three sessions are opened: the requester's, a second one of the same user on Android, and
    // one of user 2. The reset has to end them all, not just those of the requester.
    UserSession *requesterSession = m_server.createSession(1);
    m_server.createSession(1, ClientType::Android);
    m_server.createSession(2);
    processor_test::FrameTestClient client(&m_server);
    client.bindTo(requesterSession);
    // Taken before the request, as the check at the end needs the old id to show that it was
    // replaced.
    const QByteArray oldServerId = properties()->serverId();

    client.send(client_server_protocol::ResetServerIdRequest(9));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !client.receivedOf(client_server_protocol::NetworkMessageType::ResetServerIdResponse)
                    .isEmpty();
    }));
    const auto response = client.receivedOf(client_server_protocol::NetworkMessageType::ResetServerIdResponse)
                              .first()
                              .staticCast<client_server_protocol::Response>();
    EXPECT_EQ(response->requestId(), 9);
    EXPECT_FALSE(response->error().isError());
    // The sessions may still be in the pool when the answer arrives, so the event loop runs on
    // until the count reaches 0 instead of the count being checked at once.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return m_server.pool()->userSessionCount() == 0; }));
    // The size is checked along with the difference, since an empty id would also differ from the
    // old one.
    EXPECT_EQ(properties()->serverId().size(), 16);
    EXPECT_NE(properties()->serverId(), oldServerId);
}

} // namespace
