/*
 * Sends token renewal and per-session settings requests to the server's handlers and checks three
 * things: the response, the state left in the engine or the session, and the lines logged. Each
 * test starts from its own server with users 10, 11 and 12. Most requests go through the runner,
 * which takes the request, the requesting user's id and a session id; the permission test asks the
 * processor directly instead. Token tests pass an empty session id, while the settings tests pass
 * either a live session's id or one that belongs to no session.
 */
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "Permission.h"
#include "ServerPropertyEngine.h"
#include "UserPushNotificationOptions.h"
#include "WebApiAccessToken.h"
#include "WebApiAccessTokens.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "handshake_login_logout/RenewWebApiAccessTokenResponse.h"
#include "presence_status/SetIdleStateRequest.h"
#include "push_notifications/SetPushNotificationEncryptionKeyRequest.h"
#include "push_notifications/SetUserPushNotificationOptionsRequest.h"
#include "session/UserSession.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QCryptographicHash>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

class LoginTokenAndSessionSettingsTest : public ::testing::Test
{
protected:
    LoginTokenAndSessionSettingsTest()
    {
        m_server.createUser(10);
        m_server.createUser(11);
        // The extra argument sets user 12 apart: the permission test expects 12 to be granted what
        // 10 is denied.
        m_server.createUser(12, true);
        m_server.finishTurn();
    }

    // Renews as user 10, without a session, whoever the target is. A missing response gives an
    // empty array, so callers assert the size before using the token.
    QByteArray renewToken(qint64 targetUserId)
    {
        const auto response = m_runner.run(
            client_server_protocol::RenewWebApiAccessTokenRequest(1, targetUserId, 123456), 10, {});
        // An ASSERT macro would not compile here, as it returns without a value; hence the
        // expectation followed by an explicit return.
        EXPECT_NE(response, nullptr);
        if (response == nullptr)
            return QByteArray();
        EXPECT_FALSE(response->error().isError());
        return static_cast<const client_server_protocol::RenewWebApiAccessTokenResponse &>(*response)
            .webApiAccessToken();
    }

    // Declaration order matters: the server needs the folder's path and the runner needs the
    // server's processor. Destruction runs in reverse, so the server is gone before its folder.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
};

TEST_F(LoginTokenAndSessionSettingsTest, TokenIsHandedOutOnceAndOnlyItsDigestIsStoredReplacingTheLastOne)
{
    // Created before the first renewal so that the search at the end covers both.
    test_support::LogCapture logs;
    const QByteArray first = renewToken(10);
    ASSERT_EQ(first.size(), 16);
    WebApiAccessTokens stored = m_server.engine()->serverPropertyEngine()->webApiAccessTokens();
    const QByteArray firstDigest = QCryptographicHash::hash(first, QCryptographicHash::Sha1);
    EXPECT_EQ(stored.tokenByUserId(10).tokenHash(), firstDigest);
    EXPECT_EQ(stored.tokenByUserId(10).reserved(), -1) << "the expiry asked for is not stored";
    // The lookup takes the digest, not the token itself; an unknown digest gives -1.
    EXPECT_EQ(stored.userIdByToken(firstDigest), 10);

    const QByteArray second = renewToken(10);
    ASSERT_EQ(second.size(), 16);
    EXPECT_NE(second, first);
    stored = m_server.engine()->serverPropertyEngine()->webApiAccessTokens();
    EXPECT_EQ(
        stored.tokenByUserId(10).tokenHash(), QCryptographicHash::hash(second, QCryptographicHash::Sha1));
    EXPECT_EQ(stored.userIdByToken(firstDigest), -1) << "the first token no longer authenticates";
    // Still one entry after two renewals: the second replaced the first instead of adding to it.
    EXPECT_EQ(stored.userIdToTokenMap().size(), 1);

    for (const QByteArray &token : {first, second}) {
        // A 16-byte token would appear as 32 hex digits or 24 base64 characters; both spellings
        // are searched for.
        for (const QByteArray &form : {token.toHex(), token.toBase64()})
            EXPECT_TRUE(logs.linesContaining(QString::fromLatin1(form)).isEmpty())
                << "a token reached the log";
    }
}

TEST_F(LoginTokenAndSessionSettingsTest, TokenOfAnUnknownUserIsAnError)
{
    test_support::LogCapture logs;
    // User 99 was never created. The requester is 12, who may renew for others, so the error
    // concerns the target alone.
    const auto response
        = m_runner.run(client_server_protocol::RenewWebApiAccessTokenRequest(2, 99, -1), 12, {});
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->error().errorCode(), 1);
    EXPECT_EQ(response->error().errorText(), QStringLiteral("User not found by userId=99."));
    EXPECT_TRUE(static_cast<const client_server_protocol::RenewWebApiAccessTokenResponse &>(*response)
                    .webApiAccessToken()
                    .isEmpty());
    EXPECT_TRUE(logs.contains(QtCriticalMsg, QStringLiteral("User not found by userId=99.")));
    // The failed renewal must leave no entry behind, not even one for 99.
    EXPECT_TRUE(m_server.engine()->serverPropertyEngine()->webApiAccessTokens().userIdToTokenMap().isEmpty());
}

TEST_F(LoginTokenAndSessionSettingsTest, TokenRenewalOfAnotherUserNeedsTheRight)
{
    // Asks only for the permission decision; no handler runs here.
    const auto check = [this](qint64 requesterId, qint64 targetUserId) {
        return m_server.processor()->checkPermission(
            client_server_protocol::RenewWebApiAccessTokenRequest(3, targetUserId, -1), requesterId);
    };
    EXPECT_TRUE(check(10, 10).isGranted());
    EXPECT_TRUE(check(10, 11).isDenied());
    EXPECT_TRUE(check(12, 11).isGranted());
}

TEST_F(LoginTokenAndSessionSettingsTest, SettingsAreStoredAndAnnouncedAsEachOneWants)
{
    UserSession *session = m_server.createSession(10);
    int keyChanges = 0;
    int optionChanges = 0;
    int idleChanges = 0;
    // Connections without a receiver object call the lambda directly during the emit, so the
    // counters are current as soon as a signal has fired.
    QObject::connect(session, &UserSession::pushNotificationEncryptionKeyChanged, [&] { ++keyChanges; });
    QObject::connect(session, &UserSession::userPushNotificationOptionsChanged, [&] { ++optionChanges; });
    QObject::connect(session, &UserSession::idleStateChanged, [&] { ++idleChanges; });
    const QByteArray sessionId = session->userSessionId();

    // The second round repeats the same values. The key and the idle state change only in round
    // one, giving a count of 1 each, while the options are announced in both rounds, giving 2.
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<client_server_protocol::Response> responses[] = {
            m_runner.run(
                client_server_protocol::SetPushNotificationEncryptionKeyRequest(1, "key-1"), 10, sessionId),
            m_runner.run(client_server_protocol::SetUserPushNotificationOptionsRequest(
                             2, UserPushNotificationOptions(false, {})),
                10, sessionId),
            m_runner.run(client_server_protocol::SetIdleStateRequest(3, true), 10, sessionId),
        };
        for (const auto &response : responses) {
            ASSERT_NE(response, nullptr);
            EXPECT_FALSE(response->error().isError());
        }
    }
    EXPECT_EQ(session->pushNotificationEncryptionKey(), QByteArray("key-1"));
    EXPECT_TRUE(session->isIdle());
    EXPECT_FALSE(session->userPushNotificationOptions().isPushNotificationsEnabled());
    EXPECT_EQ(keyChanges, 1) << "an unchanged key is not announced";
    EXPECT_EQ(idleChanges, 1) << "an unchanged idle state is not announced";
    EXPECT_EQ(optionChanges, 2) << "push options are announced every time";
}

TEST_F(LoginTokenAndSessionSettingsTest, SettingsWithoutASessionAnswerSuccess)
{
    struct Case
    {
        // A factory lets one table hold three request types, each request being made only when its
        // case runs.
        std::function<std::unique_ptr<client_server_protocol::Request>()> request;
        // Whether the missing session is logged as critical; the idle request passes over it
        // silently.
        bool logsMissingSession;
    };
    const Case cases[] = {
        {[] {
             return std::make_unique<client_server_protocol::SetPushNotificationEncryptionKeyRequest>(1, "k");
         },
            true},
        {[] {
             return std::make_unique<client_server_protocol::SetUserPushNotificationOptionsRequest>(
                 2, UserPushNotificationOptions());
         },
            true},
        {[] { return std::make_unique<client_server_protocol::SetIdleStateRequest>(3, true); }, false},
    };
    for (const Case &c : cases) {
        const auto request = c.request();
        SCOPED_TRACE(request->type().name().toStdString());
        // A fresh capture for each case: with a shared one, the lines of the first two cases would
        // break the idle case, which expects none.
        test_support::LogCapture logs;
        // The id is newly generated and no session was created with it, so the lookup finds
        // nothing although user 10 exists.
        const auto response = m_runner.run(*request, 10, UserSession::newUserSessionId());
        ASSERT_NE(response, nullptr);
        EXPECT_FALSE(response->error().isError());
        // Comparing the two flags also fails when a line appears that should not.
        EXPECT_EQ(
            logs.contains(QtCriticalMsg, QStringLiteral("UserSession not found")), c.logsMissingSession);
    }
}

} // namespace
