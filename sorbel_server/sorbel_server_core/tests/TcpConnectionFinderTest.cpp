#include "session/TcpConnectionFinder.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserSessionTestSupport.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/delete/TextMessageDeletedEvent.h"

#include <QSet>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Users 1 to 5, user 5 an administrator; room 10 holds 1 and 2, room 11 holds 2 and 3.
// User 1 has a Windows session with two connections and an Android session with one; user 2
// a MacOS session with one; user 3 an iOS session without connection; user 4 nothing; user 5
// a Windows session with one.
class TcpConnectionFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        for (qint64 userId = 1; userId <= 5; ++userId)
            m_server->createUser(userId, userId == 5);
        m_server->createRoom(10, {1, 2});
        m_server->createRoom(11, {2, 3});

        m_desktop1 = m_server->createSession(1, ClientType::Windows);
        m_android1 = m_server->createSession(1, ClientType::Android, "T");
        m_desktop2 = m_server->createSession(2, ClientType::MacOS);
        m_server->createSession(3, ClientType::iOS, "T");
        m_desktop5 = m_server->createSession(5, ClientType::Windows);
        bind(m_desktop1);
        bind(m_desktop1);
        bind(m_android1);
        bind(m_desktop2);
        bind(m_desktop5);
    }

    void TearDown() override
    {
        m_clients.clear();
        m_server.reset();
    }

    void bind(UserSession *session)
    {
        m_clients.push_back(std::make_unique<user_session_test::SessionTestClient>(m_server.get()));
        m_clients.back()->bindTo(session);
    }

    TcpConnectionFinder finder() const { return TcpConnectionFinder(m_server->server()); }

    // The one connection a session is reached on: the first the connection pool lists.
    TcpConnection *firstOf(UserSession *session) const
    {
        return m_server->server()
            ->tcpConnectionPool()
            ->connectionsByUserSessionId(session->userSessionId())
            .first();
    }

    static QSet<TcpConnection *> asSet(const TcpConnectionList &list)
    {
        return QSet<TcpConnection *>(list.begin(), list.end());
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    std::vector<std::unique_ptr<user_session_test::SessionTestClient>> m_clients;
    UserSession *m_desktop1 = nullptr;
    UserSession *m_android1 = nullptr;
    UserSession *m_desktop2 = nullptr;
    UserSession *m_desktop5 = nullptr;
};

TEST_F(TcpConnectionFinderTest, OneConnectionPerSessionEachOnce)
{
    const TcpConnectionFinder f = finder();
    EXPECT_EQ(f.connectionByUserSessionId(m_desktop1->userSessionId()), firstOf(m_desktop1));
    EXPECT_EQ(f.connectionByUserSessionId(UserSession::newUserSessionId()), nullptr);

    const QSet<TcpConnection *> user1 {firstOf(m_desktop1), firstOf(m_android1)};
    const QSet<TcpConnection *> user2 {firstOf(m_desktop2)};
    const QSet<TcpConnection *> user5 {firstOf(m_desktop5)};
    struct Case
    {
        const char *name;
        TcpConnectionList found;
        QSet<TcpConnection *> expected;
    };
    const Case cases[] = {
        {"user 1", f.connectionsByUserId(1), user1},
        {"user 3 without connection", f.connectionsByUserId(3), {}},
        {"user 1 twice and 2", f.connectionsByUserIds({1, 2, 1}), user1 + user2},
        {"room 10", f.connectionsByRoomId(10), user1 + user2},
        {"room 11", f.connectionsByRoomId(11), user2},
        {"co-members of 1", f.connectionsOfCoMembersByUserId(1), user1 + user2},
        {"co-members of 4, in no room", f.connectionsOfCoMembersByUserId(4), {}},
        {"administrators and co-members of 3", f.connectionsOfAdminsAndCoMembersByUserId(3), user2 + user5},
        {"administrators and co-members of 4", f.connectionsOfAdminsAndCoMembersByUserId(4), user5},
        {"administrator 5 and co-members", f.connectionsOfAdminsAndCoMembersByUserId(5), user5},
        {"Windows", f.connectionsByClientType(ClientType::Windows),
            {firstOf(m_desktop1), firstOf(m_desktop5)}},
        {"iOS", f.connectionsByClientType(ClientType::iOS), {}},
        {"all sessions", f.connectionsOfAllUserSessions(), user1 + user2 + user5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asSet(c.found), c.expected);
        EXPECT_EQ(c.found.size(), c.expected.size()) << "a connection listed twice";
    }
}

TEST_F(TcpConnectionFinderTest, UsersComeInTheOrderAsked)
{
    const TcpConnectionList found = finder().connectionsByUserIds({5, 2});
    EXPECT_EQ(found, TcpConnectionList({firstOf(m_desktop5), firstOf(m_desktop2)}));
    // The union of administrators and co-members ascends: 2 (co-member of 3) before 5.
    EXPECT_EQ(finder().connectionsOfAdminsAndCoMembersByUserId(3),
        TcpConnectionList({firstOf(m_desktop2), firstOf(m_desktop5)}));
}

TEST_F(TcpConnectionFinderTest, AConnectionWithoutItsSessionIsNotFound)
{
    // A connection that carries the id of a session the pool does not have.
    const QByteArray strayId = UserSession::newUserSessionId();
    m_clients.push_back(std::make_unique<user_session_test::SessionTestClient>(m_server.get()));
    m_clients.back()->connection()->setUserSessionId(strayId);
    ASSERT_EQ(m_server->server()->tcpConnectionPool()->connectionsByUserSessionId(strayId).size(), 1);
    EXPECT_EQ(finder().connectionByUserSessionId(strayId), nullptr);
}

TEST_F(TcpConnectionFinderTest, TheServerSendsToTheFirstConnectionOfEveryMemberSession)
{
    // Clients 0 and 1 belong to user 1's Windows session, 2 to its Android one, 3 to user 2,
    // 4 to the administrator outside the room.
    const TcpConnection *firstOfDesktop1 = firstOf(m_desktop1);
    m_server->server()->sendToRoomMembers(10, client_server_protocol::TextMessageDeletedEvent(42));
    const auto deletedEvents = [this](int index) {
        return m_clients.at(index)->countOf(
            client_server_protocol::NetworkMessageType::TextMessageDeletedEvent);
    };
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return deletedEvents(0) + deletedEvents(1) == 1 && deletedEvents(2) == 1 && deletedEvents(3) == 1;
    }));
    test_support::runEventLoopFor(100);
    EXPECT_EQ(deletedEvents(m_clients.at(0)->connection() == firstOfDesktop1 ? 0 : 1), 1);
    EXPECT_EQ(deletedEvents(0) + deletedEvents(1), 1);
    EXPECT_EQ(deletedEvents(4), 0);
}

} // namespace
