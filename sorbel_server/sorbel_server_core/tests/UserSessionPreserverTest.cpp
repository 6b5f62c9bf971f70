#include "session_info/UserSessionPreserver.h"

#include "CommitTestSupport.h"
#include "Engine.h"
#include "PresenceTestSupport.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

class UserSessionPreserverTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    void TearDown() override { m_server.reset(); }

    void startServer(const presence_test::PresenceTestServer::Settings &settings = {})
    {
        m_server = std::make_unique<presence_test::PresenceTestServer>(m_folder.path(), settings);
        for (const qint64 userId : {1, 2})
            m_server->createUser(userId);
        m_server->finishTurn();
    }

    static UserSessionPreserver *preserverOf(SorbelServer *server)
    {
        return server->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
    }

    // The session ids of the stored rows, as hexadecimal digits, with their last access: what
    // the database holds once the turn is committed.
    QStringList storedRows()
    {
        m_server->finishTurn();
        const QString output = commit_test::commitTestShellQuery(m_server->databasePath(),
            QStringLiteral("SELECT USER_SESSION_ID || ' ' || LAST_ACCESSED_BY_CLIENT_UTC_MILLIS "
                           "FROM USER_SESSION_SNAPSHOT ORDER BY 1"));
        return output.isEmpty() ? QStringList() : output.split(QLatin1Char('\n'));
    }

    static QString rowOf(const QByteArray &userSessionId, qint64 lastAccessUtcMillis)
    {
        return QString::fromLatin1(userSessionId.toHex()) + QLatin1Char(' ')
            + QString::number(lastAccessUtcMillis);
    }

    static QString rowOf(const UserSession *session)
    {
        return rowOf(session->userSessionId(), session->userSessionExpirer()->lastActivityUtcMillis());
    }

    static QStringList sorted(QStringList rows)
    {
        rows.sort();
        return rows;
    }

    // A snapshot as a session of the client type with a device token leaves it.
    static UserSessionSnapshot snapshotOf(
        qint64 userId, const ClientType &clientType, qint64 lastAccessUtcMillis)
    {
        return UserSessionSnapshot(UserSession::newUserSessionId(), userId,
            UserSessionSnapshotProperties(clientType, "device", "voip", QByteArray(32, 'k'), true,
                UserPushNotificationOptions(false, {PresenceStatus::Away})),
            lastAccessUtcMillis);
    }

    void store(const QList<UserSessionSnapshot> &snapshots)
    {
        for (const UserSessionSnapshot &snapshot : snapshots)
            m_server->engine()->userSessionSnapshotEngine()->createOrUpdateUserSessionSnapshot(snapshot);
        m_server->finishTurn();
    }

    // Lets the restore run, in as many turns as it takes, and what it sets off for the turns
    // after it.
    void runFirstTurn()
    {
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [this] { return preserverOf(m_server->server())->isRestoreFinished(); }));
        runTurns(2);
    }

    // Runs the loop until a zero-interval timer started after what was due or posted has fired,
    // the given number of times in a row: what those calls set off for a later turn has run too.
    static void runTurns(int count)
    {
        for (int turn = 0; turn < count; ++turn) {
            bool hasFired = false;
            QTimer::singleShot(0, [&hasFired] { hasFired = true; });
            ASSERT_TRUE(test_support::runEventLoopUntil([&hasFired] { return hasFired; }));
        }
    }

    // Runs the loop until the wall clock has passed the time.
    static void runUntilClockPasses(qint64 utcMillis)
    {
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [utcMillis] { return QDateTime::currentMSecsSinceEpoch() > utcMillis; }));
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<presence_test::PresenceTestServer> m_server;
};

// Only resumable sessions have a row: mobile ones with a device token, and Web ones. A row
// follows its session's device token and goes with the session.
TEST_F(UserSessionPreserverTest, RowsFollowTheResumableSessions)
{
    startServer();
    struct Case
    {
        const char *what;
        ClientType clientType;
        QString deviceToken;
        bool stored;
    };
    const Case cases[] = {
        {"Windows", ClientType::Windows, "", false},
        {"Windows with a token", ClientType::Windows, "T", false},
        {"Linux desktop", ClientType::LinuxDesktop, "", false},
        {"Android without a token", ClientType::Android, "", false},
        {"iOS without a token", ClientType::iOS, "", false},
        {"Android", ClientType::Android, "T", true},
        {"iOS", ClientType::iOS, "T", true},
        {"Web", ClientType::Web, "", true},
    };
    QList<QPointer<UserSession>> sessions;
    QStringList expected;
    for (const Case &c : cases) {
        sessions.append(m_server->createSession(1, c.clientType, c.deviceToken));
        if (c.stored)
            expected.append(rowOf(sessions.last()));
    }
    EXPECT_EQ(storedRows(), sorted(expected));

    UserSession *android = sessions[3];
    UserSession *iOS = sessions[6];
    UserSession *web = sessions[7];
    android->setClientDeviceToken("T");
    EXPECT_TRUE(storedRows().contains(rowOf(android))) << "an Android session that gets its token";

    // A phone whose token is taken away must not come back with it after a restart.
    iOS->setClientDeviceToken("");
    EXPECT_FALSE(storedRows().contains(rowOf(iOS))) << "an iOS session that lost its token";

    // Logging out.
    const QString webRow = rowOf(web);
    web->deleteLater();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return sessions[7].isNull(); }));
    const QStringList rows = storedRows();
    EXPECT_FALSE(rows.contains(webRow));
    EXPECT_EQ(rows, sorted({rowOf(sessions[5]), rowOf(android)}));
}

// Every period all rows are written again: last accesses are brought up to date and rows of
// sessions that no longer exist go.
TEST_F(UserSessionPreserverTest, RowsAreRewrittenEachPeriod)
{
    startServer();
    preserverOf(m_server->server())->setSaveAllIntervalInMillis(300);
    UserSession *web = m_server->createSession(1, ClientType::Web);
    UserSession *phone = m_server->createSession(2, ClientType::iOS, "T");
    const UserSessionSnapshot stray = snapshotOf(1, ClientType::Android, QDateTime::currentMSecsSinceEpoch());
    store({stray});
    ASSERT_EQ(storedRows().size(), 3);

    for (int period = 0; period < 2; ++period) {
        // The touch moves the last access.
        runUntilClockPasses(web->userSessionExpirer()->lastActivityUtcMillis());
        web->userSessionExpirer()->touch();
        const QStringList expected = sorted({rowOf(web), rowOf(phone)});
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return storedRows() == expected; }, 30000))
            << "period " << period;
    }
}

// A second server object over the same database brings the resumable sessions back with their
// ids, push addressing, options and last access.
TEST_F(UserSessionPreserverTest, ASecondServerRestoresTheResumableSessions)
{
    startServer();
    UserSession *web = m_server->createSession(1, ClientType::Web);
    UserSession *phone = m_server->pool()->createUserSession(
        2, UserSession::newUserSessionId(), ClientType::iOS, "device", "voip", QByteArray(32, 'k'), true);
    const UserPushNotificationOptions options(false, {PresenceStatus::Away, PresenceStatus::Sleeping});
    phone->setUserPushNotificationOptions(options);
    m_server->createSession(1, ClientType::Windows);
    m_server->createSession(2, ClientType::Android);
    const QByteArray webId = web->userSessionId();
    const QByteArray phoneId = phone->userSessionId();
    const qint64 webLastAccess = web->userSessionExpirer()->lastActivityUtcMillis();
    const qint64 phoneLastAccess = phone->userSessionExpirer()->lastActivityUtcMillis();
    m_server->finishTurn();
    // The second server's clock stands a minute past the later last access: a time-out counted
    // from the restore, or from the stored time on the wall clock, is a minute off.
    const qint64 restoreNow = qMax(webLastAccess, phoneLastAccess) + 60000;

    test_support::LogCapture log;
    const qint64 wallBefore = QDateTime::currentMSecsSinceEpoch();
    m_server->restart([restoreNow](SorbelServer *server) {
        preserverOf(server)->setClock([restoreNow] { return restoreNow; });
    });
    runFirstTurn();
    const qint64 wallAfter = QDateTime::currentMSecsSinceEpoch();

    ASSERT_EQ(m_server->pool()->userSessionCount(), 2);
    const UserSession *restoredWeb = m_server->pool()->userSessionByUserSessionId(webId);
    const UserSession *restoredPhone = m_server->pool()->userSessionByUserSessionId(phoneId);
    ASSERT_NE(restoredWeb, nullptr);
    ASSERT_NE(restoredPhone, nullptr);
    EXPECT_EQ(restoredWeb->userId(), 1);
    EXPECT_EQ(restoredWeb->clientType(), ClientType::Web);
    EXPECT_EQ(restoredPhone->userId(), 2);
    EXPECT_EQ(restoredPhone->clientType(), ClientType::iOS);
    EXPECT_EQ(restoredPhone->clientDeviceToken(), "device");
    EXPECT_EQ(restoredPhone->voIpDeviceToken(), "voip");
    EXPECT_EQ(restoredPhone->pushNotificationEncryptionKey(), QByteArray(32, 'k'));
    EXPECT_TRUE(restoredPhone->isClientSignedByProductionCertificate());
    EXPECT_EQ(restoredPhone->userPushNotificationOptions(), options);
    // The time-outs count from the last access before the restart: it is as long ago on the
    // wall clock of the restore as on the clock of the second server.
    for (const auto &[restored, lastAccess] :
        {std::pair(restoredWeb, webLastAccess), std::pair(restoredPhone, phoneLastAccess)}) {
        const qint64 restoredLastAccess = restored->userSessionExpirer()->lastActivityUtcMillis();
        EXPECT_GE(restoredLastAccess, wallBefore - (restoreNow - lastAccess))
            << restored->clientType().name().toStdString();
        EXPECT_LE(restoredLastAccess, wallAfter - (restoreNow - lastAccess))
            << restored->clientType().name().toStdString();
    }
    EXPECT_TRUE(restoredPhone->userSessionExpirer()->isCounting());
    EXPECT_TRUE(log.contains(QtDebugMsg, "2 UserSession-s restored from UserSessionSnapshot-s."));
    // The rows are there still, with the same last access.
    EXPECT_EQ(storedRows(), sorted({rowOf(webId, webLastAccess), rowOf(phoneId, phoneLastAccess)}));
}

// A restored session that no connection holds is only what it is: no object of its own (no
// video quality manager, no remote-control keeper, no timer to renew a UDP key or to expire it)
// and no UDP key, however many turns pass, while its expiry is counted. The first connection
// that binds it has the key on a later turn, as a new session's login has.
TEST_F(UserSessionPreserverTest, ARestoredSessionMakesWhatAConnectionNeedsOnlyOnceOneBindsIt)
{
    startServer();
    const QByteArray phoneId = m_server->createSession(2, ClientType::Android, "device")->userSessionId();
    m_server->restart();
    runFirstTurn();
    UserSession *restored = m_server->pool()->userSessionByUserSessionId(phoneId);
    ASSERT_NE(restored, nullptr);
    runTurns(3);

    QStringList held;
    for (const QObject *child : restored->findChildren<QObject *>())
        held.append(QString::fromLatin1(child->metaObject()->className()));
    held.sort();
    EXPECT_EQ(held, QStringList());
    EXPECT_TRUE(restored->userSessionExpirer()->isCounting());
    EXPECT_TRUE(restored->udpCryptKey().isEmpty());

    presence_test::PresenceTestClient client(m_server.get());
    client.bindTo(restored);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !client.receivedUdpCryptKeys().isEmpty(); }));
    EXPECT_EQ(client.receivedUdpCryptKeys(), QList<QByteArray>({restored->udpCryptKey()}));
    EXPECT_EQ(restored->udpCryptKey().size(), 32);
}

// Expiry against the preserver's clock: one second short of the default mobile time-out is
// restored, one second past it is not; a client type without a time-out is never restored.
TEST_F(UserSessionPreserverTest, SnapshotsExpireByTheClock)
{
    startServer();
    constexpr qint64 now = 2000000000000;
    const UserSessionSnapshot young = snapshotOf(1, ClientType::iOS, now - 604799000);
    const UserSessionSnapshot old = snapshotOf(1, ClientType::iOS, now - 604801000);
    const UserSessionSnapshot youngWeb = snapshotOf(2, ClientType::Web, now - 1799000);
    const UserSessionSnapshot oldWeb = snapshotOf(2, ClientType::Web, now - 1801000);
    const UserSessionSnapshot desktop = snapshotOf(2, ClientType::Windows, now);
    store({young, old, youngWeb, oldWeb, desktop});

    test_support::LogCapture log;
    const qint64 wallBefore = QDateTime::currentMSecsSinceEpoch();
    m_server->restart([](SorbelServer *server) {
        preserverOf(server)->setClock([] { return now; });
        preserverOf(server)->setSaveAllIntervalInMillis(200);
    });
    runFirstTurn();
    const qint64 wallAfter = QDateTime::currentMSecsSinceEpoch();

    QList<QByteArray> restoredIds;
    for (const UserSession *session : m_server->pool()->allUserSessions())
        restoredIds.append(session->userSessionId());
    std::sort(restoredIds.begin(), restoredIds.end());
    QList<QByteArray> expectedIds = {young.userSessionId(), youngWeb.userSessionId()};
    std::sort(expectedIds.begin(), expectedIds.end());
    EXPECT_EQ(restoredIds, expectedIds);
    EXPECT_TRUE(
        log.contains(QtCriticalMsg, "Timeout is not defined, consider the UserSessionSnapshot expired"));

    // One second of the time-out is left: its last activity is as old on the wall clock of the
    // restore as it was on the clock of its snapshot.
    const UserSession *restored = m_server->pool()->userSessionByUserSessionId(young.userSessionId());
    ASSERT_NE(restored, nullptr);
    EXPECT_GE(restored->userSessionExpirer()->lastActivityUtcMillis(), wallBefore - 604799000);
    EXPECT_LE(restored->userSessionExpirer()->lastActivityUtcMillis(), wallAfter - 604799000);

    // The rewrites leave rows of the restored sessions only. Each has one second of its time-out
    // left on the wall clock, so a loaded machine may see it end meanwhile and its row go with
    // it: the Web session's row is looked for while the session lives.
    const UserSessionSnapshot gone[] = {old, oldWeb, desktop};
    auto onlyRestoredRows = [&] {
        const QStringList rows = storedRows();
        const UserSession *restoredWeb
            = m_server->pool()->userSessionByUserSessionId(youngWeb.userSessionId());
        return (restoredWeb == nullptr || rows.contains(rowOf(restoredWeb)))
            && std::none_of(rows.begin(), rows.end(), [&](const QString &row) {
                   return std::any_of(
                       std::begin(gone), std::end(gone), [&row](const UserSessionSnapshot &snapshot) {
                           return row.startsWith(QString::fromLatin1(snapshot.userSessionId().toHex()));
                       });
               });
    };
    EXPECT_TRUE(test_support::runEventLoopUntil(onlyRestoredRows, 30000))
        << storedRows().join(u'\n').toStdString();
}

// A restored session ends at its last access plus the time-out, however often the server is
// restarted in between.
TEST_F(UserSessionPreserverTest, ARestoredSessionExpiresAtItsLastAccessPlusTheTimeout)
{
    // The last access lies half the time-out back: a time-out counted from a restart instead
    // would end the session at the earliest a whole time-out after the first restart.
    constexpr int timeoutSeconds = 40;
    constexpr qint64 timeoutMillis = timeoutSeconds * 1000;
    presence_test::PresenceTestServer::Settings settings;
    settings.mobileSessionTimeoutInSec = timeoutSeconds;
    startServer(settings);
    const qint64 lastAccess = QDateTime::currentMSecsSinceEpoch() - timeoutMillis / 2;
    const UserSessionSnapshot snapshot = snapshotOf(1, ClientType::Android, lastAccess);
    store({snapshot});

    for (int restart = 0; restart < 2; ++restart) {
        m_server->restart();
        runFirstTurn();
        ASSERT_NE(m_server->pool()->userSessionByUserSessionId(snapshot.userSessionId()), nullptr)
            << "restart " << restart;
        // The row keeps the last access, so the next restart counts from it too.
        EXPECT_EQ(storedRows(), QStringList({rowOf(snapshot.userSessionId(), lastAccess)}))
            << "restart " << restart;
    }

    const QPointer<UserSession> session
        = m_server->pool()->userSessionByUserSessionId(snapshot.userSessionId());
    // The expiry is due at the last access plus the time-out; counted from a restart it would
    // lie at least half a time-out later.
    ASSERT_TRUE(session->userSessionExpirer()->isCounting());
    const qint64 remaining = session->userSessionExpirer()->remainingMillis();
    EXPECT_GE(remaining, 0);
    // Counted from the last access at most half the time-out is left; counted from a restart
    // all of it would be, less the time since that restart.
    EXPECT_LE(remaining, timeoutMillis / 2) << "counted from a restart";
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&session] { return session.isNull(); }, timeoutMillis + 30000));
    const qint64 ended = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(ended - lastAccess, timeoutMillis - 50);
    EXPECT_TRUE(storedRows().isEmpty());
}

// The account of a snapshot may have been suspended while the server was down: its device does
// not come back.
TEST_F(UserSessionPreserverTest, SnapshotsOfSuspendedUsersAreNotRestored)
{
    startServer();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const UserSessionSnapshot active = snapshotOf(1, ClientType::Web, now);
    const UserSessionSnapshot suspended = snapshotOf(2, ClientType::Web, now);
    store({active, suspended});
    User user = m_server->engine()->userEngine()->userByUserId(2);
    m_server->engine()->userEngine()->updateUser(User(user.userId(), user.userName(), QStringLiteral("hash"),
        UserStatus::Suspended, user.isAdmin(), user.properties(), user.createdUtcMillis(), now));
    m_server->finishTurn();

    test_support::LogCapture log;
    m_server->restart();
    runFirstTurn();

    EXPECT_NE(m_server->pool()->userSessionByUserSessionId(active.userSessionId()), nullptr);
    EXPECT_EQ(m_server->pool()->userSessionByUserSessionId(suspended.userSessionId()), nullptr);
    EXPECT_EQ(m_server->pool()->userSessionCount(), 1);
    EXPECT_TRUE(log.contains(QtInfoMsg, "UserSessionSnapshot of user 2 not restored: the user is Suspended"));
}

} // namespace

// A session that lived when the restore read its row, and ended before the row was taken, stays
// ended: the row in hand does not bring it back.
TEST_F(UserSessionPreserverTest, ASessionThatEndsAfterTheRestoreReadItsRowStaysEnded)
{
    startServer();
    QByteArray endedId;
    QPointer<UserSession> ended;
    m_server->restart([&](SorbelServer *server) {
        // One row a slice: the first slice only reads the page that holds the session's row.
        UserSessionPreserver *preserver = preserverOf(server);
        preserver->setRestoreSliceSnapshotCount(1);
        ended = server->userSessionPool()->createUserSession(
            1, UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
        endedId = ended->userSessionId();
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, preserver, [&](int slice) {
            if (slice == 1 && !ended.isNull())
                delete ended.data();
        });
    });
    runFirstTurn();

    EXPECT_TRUE(ended.isNull());
    EXPECT_FALSE(m_server->pool()->hasUserSession(endedId));
    EXPECT_EQ(m_server->pool()->userSessionCount(), 0);
    EXPECT_EQ(storedRows(), QStringList());
}
