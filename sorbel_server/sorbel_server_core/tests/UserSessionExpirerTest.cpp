#include "session/UserSessionExpirer.h"

#include "UserSessionTestSupport.h"
#include "session/UserSession.h"
#include "session/UserSessionExpiryQueue.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Web sessions time out after 1 s, mobile ones after 2 s; a restored last activity stands in
// for most of the wait.
class UserSessionExpirerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path(), 1, 2);
        m_server->createUser(1);
    }

    void TearDown() override { m_server.reset(); }

    static qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

    // Milliseconds until the expirer's deadline; -1 when it is not counting.
    static qint64 remainingMillis(const UserSessionExpirer *expirer) { return expirer->remainingMillis(); }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
};

TEST_F(UserSessionExpirerTest, OnlyWebAndMobileSessionsCount)
{
    struct Case
    {
        ClientType clientType;
        qint64 timeout;
    };
    const Case cases[] = {
        {ClientType::Web, 1000},
        {ClientType::Android, 2000},
        {ClientType::iOS, 2000},
        {ClientType::Unknown, -1},
        {ClientType::Windows, -1},
        {ClientType::MacOS, -1},
        {ClientType::LinuxDesktop, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clientType.name().toStdString());
        const qint64 before = now();
        UserSession *session = m_server->createSession(1, c.clientType, "T");
        UserSessionExpirer *expirer = session->userSessionExpirer();
        EXPECT_EQ(expirer->expireTimeoutInMillis(), c.timeout);
        EXPECT_EQ(expirer->isCounting(), c.timeout != -1);
        EXPECT_GE(expirer->lastActivityUtcMillis(), before);
        EXPECT_LE(expirer->lastActivityUtcMillis(), now());
    }

    // Long past every time-out: only the four desktop and unknown sessions are left.
    for (UserSession *session : m_server->pool()->allUserSessions())
        session->userSessionExpirer()->startFrom(now() - 100000);
    ASSERT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->pool()->userSessionCount() == 4; }));
    test_support::runEventLoopFor(200);
    for (UserSession *session : m_server->pool()->allUserSessions())
        EXPECT_FALSE(session->clientType().isMobile() || session->clientType() == ClientType::Web);
}

TEST_F(UserSessionExpirerTest, AWebSessionExpiresAndATouchPostponesIt)
{
    test_support::LogCapture log;
    UserSession *expiring = m_server->createSession(1, ClientType::Web);
    UserSession *touched = m_server->createSession(1, ClientType::Web);
    QPointer<UserSession> watchedExpiring(expiring);
    QPointer<UserSession> watchedTouched(touched);
    const qint64 restoredActivity = now() - 800;
    expiring->userSessionExpirer()->startFrom(restoredActivity);
    touched->userSessionExpirer()->startFrom(restoredActivity);
    EXPECT_EQ(expiring->userSessionExpirer()->lastActivityUtcMillis(), restoredActivity);
    // When each session ends, on a clock started before the touch.
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<const char *, qint64>> ends;
    QObject watching;
    QObject::connect(expiring, &QObject::destroyed, &watching, [&] {
        ends.append({"expiring", clock.elapsed()});
    });
    QObject::connect(touched, &QObject::destroyed, &watching, [&] {
        ends.append({"touched", clock.elapsed()});
    });
    touched->userSessionExpirer()->touch();
    EXPECT_GE(touched->userSessionExpirer()->lastActivityUtcMillis(), restoredActivity + 800);

    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return watchedTouched.isNull(); }));
    EXPECT_TRUE(watchedExpiring.isNull());
    EXPECT_TRUE(log.contains(
        QtDebugMsg, "The Web client UserSession will be deleted because it has expired by timeout."));
    // About 200 ms were left of the first: it goes first, and not before its time; the touched
    // one has its full second from the touch.
    ASSERT_EQ(ends.size(), 2);
    EXPECT_STREQ(ends[0].first, "expiring");
    EXPECT_GE(ends[0].second, 100);
    EXPECT_STREQ(ends[1].first, "touched");
    EXPECT_GE(ends[1].second, 900);
}

// The deadline lies one time-out after the restored last activity, measured on a clock read
// before the restore and after the deadline was read, with a millisecond of rounding each way
// and the 25 ms by which a deadline of the thread's shared timers could lie early.
TEST_F(UserSessionExpirerTest, ARestoredLastActivitySetsTheDeadline)
{
    constexpr qint64 RoundingMillis = 2;
    constexpr qint64 EarlyMillis = 25 + RoundingMillis;
    const struct
    {
        const char *name;
        ClientType clientType;
        qint64 timeout;
        qint64 activityAgo;
    } cases[] = {
        {"web, 800 ms ago", ClientType::Web, 1000, 800},
        {"web, just now", ClientType::Web, 1000, 0},
        {"android, 500 ms ago", ClientType::Android, 2000, 500},
        {"ios, 1900 ms ago", ClientType::iOS, 2000, 1900},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UserSession *session = m_server->createSession(1, c.clientType, "T");
        UserSessionExpirer *expirer = session->userSessionExpirer();
        const qint64 before = now();
        const qint64 restoredActivity = before - c.activityAgo;
        expirer->startFrom(restoredActivity);
        const qint64 remaining = remainingMillis(expirer);
        const qint64 after = now();
        EXPECT_EQ(expirer->lastActivityUtcMillis(), restoredActivity);
        EXPECT_LE(remaining, restoredActivity + c.timeout - before + RoundingMillis);
        EXPECT_GE(remaining, restoredActivity + c.timeout - after - EarlyMillis);

        // A touch counts the whole time-out from now.
        const qint64 beforeTouch = now();
        expirer->touch();
        const qint64 remainingAfterTouch = remainingMillis(expirer);
        const qint64 afterTouch = now();
        EXPECT_LE(remainingAfterTouch, c.timeout + RoundingMillis);
        EXPECT_GE(remainingAfterTouch, c.timeout - (afterTouch - beforeTouch) - EarlyMillis);
    }

    // Long past: the deadline has passed already.
    UserSession *session = m_server->createSession(1, ClientType::Web, "T");
    session->userSessionExpirer()->startFrom(now() - 100000);
    EXPECT_EQ(remainingMillis(session->userSessionExpirer()), 0);
    // A desktop session has no deadline at all.
    UserSession *desktop = m_server->createSession(1, ClientType::Windows, "T");
    desktop->userSessionExpirer()->startFrom(now() - 100000);
    EXPECT_EQ(remainingMillis(desktop->userSessionExpirer()), -1);
}

TEST_F(UserSessionExpirerTest, ALastActivityInTheFutureCountsAsNow)
{
    UserSession *session = m_server->createSession(1, ClientType::iOS, "T");
    const qint64 before = now();
    session->userSessionExpirer()->startFrom(before + 3600000);
    EXPECT_GE(session->userSessionExpirer()->lastActivityUtcMillis(), before);
    EXPECT_LE(session->userSessionExpirer()->lastActivityUtcMillis(), now());
    EXPECT_TRUE(session->userSessionExpirer()->isCounting());
}

TEST_F(UserSessionExpirerTest, ACrowdThatFallsDueTogetherEndsASliceAtATime)
{
    constexpr int SessionCount = 2 * UserSessionExpiryQueue::MaxExpiriesPerTurn + 50;
    // Ten sessions of each user, as an office's browsers that all closed at the same time.
    for (int index = 0; index < SessionCount; ++index) {
        const qint64 userId = 2 + index / 10;
        if (index % 10 == 0)
            m_server->createUser(userId);
        m_server->createSession(userId, ClientType::Web);
    }
    ASSERT_EQ(m_server->pool()->userSessionCount(), SessionCount);
    // The sessions that end in each pass of the loop over posted calls and deletions.
    QList<int> endedPerTurn {0};
    QObject::connect(m_server->pool(), &UserSessionPool::userSessionIsAboutToBeDestroyed, m_server->pool(),
        [&endedPerTurn](UserSession *) { ++endedPerTurn.last(); });
    QObject turns;
    std::function<void()> nextTurn = [&] {
        endedPerTurn.append(0);
        QMetaObject::invokeMethod(&turns, nextTurn, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&turns, nextTurn, Qt::QueuedConnection);
    for (UserSession *session : m_server->pool()->allUserSessions())
        session->userSessionExpirer()->startFrom(0);
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->pool()->userSessionCount() == 0; }))
        << m_server->pool()->userSessionCount() << " sessions left";
    int ended = 0;
    for (const int count : std::as_const(endedPerTurn)) {
        EXPECT_LE(count, UserSessionExpiryQueue::MaxExpiriesPerTurn) << "sessions ended in one turn";
        ended += count;
    }
    EXPECT_EQ(ended, SessionCount);
}

} // namespace
