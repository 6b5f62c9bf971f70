#include "session/UserSessionPool.h"

#include "Engine.h"
#include "PresenceTestSupport.h"
#include "SorbelServer.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "intercom/IntercomSummaryManager.h"
#include "presence/PresenceStatusManager.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user_session/UserSessionDeletedEvent.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessageType;

class UserSessionBoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<presence_test::PresenceTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2})
            m_server->createUser(userId);
        m_server->createRoom(10, {1, 2});
        m_server->finishTurn();
    }

    UserSessionPool *pool() const { return m_server->pool(); }

    // Sessions of the kind for the user, oldest first.
    QList<QPointer<UserSession>> createSessions(qint64 userId, const ClientType &clientType, int count)
    {
        QList<QPointer<UserSession>> sessions;
        for (int i = 0; i < count; ++i) {
            const QString token = clientType.isMobile()
                ? QStringLiteral("device-%1-%2").arg(userId).arg(m_nextToken++)
                : QString();
            sessions.append(m_server->createSession(userId, clientType, token));
        }
        return sessions;
    }

    static int aliveCount(const QList<QPointer<UserSession>> &sessions)
    {
        return int(
            std::count_if(sessions.begin(), sessions.end(), [](const auto &s) { return !s.isNull(); }));
    }

    bool hasRow(const QByteArray &userSessionId) const
    {
        const QList<UserSessionSnapshot> rows
            = m_server->engine()->userSessionSnapshotEngine()->readAllUserSessionSnapshots();
        return std::any_of(rows.begin(), rows.end(),
            [&](const UserSessionSnapshot &row) { return row.userSessionId() == userSessionId; });
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<presence_test::PresenceTestServer> m_server;
    int m_nextToken = 0;
};

// 64 Web and 64 device sessions per user: a 65th of a kind ends the least recently used one of
// that kind (touches and device logins count as use), as a logout would, and leaves the other
// kind and the other users alone.
TEST_F(UserSessionBoundTest, ANewSessionOfAFullKindEndsTheLeastRecentlyUsedOfThatKind)
{
    static_assert(UserSessionPool::MaxWebUserSessionsPerUser == 64);
    static_assert(UserSessionPool::MaxDeviceUserSessionsPerUser == 64);
    QList<QPointer<UserSession>> web = createSessions(1, ClientType::Web, 64);
    QList<QPointer<UserSession>> devices = createSessions(1, ClientType::Android, 32);
    devices.append(createSessions(1, ClientType::iOS, 32));
    const QList<QPointer<UserSession>> desktops = createSessions(1, ClientType::Windows, 3);
    const QList<QPointer<UserSession>> otherUser = createSessions(2, ClientType::Web, 64);
    m_server->finishTurn();
    ASSERT_EQ(pool()->userSessionCountOfUser(1), 64 + 64 + 3);

    // The device's client listens; another client of the user hears of the end.
    presence_test::PresenceTestClient deviceClient(m_server.get());
    presence_test::PresenceTestClient desktopClient(m_server.get());
    deviceClient.bindTo(devices.at(1));
    desktopClient.bindTo(desktops.at(0));
    ASSERT_TRUE(presence_test::settle({&deviceClient, &desktopClient}));
    desktopClient.takeNew({NetworkMessageType::UserSessionDeletedEvent});

    // Used: the oldest Web session by a request, the oldest device session by its device's login.
    web.at(0)->userSessionExpirer()->touch();
    UserSession *loggedInAgain
        = pool()->userSessionByDevice(1, ClientType::Android, devices.at(0)->clientDeviceToken());
    ASSERT_EQ(loggedInAgain, devices.at(0).data());
    pool()->useUserSession(loggedInAgain);

    const QByteArray evictedWebId = web.at(1)->userSessionId();
    const QByteArray evictedDeviceId = devices.at(1)->userSessionId();
    const QByteArray evictedDeviceHash = devices.at(1)->userSessionIdHash();
    const QString evictedDeviceToken = devices.at(1)->clientDeviceToken();
    web.append(createSessions(1, ClientType::Web, 1));
    devices.append(createSessions(1, ClientType::iOS, 1));
    // The ended device session is no longer the device's: its next login makes a new one.
    EXPECT_EQ(pool()->userSessionByDevice(1, ClientType::Android, evictedDeviceToken), nullptr);

    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return web.at(1).isNull() && devices.at(1).isNull(); }));
    m_server->finishTurn();
    EXPECT_EQ(aliveCount(web), 64);
    EXPECT_EQ(aliveCount(devices), 64);
    EXPECT_FALSE(web.at(0).isNull()) << "the used Web session gave way";
    EXPECT_FALSE(devices.at(0).isNull()) << "the device session used by a login gave way";
    EXPECT_EQ(aliveCount(desktops), 3);
    EXPECT_EQ(aliveCount(otherUser), 64);
    EXPECT_EQ(pool()->userSessionCountOfUser(1), 64 + 64 + 3);
    EXPECT_EQ(pool()->userSessionByUserSessionId(evictedWebId), nullptr);
    // Ended as any session ends: its row deleted, its connection closed, the user's other
    // clients told.
    EXPECT_FALSE(hasRow(evictedWebId));
    EXPECT_FALSE(hasRow(evictedDeviceId));
    EXPECT_TRUE(hasRow(web.at(0)->userSessionId()));
    EXPECT_TRUE(deviceClient.waitDisconnected());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        const auto deleted = desktopClient.takeNew({NetworkMessageType::UserSessionDeletedEvent});
        return std::any_of(deleted.begin(), deleted.end(), [&](const auto &message) {
            return static_cast<const client_server_protocol::UserSessionDeletedEvent &>(*message)
                       .userSessionIdHash()
                == evictedDeviceHash;
        });
    }));

    // The next ones give way in the order of use: the oldest unused first.
    web.append(createSessions(1, ClientType::Web, 1));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return web.at(2).isNull(); }));
    EXPECT_FALSE(web.at(0).isNull());
    EXPECT_EQ(aliveCount(web), 64);

    // A mobile session that gets a device token joins the device sessions and the bound.
    QPointer<UserSession> tokenless = m_server->createSession(1, ClientType::Android);
    tokenless->setClientDeviceToken(QStringLiteral("late-token"));
    EXPECT_EQ(
        pool()->userSessionByDevice(1, ClientType::Android, QStringLiteral("late-token")), tokenless.data());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return devices.at(2).isNull(); }));
    EXPECT_EQ(aliveCount(devices), 63);
    EXPECT_FALSE(tokenless.isNull());
}

// A session that comes back from its stored row ranks behind every session of its user made
// or used since the start: into a kind with room it enters as the least recently used, into a
// full one it does not come back at all (nothing is made, nothing ends), and a new login then
// pushes out the restored session, not the oldest live one.
TEST_F(UserSessionBoundTest, ARestoredSessionRanksBehindEverySessionUsedSinceTheStart)
{
    const QList<QPointer<UserSession>> live = createSessions(1, ClientType::Web, 63);
    int createdCount = 0;
    QObject::connect(
        pool(), &UserSessionPool::userSessionCreated, pool(), [&createdCount] { ++createdCount; });
    const auto restore = [this] {
        return pool()->restoreUserSession(
            1, UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
    };
    const QPointer<UserSession> restored = restore();
    ASSERT_FALSE(restored.isNull());
    EXPECT_EQ(restore(), nullptr) << "a 65th Web session came back";
    EXPECT_EQ(createdCount, 1);
    m_server->finishTurn();
    EXPECT_EQ(aliveCount(live), 63);
    EXPECT_FALSE(restored.isNull());
    EXPECT_FALSE(pool()->isUserSessionEnding(restored));

    const QPointer<UserSession> login = m_server->createSession(1, ClientType::Web);
    EXPECT_TRUE(pool()->isUserSessionEnding(restored));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return restored.isNull(); }));
    EXPECT_EQ(aliveCount(live), 63);
    EXPECT_FALSE(login.isNull());
}

// Each Part of the work for one session: a device login, a Web login, a touch, and what the
// server does for them afterwards (telling the user's clients, presence, intercom), counted in
// sessions visited.
qint64 visitsOfLoginsAndTouch(presence_test::PresenceTestServer *server, int existingSessionsOfEachKind)
{
    UserSessionPool *pool = server->pool();
    QList<QPointer<UserSession>> existing;
    for (int i = 0; i < existingSessionsOfEachKind; ++i) {
        existing.append(server->createSession(1, ClientType::Web));
        existing.append(
            server->createSession(1, ClientType::Android, QStringLiteral("old-device-%1").arg(i)));
        existing.append(server->createSession(1, ClientType::Windows));
    }
    server->finishTurn();
    // What their making set off has run: their first UDP keys came on the turn after it, and two
    // more turns pass after the last of them.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return std::all_of(existing.begin(), existing.end(), [](const QPointer<UserSession> &session) {
            return !session.isNull() && !session->udpCryptKey().isEmpty();
        });
    }));
    EXPECT_TRUE(user_session_test::passTurns(2));
    PresenceStatusManager *presence = server->server()->presenceStatusManager();

    const qint64 before = pool->sessionVisits();
    // As the login finds or makes the session of a device, and of a browser.
    UserSession *device = pool->userSessionByDevice(1, ClientType::Android, QStringLiteral("new-device"));
    EXPECT_EQ(device, nullptr);
    device = pool->createUserSession(1, UserSession::newUserSessionId(), ClientType::Android,
        QStringLiteral("new-device"), QString(), QByteArray(), false);
    UserSession *browser = pool->createUserSession(
        1, UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
    device->userSessionExpirer()->touch();
    browser->userSessionExpirer()->touch();
    // What follows a login on the next turn.
    TcpConnectionFinder(server->server()).connectionsByUserId(1);
    presence->refreshFinalPresenceStatus(1);
    server->server()->intercomSummaryManager()->userIntercomSummaryByUserId(1);
    presence->isEveryNonWebUserSessionOfUserIdleOrWithoutConnection(1);
    return pool->sessionVisits() - before;
}

TEST(UserSessionCostTest, ALoginOrTouchCostsTheSameWhateverTheUsersSessionCount)
{
    qint64 visits[2] = {};
    const int counts[2] = {1, 63};
    for (int i = 0; i < 2; ++i) {
        test_support::TemporaryFolder folder;
        ASSERT_TRUE(folder.isValid());
        presence_test::PresenceTestServer server(folder.path());
        server.createUser(1);
        server.createUser(2);
        server.createRoom(10, {1, 2});
        visits[i] = visitsOfLoginsAndTouch(&server, counts[i]);
    }
    EXPECT_GT(visits[0], 0);
    EXPECT_EQ(visits[1], visits[0]) << "sessions visited with 1 and with 63 sessions of each kind";
}

} // namespace
