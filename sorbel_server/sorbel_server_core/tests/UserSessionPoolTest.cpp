/*
 * Checks the session pool of a running server: its look-ups, the signals it emits and their order,
 * which sessions outlive their last connection, and how UDP keys reach a client. The fixture
 * provides users 1 to 3; a test creates sessions for them and binds client connections with
 * connect(). A recorder collects the pool's signals by name from the moment it is made, so where
 * it is created decides what a test sees. Some effects happen within the call that causes them,
 * others only once the event loop runs, and the tests keep the two apart.
 */
#include "session/UserSessionPool.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserSessionTestSupport.h"
#include "session/UserSession.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class UserSessionPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes gtest skip the test body, so no test runs with a null
        // m_server. TearDown() still runs and copes with the null pointer.
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        for (qint64 userId = 1; userId <= 3; ++userId)
            m_server->createUser(userId);
    }

    void TearDown() override
    {
        // The clients were built with a pointer to the server, so they go first. The members are
        // declared in the order that gives the same sequence on destruction, with the folder last.
        m_clients.clear();
        m_server.reset();
    }

    UserSessionPool *pool() const { return m_server->pool(); }

    // A client whose connection the test binds to the session, as a login would.
    user_session_test::SessionTestClient *connect(UserSession *session)
    {
        // The vector owns the client through a unique_ptr, so the returned pointer stays valid
        // when later calls make the vector grow. With a null session the client is connected but
        // not logged in.
        m_clients.push_back(std::make_unique<user_session_test::SessionTestClient>(m_server.get()));
        if (session != nullptr)
            m_clients.back()->bindTo(session);
        return m_clients.back().get();
    }

    // For lists whose order the pool does not promise. The lists are copies because they are
    // sorted, and only the pointers are compared, so a deleted session may still be named.
    // Duplicates count: {a, a} differs from {a}.
    static bool sameSessions(QList<UserSession *> a, QList<UserSession *> b)
    {
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    std::vector<std::unique_ptr<user_session_test::SessionTestClient>> m_clients;
};

TEST_F(UserSessionPoolTest, ListsByUserAndRoom)
{
    m_server->createRoom(10, {1, 2});
    m_server->createRoom(11, {2, 3});
    UserSession *phone = m_server->createSession(2, ClientType::Android, "T");
    UserSession *desktop = m_server->createSession(2, ClientType::Windows);
    UserSession *other = m_server->createSession(3, ClientType::Web);

    EXPECT_TRUE(sameSessions(pool()->userSessionsByUserId(2), {phone, desktop}));
    EXPECT_TRUE(pool()->userSessionsByUserId(1).isEmpty());
    // A user id given twice yields that user's sessions twice. For {2, 3, 2} that makes 2 + 1 + 2
    // = 5 entries; the look-up by rooms below, in contrast, lists each session once.
    EXPECT_EQ(pool()->userSessionsByUserIds({3, 3}), QList<UserSession *>({other, other}));
    EXPECT_EQ(pool()->userSessionsByUserIds({2, 3, 2}).size(), 5);

    // User 2 is in both rooms: its sessions come once, before user 3's.
    const QList<UserSession *> byRooms = pool()->userSessionsByRoomIds({10, 11});
    ASSERT_EQ(byRooms.size(), 3);
    EXPECT_TRUE(sameSessions(byRooms.mid(0, 2), {phone, desktop}));
    EXPECT_EQ(byRooms.at(2), other);
    EXPECT_TRUE(pool()->userSessionsByRoomIds({99}).isEmpty());

    EXPECT_EQ(pool()->userSessionsByClientType(ClientType::Web), QList<UserSession *>({other}));
    EXPECT_TRUE(sameSessions(pool()->allUserSessions(), {phone, desktop, other}));
}

TEST_F(UserSessionPoolTest, ADestroyedSessionIsStillListedWhileItsEndIsAnnounced)
{
    UserSession *phone = m_server->createSession(1, ClientType::iOS, "T");
    UserSession *desktop = m_server->createSession(1, ClientType::LinuxDesktop);
    // Id and hash are copied now, since the look-ups that must fail come after the session is
    // gone.
    const QByteArray desktopId = desktop->userSessionId();
    const QByteArray desktopHash = desktop->userSessionIdHash();
    QList<UserSession *> listedDuringAnnouncement;
    QObject::connect(pool(), &UserSessionPool::userSessionIsAboutToBeDestroyed, pool(),
        [&](UserSession *) { listedDuringAnnouncement = pool()->userSessionsByUserId(1); });

    // A direct delete runs no event loop, so both the announcement and the removal from the pool
    // have to happen within this statement.
    delete desktop;

    EXPECT_TRUE(sameSessions(listedDuringAnnouncement, {phone, desktop}));
    EXPECT_EQ(pool()->userSessionsByUserId(1), QList<UserSession *>({phone}));
    EXPECT_EQ(pool()->userSessionByUserSessionId(desktopId), nullptr);
    EXPECT_EQ(pool()->userSessionByUserSessionIdHash(desktopHash), nullptr);
    EXPECT_EQ(pool()->userSessionCount(), 1);
}

// What happens when the last connection of a session goes, by client type.
TEST_F(UserSessionPoolTest, LastConnectionRuleByClientType)
{
    struct Case
    {
        ClientType clientType;
        QString deviceToken;
        bool staysAfterwards;
    };
    const Case cases[] = {
        {ClientType::Windows, "", false},
        {ClientType::MacOS, "", false},
        {ClientType::Unknown, "", false},
        {ClientType::Android, "", false},
        {ClientType::iOS, "", false},
        {ClientType::iOS, "T", true},
        {ClientType::Android, "T", true},
        // A device token makes only a mobile session stay.
        {ClientType::LinuxDesktop, "T", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clientType.name().toStdString() + " token \"" + c.deviceToken.toStdString() + "\"");
        test_support::LogCapture log;
        UserSession *session = m_server->createSession(1, c.clientType, c.deviceToken);
        QPointer<UserSession> watched(session);
        user_session_test::SessionTestClient *client = connect(session);
        // Summary and settings get values that differ from the cleared state. Otherwise clearing
        // them on the last disconnect would change nothing and emit no signal.
        session->setUserIntercomSummary(UserIntercomSummary(1, {4}, {}, {}, {5}));
        session->setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings(false, true, false));
        session->appendPingTime(30);

        // Created after the login, so the signals of the session's creation and binding stay out
        // of the expected lists.
        user_session_test::PoolSignalRecorder recorder(pool());
        delete client->connection();

        // Announced first; the session reacts within the same call and ends only on a later turn.
        EXPECT_EQ(
            recorder.signalsOf(), QStringList({"lastConnection", "intercomSummary", "diagnosticSettings"}));
        ASSERT_FALSE(watched.isNull());
        EXPECT_EQ(session->userIntercomSummary(), UserIntercomSummary(1, {}, {}, {}, {}));
        EXPECT_TRUE(session->userSessionDiagnosticSettings().isNull());
        // Gives a deferred deletion time to happen. The wait matters for the staying sessions too,
        // as a wrongly scheduled deletion would show only now.
        test_support::runEventLoopFor(50);

        if (c.staysAfterwards) {
            ASSERT_FALSE(watched.isNull());
            EXPECT_TRUE(session->pingTimes().isEmpty());
            EXPECT_EQ(pool()->userSessionByUserSessionId(session->userSessionId()), session);
            EXPECT_EQ(recorder.signalsOf().size(), 3);
            // Removes the kept session so that each case starts from an empty pool, which the
            // count at the end of the loop body confirms.
            delete session;
        } else {
            EXPECT_TRUE(watched.isNull());
            EXPECT_EQ(recorder.signalsOf(),
                QStringList(
                    {"lastConnection", "intercomSummary", "diagnosticSettings", "isAboutToBeDestroyed"}));
            EXPECT_TRUE(log.contains(QtDebugMsg,
                "The " + c.clientType.name()
                    + " client UserSession will be deleted because the last TcpConnection with the client "
                      "was "
                      "destroyed."));
        }
        EXPECT_EQ(pool()->userSessionCount(), 0);
    }
}

TEST_F(UserSessionPoolTest, AnEmptySummaryAndNullSettingsAreNotAnnouncedAgain)
{
    UserSession *session = m_server->createSession(1, ClientType::iOS, "T");
    user_session_test::SessionTestClient *client = connect(session);
    // The session still has the summary and settings it was created with, so losing the connection
    // leaves nothing to clear, and only the first of the three signals of the test above remains.
    user_session_test::PoolSignalRecorder recorder(pool());
    delete client->connection();
    EXPECT_EQ(recorder.signalsOf(), QStringList({"lastConnection"}));
}

TEST_F(UserSessionPoolTest, OnlyTheLastBoundConnectionCounts)
{
    UserSession *session = m_server->createSession(1, ClientType::Windows);
    user_session_test::SessionTestClient *first = connect(session);
    user_session_test::SessionTestClient *second = connect(session);
    user_session_test::SessionTestClient *unbound = connect(nullptr);
    user_session_test::PoolSignalRecorder recorder(pool());

    // Neither a connection without a session nor the first of two bound ones is a last connection.
    // The loop runs afterwards so that a deletion queued by mistake would be noticed.
    delete unbound->connection();
    delete first->connection();
    test_support::runEventLoopFor(50);
    EXPECT_TRUE(recorder.signalsOf().isEmpty());
    EXPECT_EQ(pool()->userSessionCount(), 1);

    // A real disconnect of the client ends the desktop session.
    second->disconnectFromServer();
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return pool()->userSessionCount() == 0; }));
    EXPECT_EQ(recorder.signalsOf(), QStringList({"lastConnection", "isAboutToBeDestroyed"}));
}

// A user counts as connected while one of his sessions has a connection: not after its last
// connection goes though the session stays, nor after the session ends.
TEST_F(UserSessionPoolTest, ConnectedUsersFollowTheirSessionsConnections)
{
    // Sorted because the order of the calls is left open. The size check ties the callback to
    // connectedUserCount() and would catch a user reported once per connection: user 1 starts with
    // two but must appear once.
    const auto connectedUserIds = [this] {
        QList<qint64> userIds;
        pool()->forEachConnectedUserId([&userIds](qint64 userId) { userIds.append(userId); });
        std::sort(userIds.begin(), userIds.end());
        EXPECT_EQ(userIds.size(), pool()->connectedUserCount());
        return userIds;
    };
    UserSession *phone = m_server->createSession(1, ClientType::Android, "T");
    user_session_test::SessionTestClient *first = connect(phone);
    user_session_test::SessionTestClient *second = connect(phone);
    const QPointer<UserSession> desktop = m_server->createSession(2, ClientType::Windows);
    connect(desktop);
    // User 3 has a session but no connection and so must be missing from the lists.
    m_server->createSession(3, ClientType::Windows);
    EXPECT_EQ(connectedUserIds(), QList<qint64>({1, 2}));

    delete first->connection();
    EXPECT_EQ(connectedUserIds(), QList<qint64>({1, 2})) << "one of two connections went";
    delete second->connection();
    EXPECT_EQ(pool()->userSessionCount(), 3);
    EXPECT_EQ(connectedUserIds(), QList<qint64>({2})) << "the kept session's last connection went";
    desktop->deleteLater();
    EXPECT_TRUE(test_support::runEventLoopUntil([&desktop] { return desktop.isNull(); }));
    EXPECT_EQ(connectedUserIds(), QList<qint64>()) << "the session ended";
}

TEST_F(UserSessionPoolTest, DestroyingASessionClosesItsConnectionsWithoutALastConnectionSignal)
{
    UserSession *session = m_server->createSession(1, ClientType::iOS, "T");
    user_session_test::SessionTestClient *first = connect(session);
    user_session_test::SessionTestClient *second = connect(session);
    // A second session of the same user, to show that only the destroyed session's connections
    // close: of three connections one remains.
    user_session_test::SessionTestClient *otherSession
        = connect(m_server->createSession(1, ClientType::Windows));
    user_session_test::PoolSignalRecorder recorder(pool());

    session->deleteLater();

    EXPECT_TRUE(first->waitDisconnected());
    EXPECT_TRUE(second->waitDisconnected());
    EXPECT_EQ(recorder.signalsOf(), QStringList({"isAboutToBeDestroyed"}));
    EXPECT_EQ(m_server->server()->tcpConnectionPool()->connectionCount(), 1);
    EXPECT_TRUE(otherSession->isConnected());
}

TEST_F(UserSessionPoolTest, TheServerEndsItsSessionsSilentlyWhileTheirConnectionsStillExist)
{
    UserSession *session = m_server->createSession(1, ClientType::Android, "T");
    user_session_test::SessionTestClient *client = connect(session);
    user_session_test::PoolSignalRecorder recorder(pool());
    test_support::LogCapture log;

    // Destroys the server in the middle of the test, while the recorder and the client live on to
    // observe it. The reset in TearDown() then has nothing left to do.
    m_server.reset();

    EXPECT_TRUE(recorder.signalsOf().isEmpty());
    // One line for them all, none per session.
    EXPECT_TRUE(log.contains(QtDebugMsg, "1 UserSession-s end with the server."));
    EXPECT_FALSE(log.contains(QtDebugMsg, "UserSession destroyed for user \"user1\" (Android)"));
    EXPECT_TRUE(client->waitDisconnected());
}

TEST_F(UserSessionPoolTest, SessionInfoCarriesTheAddressOfTheFirstConnection)
{
    UserSession *session = m_server->createSession(1, ClientType::LinuxDesktop);
    EXPECT_EQ(session->userSessionInfo().clientIpV4Address(), 0u);
    connect(session);
    const UserSessionInfo info = session->userSessionInfo();
    EXPECT_EQ(info.clientIpV4Address(), 0x7F000001u);
    EXPECT_EQ(info.userSessionIdHash(), session->userSessionIdHash());
    EXPECT_EQ(info.clientType(), ClientType::LinuxDesktop);
}

// The key reaches the session's first connection on the turn after the session was made, and
// again after every renewal interval; other connections of the session get nothing.
TEST_F(UserSessionPoolTest, UdpCryptKeyGoesToTheFirstConnectionEveryInterval)
{
    user_session_test::SessionTestClient *a = connect(nullptr);
    user_session_test::SessionTestClient *b = connect(nullptr);
    // Set before the session is made, so that its renewals come every 300 ms and the test need not
    // wait for the normal interval.
    pool()->setUdpCryptKeyRenewalIntervalInMillis(300);
    UserSession *session = m_server->createSession(1, ClientType::Windows);
    EXPECT_TRUE(session->udpCryptKey().isEmpty());
    // Every key the session takes, in order; on a loaded machine a renewal may come before
    // the client has read the key before it.
    QList<QByteArray> sessionKeys;
    // Connected before the event loop runs again, so the first key is recorded too; the check
    // above shows that none exists yet.
    QObject::connect(session, &UserSession::udpCryptKeyChanged, session,
        [&sessionKeys](UserSession *changed) { sessionKeys.append(changed->udpCryptKey()); });
    a->bindTo(session);
    b->bindTo(session);
    const QList<TcpConnection *> bound
        = m_server->server()->tcpConnectionPool()->connectionsByUserSessionId(session->userSessionId());
    ASSERT_EQ(bound.size(), 2);
    // Which client counts as first is taken from the pool's own list, not assumed from the order
    // of the bindTo() calls.
    user_session_test::SessionTestClient *first = bound.first() == a->connection() ? a : b;
    user_session_test::SessionTestClient *second = first == a ? b : a;

    // The session's own events (its creation, its connections) reach the first connection too.
    const auto keyCountReaches = [first](int count) {
        return test_support::runEventLoopUntil(
            [first, count] { return first->receivedUdpCryptKeys().size() >= count; }, 30000);
    };
    ASSERT_TRUE(keyCountReaches(1));
    EXPECT_EQ(first->receivedUdpCryptKeys().first().size(), 32);
    ASSERT_TRUE(keyCountReaches(2));
    // The first connection got the session's keys in the order the session took them.
    const QList<QByteArray> received = first->receivedUdpCryptKeys();
    // The session may be ahead of the client, so only the common beginning is compared: with three
    // keys taken and two received, the first two must match.
    ASSERT_LE(received.size(), sessionKeys.size());
    EXPECT_EQ(received, sessionKeys.mid(0, received.size()));
    EXPECT_NE(received.at(1), received.at(0));
    EXPECT_TRUE(second->received().isEmpty());
}

TEST_F(UserSessionPoolTest, AKeyOfASessionWithoutConnectionIsDropped)
{
    // Created before the session this time, so the list starts with "created".
    user_session_test::PoolSignalRecorder recorder(pool());
    UserSession *session = m_server->createSession(1, ClientType::Web);
    ASSERT_TRUE(test_support::runEventLoopUntil([session] { return !session->udpCryptKey().isEmpty(); }));
    EXPECT_EQ(recorder.signalsOf(), QStringList({"created", "udpCryptKey"}));
    // A client bound later waits for the next renewal.
    user_session_test::SessionTestClient *late = connect(session);
    // The renewal interval is not shortened in this test, so a key arriving within these 100 ms
    // would be the old one, sent because of the binding.
    test_support::runEventLoopFor(100);
    EXPECT_TRUE(late->receivedUdpCryptKeys().isEmpty());
}

} // namespace
