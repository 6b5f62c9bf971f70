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

// Makes every finder look members up one way while it lives.
class MemberLookupGuard
{
public:
    explicit MemberLookupGuard(TcpConnectionFinder::MemberLookup lookup)
        : m_previous(TcpConnectionFinder::memberLookup())
    {
        TcpConnectionFinder::setMemberLookup(lookup);
    }
    ~MemberLookupGuard() { TcpConnectionFinder::setMemberLookup(m_previous); }
    MemberLookupGuard(const MemberLookupGuard &) = delete;
    MemberLookupGuard &operator=(const MemberLookupGuard &) = delete;

private:
    TcpConnectionFinder::MemberLookup m_previous;
};

const char *nameOf(TcpConnectionFinder::MemberLookup lookup)
{
    switch (lookup) {
    case TcpConnectionFinder::MemberLookup::Cheaper:
        return "cheaper";
    case TcpConnectionFinder::MemberLookup::ConnectedUsers:
        return "connected users";
    case TcpConnectionFinder::MemberLookup::Members:
        return "members";
    }
    return "";
}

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

// Whether the connected users are asked about their rooms or the members are listed, every
// room, every user's co-members and every user's administrators and co-members come to the same
// connections in the same order (ascending by user).
TEST_F(TcpConnectionFinderTest, EveryWayOfFindingMembersFindsTheSameConnections)
{
    using Lookup = TcpConnectionFinder::MemberLookup;
    const auto everything = [this] {
        QList<TcpConnectionList> found;
        const TcpConnectionFinder f = finder();
        for (const qint64 roomId : {10, 11, 12})
            found.append(f.connectionsByRoomId(roomId));
        for (qint64 userId = 1; userId <= 6; ++userId) {
            found.append(f.connectionsOfCoMembersByUserId(userId));
            found.append(f.connectionsOfAdminsAndCoMembersByUserId(userId));
        }
        return found;
    };
    QList<TcpConnectionList> byMembers;
    {
        const MemberLookupGuard guard(Lookup::Members);
        byMembers = everything();
    }
    EXPECT_EQ(byMembers.at(0).size(), 3) << "room 10: user 1's two sessions and user 2's";
    for (const Lookup lookup : {Lookup::ConnectedUsers, Lookup::Cheaper}) {
        SCOPED_TRACE(nameOf(lookup));
        const MemberLookupGuard guard(lookup);
        const QList<TcpConnectionList> found = everything();
        ASSERT_EQ(found.size(), byMembers.size());
        for (qsizetype index = 0; index < found.size(); ++index)
            EXPECT_EQ(found.at(index), byMembers.at(index)) << "question " << index;
    }
}

// The cheaper way walks the connected users when fewer are connected than the rooms concerned
// hold, and lists the members otherwise: only the first finds connected users alone.
TEST_F(TcpConnectionFinderTest, TheCheaperWayWalksTheConnectedUsersOnlyWhenTheyAreFewerThanTheMembers)
{
    // Room 20 holds user 1 and 200 users without sessions; users 1, 2 and 5 are connected.
    QList<qint64> crowd {1};
    for (qint64 userId = 100; userId < 300; ++userId) {
        m_server->createUser(userId);
        crowd.append(userId);
    }
    m_server->createRoom(20, crowd);
    const TcpConnectionFinder f = finder();
    using Administrators = TcpConnectionFinder::Administrators;
    const QSet<TcpConnection *> user1 {firstOf(m_desktop1), firstOf(m_android1)};

    // 3 connected users against 201 members: only the connected ones are asked about.
    EXPECT_EQ(f.memberUserIdsToReach(20), FlatSet<qint64>({1}));
    EXPECT_EQ(f.coMemberUserIdsToReach(150, Administrators::Left), FlatSet<qint64>({1}));
    EXPECT_EQ(f.coMemberUserIdsToReach(150, Administrators::Included), FlatSet<qint64>({1, 5}));
    // 3 connected users against room 11's 2 members: the members are listed, user 3 without a
    // connection among them.
    EXPECT_EQ(f.memberUserIdsToReach(11), FlatSet<qint64>({2, 3}));
    EXPECT_EQ(f.coMemberUserIdsToReach(3, Administrators::Left), FlatSet<qint64>({2, 3}));

    // Forced, each way gives its own list, and the same connections.
    {
        const MemberLookupGuard guard(TcpConnectionFinder::MemberLookup::Members);
        EXPECT_EQ(f.coMemberUserIdsToReach(150, Administrators::Left).size(), 201);
        EXPECT_EQ(asSet(f.connectionsOfCoMembersByUserId(150)), user1);
    }
    {
        const MemberLookupGuard guard(TcpConnectionFinder::MemberLookup::ConnectedUsers);
        EXPECT_EQ(f.coMemberUserIdsToReach(3, Administrators::Left), FlatSet<qint64>({2}));
        EXPECT_EQ(f.connectionsOfCoMembersByUserId(3), TcpConnectionList({firstOf(m_desktop2)}));
    }
    EXPECT_EQ(asSet(f.connectionsOfCoMembersByUserId(150)), user1);
}

// The connections of every session, or of a client type, are found among the connected sessions:
// the many without a connection (the stored sessions of the whole organisation) are not walked.
TEST_F(TcpConnectionFinderTest, EverySessionsConnectionsWalkTheConnectedSessionsOnly)
{
    constexpr int SilentSessions = 500;
    for (int index = 0; index < SilentSessions; ++index)
        m_server->createSession(4, ClientType::Windows);
    const TcpConnectionFinder f = finder();
    const UserSessionPool *pool = m_server->server()->userSessionPool();
    const QSet<TcpConnection *> windows {firstOf(m_desktop1), firstOf(m_desktop5)};
    const QSet<TcpConnection *> all
        = windows + QSet<TcpConnection *> {firstOf(m_android1), firstOf(m_desktop2)};

    qint64 visitsBefore = pool->sessionVisits();
    const TcpConnectionList allFound = f.connectionsOfAllUserSessions();
    EXPECT_LT(pool->sessionVisits() - visitsBefore, SilentSessions) << "every session was walked";
    EXPECT_EQ(asSet(allFound), all);
    EXPECT_EQ(allFound.size(), all.size());

    visitsBefore = pool->sessionVisits();
    const TcpConnectionList windowsFound = f.connectionsByClientType(ClientType::Windows);
    EXPECT_LT(pool->sessionVisits() - visitsBefore, SilentSessions) << "every session was walked";
    EXPECT_EQ(asSet(windowsFound), windows);
    EXPECT_EQ(windowsFound.size(), windows.size());
}

} // namespace
