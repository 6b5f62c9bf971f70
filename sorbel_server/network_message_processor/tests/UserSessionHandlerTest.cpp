/*
 * Lists and ends user sessions on behalf of different users and checks who is allowed to, what the
 * answer says and whether the session really goes away. Most requests run through a runner that is
 * given the requester's id, so the requester needs no connection; the last test sends its request
 * from a client over the very session it ends. Sessions are removed some turns after the answer,
 * so the tests run the event loop before they look.
 */
#include "ClientType.h"
#include "UserSessionInfo.h"
#include "core/NetworkMessageType.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "user_session/DeleteUserSessionRequest.h"
#include "user_session/UserSessionInfosRequest.h"
#include "user_session/UserSessionInfosResponse.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

class UserSessionHandlerTest : public ::testing::Test
{
protected:
    UserSessionHandlerTest()
    {
        m_server.createUser(10);
        m_server.createUser(11);
        // The one administrator; 10 and 11 are ordinary users.
        m_server.createUser(12, true);
        m_server.finishTurn();
    }

    // The order matters: the server works in the folder and the runner on the server's processor,
    // so each is built after what it uses and destroyed before it.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
};

TEST_F(UserSessionHandlerTest, AdministratorListsAnotherUsersSessions)
{
    UserSession *desktop = m_server.createSession(10, ClientType::LinuxDesktop);
    UserSession *phone = m_server.createSession(10, ClientType::Android);
    // The administrator's own session must not appear in the list for user 10, which is therefore
    // expected to hold two entries and not three.
    m_server.createSession(12);
    processor_test::FrameTestClient client(&m_server);
    // Only the desktop session gets a client, so only it has an address to report.
    client.bindTo(desktop);

    const auto response = m_runner.run(client_server_protocol::UserSessionInfosRequest(1, 10), 12, {});
    ASSERT_NE(response, nullptr);
    const auto &infos = static_cast<const client_server_protocol::UserSessionInfosResponse &>(*response);
    EXPECT_FALSE(infos.error().isError());
    EXPECT_EQ(infos.userId(), 10);
    ASSERT_EQ(infos.userSessionInfos().size(), 2);
    for (const UserSessionInfo &info : infos.userSessionInfos()) {
        // Entries are matched by the hash of their session id, as the order of the list is not
        // relied on.
        const bool isDesktop = info.userSessionIdHash() == desktop->userSessionIdHash();
        EXPECT_TRUE(isDesktop || info.userSessionIdHash() == phone->userSessionIdHash());
        EXPECT_EQ(info.clientType(), isDesktop ? ClientType::LinuxDesktop : ClientType::Android);
        EXPECT_EQ(info.clientIpV4Address(), isDesktop ? 0x7F000001u : 0u);
    }

    // User 11 exists but has no session, which gives an empty list that still carries the
    // requested id.
    const auto none = m_runner.run(client_server_protocol::UserSessionInfosRequest(2, 11), 12, {});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(static_cast<const client_server_protocol::UserSessionInfosResponse &>(*none).userId(), 11);
    EXPECT_TRUE(static_cast<const client_server_protocol::UserSessionInfosResponse &>(*none)
                    .userSessionInfos()
                    .isEmpty());
}

TEST_F(UserSessionHandlerTest, OnlyTheOwnerOrAnAdministratorEndsASession)
{
    struct Case
    {
        const char *name;
        qint64 requesterId;
        // False replaces the session's hash by one that no session has.
        bool knownHash;
        // Empty means that the request is expected to succeed. That includes the unknown hash,
        // which ends nothing and is still no error.
        QString errorText;
        bool ended;
    };
    const Case cases[] = {
        {"another user", 11, true, QStringLiteral("Permission denied."), false},
        {"the owner", 10, true, QString(), true},
        {"an administrator", 12, true, QString(), true},
        {"an unknown hash", 11, false, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A QPointer turns null when the session object is destroyed, so the test can watch for
        // its end without holding a dangling pointer.
        QPointer<UserSession> session = m_server.createSession(10);
        const QByteArray hash = c.knownHash ? session->userSessionIdHash() : QByteArray(16, '\x5a');
        const auto response
            = m_runner.run(client_server_protocol::DeleteUserSessionRequest(1, hash), c.requesterId, {});
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->error().isError(), !c.errorText.isEmpty());
        EXPECT_EQ(response->error().errorText(), c.errorText);
        // An ended session goes on a later turn; one that stays is looked at after a few turns.
        if (c.ended)
            EXPECT_TRUE(test_support::runEventLoopUntil([&session] { return session.isNull(); }));
        else
            test_support::runEventLoopFor(20);
        EXPECT_EQ(session.isNull(), c.ended);
        // Removes a session that was meant to survive, so the next case starts without it. For one
        // that has ended this deletes null, which does nothing.
        delete session.data();
    }
}

TEST_F(UserSessionHandlerTest, EndingTheSessionInUseStillAnswersIt)
{
    UserSession *session = m_server.createSession(10);
    // Copied beforehand, because the session may be gone by the time the pool is asked for it.
    const QByteArray sessionId = session->userSessionId();
    processor_test::FrameTestClient client(&m_server);
    client.bindTo(session);
    client.send(client_server_protocol::DeleteUserSessionRequest(5, session->userSessionIdHash()));
    // The answer has to travel over the connection of the session being ended, so its arrival
    // shows that the session lasted long enough to deliver it.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !client.receivedOf(client_server_protocol::NetworkMessageType::DeleteUserSessionResponse)
                    .isEmpty();
    }));
    const auto response
        = client.receivedOf(client_server_protocol::NetworkMessageType::DeleteUserSessionResponse)
              .first()
              .staticCast<client_server_protocol::Response>();
    EXPECT_EQ(response->requestId(), 5);
    EXPECT_FALSE(response->error().isError());
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return m_server.pool()->userSessionByUserSessionId(sessionId) == nullptr; }));
}

} // namespace
