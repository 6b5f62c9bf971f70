#include "session_info/UserSessionPreserver.h"

#include "Engine.h"
#include "OwnThreadSessionTestClient.h"
#include "PresenceTestSupport.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "UserStatus.h"
#include "presence/PresenceStatusManager.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/QuietDebugMessages.h"
#include "test_support/TemporaryFolder.h"
#include "user_session/DataSyncRequiredEvent.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>

namespace {

using client_server_protocol::NetworkMessageType;

UserSessionPreserver *preserverOf(SorbelServer *server)
{
    return server->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
}

// Runs the event loop until the condition holds, for as long as the server's restore moves on (a
// slice ends, rows are read): a large restore takes what the machine needs, and only one that has
// stopped fails. otherProgress adds what else the wait sees move (a client's handshake and
// answers).
bool runEventLoopWhileRestoring(
    presence_test::PresenceTestServer *server, const std::function<bool()> &condition,
    const std::function<qint64()> &otherProgress = [] { return 0; })
{
    return test_support::runEventLoopWhileProgressing(condition, [server, otherProgress] {
        const UserSessionPreserver *preserver = preserverOf(server->server());
        return (preserver == nullptr ? -1 : preserver->restoreSliceCount() + preserver->restoreRowsRead())
            + otherProgress();
    });
}

UserSessionSnapshot storedSnapshot(
    qint64 userId, const ClientType &clientType, const QString &token, qint64 lastAccessUtcMillis)
{
    return UserSessionSnapshot(UserSession::newUserSessionId(), userId,
        UserSessionSnapshotProperties(clientType, token, QString(), QByteArray(), false,
            UserPushNotificationOptions(true, {PresenceStatus::Away})),
        lastAccessUtcMillis);
}

void storeRows(presence_test::PresenceTestServer *server, const QList<UserSessionSnapshot> &snapshots)
{
    server->engine()->userSessionSnapshotEngine()->replaceAllUserSessionSnapshots(snapshots);
    server->finishTurn();
}

// Users 1 to the count.
void createUsers(presence_test::PresenceTestServer *server, int userCount)
{
    for (int userId = 1; userId <= userCount; ++userId)
        server->createUser(userId);
    server->finishTurn();
}

QSet<QByteArray> storedIds(presence_test::PresenceTestServer *server)
{
    server->finishTurn();
    QSet<QByteArray> ids;
    for (const UserSessionSnapshot &row :
        server->engine()->userSessionSnapshotEngine()->readAllUserSessionSnapshots())
        ids.insert(row.userSessionId());
    return ids;
}

// Rows from before the bound: a user's rows beyond 64 of a kind are trimmed to the newest 64 of
// that kind, the others' rows deleted; the rows that come back stay as they were.
TEST(UserSessionRestoreTest, StoredSessionsBeyondTheBoundAreTrimmedToTheNewest)
{
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    server.createUser(1);
    server.createUser(2);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> web;
    QList<UserSessionSnapshot> devices;
    QList<UserSessionSnapshot> rows;
    // Shuffled last accesses: the newest are not the last rows.
    for (int i = 0; i < 70; ++i) {
        const qint64 age = ((i * 37) % 70) * 1000;
        web.append(storedSnapshot(1, ClientType::Web, QString(), now - age));
        devices.append(storedSnapshot(
            1, i % 2 ? ClientType::Android : ClientType::iOS, QStringLiteral("device-%1").arg(i), now - age));
    }
    rows << web << devices;
    const QList<UserSessionSnapshot> otherUser = {storedSnapshot(2, ClientType::Web, QString(), now - 500000),
        storedSnapshot(2, ClientType::Web, QString(), now)};
    rows << otherUser;
    storeRows(&server, rows);

    bool isFinished = false;
    server.restart([&isFinished](SorbelServer *restarted) {
        QObject::connect(preserverOf(restarted), &UserSessionPreserver::restoreFinished,
            [&isFinished](int) { isFinished = true; });
    });
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return isFinished; }));

    const auto newest = [](QList<UserSessionSnapshot> kind) {
        std::sort(kind.begin(), kind.end(), [](const auto &a, const auto &b) {
            return a.lastAccessedByClientUtcMillis() > b.lastAccessedByClientUtcMillis();
        });
        return kind;
    };
    const QSet<QByteArray> ids = storedIds(&server);
    for (const QList<UserSessionSnapshot> &kind : {newest(web), newest(devices)}) {
        for (int i = 0; i < kind.size(); ++i) {
            const bool isKept = i < 64;
            EXPECT_EQ(
                server.pool()->userSessionByUserSessionId(kind.at(i).userSessionId()) != nullptr, isKept)
                << "the " << i << "th newest";
            EXPECT_EQ(ids.contains(kind.at(i).userSessionId()), isKept)
                << "the row of the " << i << "th newest";
        }
    }
    for (const UserSessionSnapshot &snapshot : otherUser)
        EXPECT_NE(server.pool()->userSessionByUserSessionId(snapshot.userSessionId()), nullptr);
    EXPECT_EQ(server.pool()->userSessionCountOfUser(1), 128);
    EXPECT_EQ(ids.size(), 130);
}

// Sessions visited by the restore of one user's stored sessions, per session restored.
qint64 restoreVisits(int storedSessionCount)
{
    test_support::TemporaryFolder folder;
    EXPECT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    server.createUser(1);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> rows;
    for (int i = 0; i < storedSessionCount; ++i)
        rows.append(storedSnapshot(1, ClientType::Web, QString(), now - i));
    storeRows(&server, rows);

    bool isFinished = false;
    QList<QPointer<UserSession>> restored;
    server.restart([&isFinished, &restored](SorbelServer *restarted) {
        QObject::connect(preserverOf(restarted), &UserSessionPreserver::restoreFinished, restarted,
            [&isFinished](int) { isFinished = true; });
        QObject::connect(restarted->userSessionPool(), &UserSessionPool::userSessionCreated, restarted,
            [&restored](UserSession *session) { restored.append(session); });
    });
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return isFinished; }));
    EXPECT_EQ(restored.size(), storedSessionCount);
    // And what the restored sessions set off on the next turns (telling the user's clients,
    // presence): two more turns pass, by which every reaction posted on the turns of the
    // restore has run.
    EXPECT_TRUE(user_session_test::passTurns(2));
    return server.pool()->sessionVisits();
}

TEST(UserSessionRestoreTest, ARestoreCostsTheSamePerSessionWhateverTheUsersSessionCount)
{
    const qint64 one = restoreVisits(1);
    const qint64 many = restoreVisits(64);
    EXPECT_GT(one, 0);
    EXPECT_LE(many, 64 * one) << "sessions visited restoring 1 session: " << one << ", 64 sessions: " << many;
}

// The snapshot rows (rows of more than one column, from statements on the snapshot table other
// than a count) that SQLite hands out on a connection, counted per restore slice: the rows read
// on the turns up to the end of each slice (the first slice's turn includes whatever the restore
// read before it).
class SliceRowCounter
{
public:
    SliceRowCounter(sqlite3 *database, UserSessionPreserver *preserver)
        : m_database(database)
    {
        sqlite3_trace_v2(database, SQLITE_TRACE_ROW, &SliceRowCounter::onRow, this);
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, preserver, [this](int) {
            m_rowsBySlice.append(m_rows);
            m_rows = 0;
        });
    }
    ~SliceRowCounter() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }

    const QList<qint64> &rowsBySlice() const { return m_rowsBySlice; }
    // Rows read meanwhile are not counted.
    bool isPaused = false;

private:
    static int onRow(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<SliceRowCounter *>(context);
        auto *row = static_cast<sqlite3_stmt *>(statement);
        if (!self->isPaused && sqlite3_column_count(row) > 1
            && std::strstr(sqlite3_sql(row), "USER_SESSION_SNAPSHOT") != nullptr
            && std::strncmp(sqlite3_sql(row), "SELECT COUNT(", 13) != 0)
            ++self->m_rows;
        return 0;
    }

    sqlite3 *m_database;
    qint64 m_rows = 0;
    QList<qint64> m_rowsBySlice;
};

// The restore reads the rows a page per slice, the first slice included, also when each user's
// rows are spread over the whole table (as the periodic rewrite leaves them) and a user holds
// more than the bound, and when a slice may do far more work than a page holds (and has all the
// time it wants): the page alone stops it. A user looked up while the walk has read only some
// of its rows comes back whole, and its sessions are not made again when the walk reaches its
// other rows.
TEST(UserSessionRestoreTest, EachSliceReadsAtMostAPageOfRows)
{
    constexpr int userCount = 300;
    constexpr int sessionsPerUser = 10;
    constexpr int pageSize = 100;
    constexpr int sliceWorkLimit = 1000;
    constexpr int manyWebCount = 150;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    createUsers(&server, userCount);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> rows;
    for (int i = 0; i < manyWebCount; ++i)
        rows.append(storedSnapshot(1, ClientType::Web, QString(), now - i * 1000));
    for (int userId = 2; userId <= userCount; ++userId) {
        for (int i = 0; i < sessionsPerUser; ++i) {
            rows.append(i % 2 ? storedSnapshot(userId, ClientType::Web, QString(), now - i)
                              : storedSnapshot(userId, ClientType::iOS,
                                  QStringLiteral("device-%1-%2").arg(userId).arg(i), now - i));
        }
    }
    std::mt19937 random(5);
    std::shuffle(rows.begin(), rows.end(), random);
    storeRows(&server, rows);
    // User 1 keeps its newest 64 Web sessions.
    const qsizetype expectedCount = rows.size() - (manyWebCount - 64);
    // Looked up after the third slice: a user with rows among the first three pages and after.
    qint64 lookedUpUserId = 0;
    for (qsizetype i = 0; i < 3 * pageSize && lookedUpUserId == 0; ++i) {
        const qint64 userId = rows.at(i).userId();
        if (userId != 1
            && std::any_of(rows.begin() + 4 * pageSize, rows.end(),
                [userId](const UserSessionSnapshot &row) { return row.userId() == userId; }))
            lookedUpUserId = userId;
    }
    ASSERT_NE(lookedUpUserId, 0);

    std::unique_ptr<SliceRowCounter> counter;
    QSet<QByteArray> createdIds;
    qint64 createdCount = 0;
    QList<QPointer<UserSession>> lookedUp;
    int restoredCount = -1;
    server.restart([&](SorbelServer *restarted) {
        UserSessionPreserver *preserver = preserverOf(restarted);
        preserver->setRestoreSliceSnapshotCount(pageSize);
        preserver->setRestoreSliceWorkLimit(sliceWorkLimit);
        preserver->setRestoreSliceBudgetInMillis(3600 * 1000);
        counter = std::make_unique<SliceRowCounter>(server.database()->handle(), preserver);
        QObject::connect(restarted->userSessionPool(), &UserSessionPool::userSessionCreated, restarted,
            [&](UserSession *session) {
                ++createdCount;
                createdIds.insert(session->userSessionId());
            });
        QObject::connect(
            preserver, &UserSessionPreserver::restoreSliceFinished, restarted, [&, restarted](int slice) {
                if (slice != 3)
                    return;
                counter->isPaused = true;
                for (UserSession *session :
                    restarted->userSessionPool()->userSessionsByUserId(lookedUpUserId))
                    lookedUp.append(session);
                counter->isPaused = false;
            });
        QObject::connect(preserver, &UserSessionPreserver::restoreFinished, restarted,
            [&restoredCount](int count) { restoredCount = count; });
    });
    ASSERT_TRUE(runEventLoopWhileRestoring(&server, [&] { return restoredCount >= 0; }));
    const QList<qint64> rowsBySlice = counter->rowsBySlice();
    counter.reset();

    ASSERT_GE(rowsBySlice.size(), rows.size() / pageSize);
    for (qsizetype slice = 0; slice < rowsBySlice.size(); ++slice)
        EXPECT_LE(rowsBySlice.at(slice), pageSize) << "slice " << slice + 1;
    EXPECT_EQ(lookedUp.size(), sessionsPerUser);
    EXPECT_EQ(server.pool()->userSessionCountOfUser(lookedUpUserId), sessionsPerUser);
    for (const QPointer<UserSession> &session : lookedUp)
        EXPECT_FALSE(session.isNull());
    EXPECT_EQ(restoredCount, expectedCount);
    EXPECT_EQ(createdCount, expectedCount);
    EXPECT_EQ(createdIds.size(), expectedCount);
    EXPECT_EQ(server.pool()->userSessionCountOfUser(1), 64);
    EXPECT_EQ(storedIds(&server).size(), expectedCount);
}

// The rows of the user table that SQLite hands out on a connection for reads of one user by id.
class UserRowCounter
{
public:
    explicit UserRowCounter(sqlite3 *database)
        : m_database(database)
    {
        sqlite3_trace_v2(database, SQLITE_TRACE_ROW, &UserRowCounter::onRow, this);
    }
    ~UserRowCounter() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }

    qint64 rows() const { return m_rows; }

private:
    static int onRow(unsigned, void *context, void *statement, void *)
    {
        if (std::strcmp(
                sqlite3_sql(static_cast<sqlite3_stmt *>(statement)), "SELECT * FROM USER WHERE USER_ID = ?")
            == 0)
            ++static_cast<UserRowCounter *>(context)->m_rows;
        return 0;
    }

    sqlite3 *m_database;
    qint64 m_rows = 0;
};

// Before the first stored session comes back, the tables that list sessions, and the restore's
// own tables of users, have room for every stored row (counted a slice of rows per turn, so that
// no turn grows with the stored rows): none of them grows while the restore fills it, which would
// copy all it holds in one turn, every table after the same session. The accounts the restore checks are not
// kept in the cache while no device of theirs has come back.
TEST(UserSessionRestoreTest, ARestoreGrowsNoTableAndKeepsNoAccount)
{
    constexpr int userCount = 1500;
    constexpr int pageSize = 100;
    constexpr int countSliceRows = 200;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    createUsers(&server, userCount);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> rows;
    for (int userId = 1; userId <= userCount; ++userId)
        rows.append(storedSnapshot(userId, ClientType::Web, QString(), now - userId));
    for (int i = 0; i < 3; ++i)
        rows.append(storedSnapshot(1, ClientType::Android, QStringLiteral("device-%1").arg(i), now - i));
    storeRows(&server, rows);

    // The capacity each session found as it came back, and the presence statuses' room as soon
    // as the first statuses are in: the statuses are refreshed on turns of their own, which may
    // come before, between or after the restore's slices, so the room is looked at on every
    // turn the test sees until it is not empty.
    QList<qsizetype> capacities;
    // And the room of the restore's own tables of users then.
    QList<qsizetype> userCapacities;
    qsizetype presenceCapacity = 0;
    const auto lookAtPresenceCapacity = [&presenceCapacity, &server] {
        if (presenceCapacity == 0 && server.server() != nullptr)
            presenceCapacity = server.server()->presenceStatusManager()->finalPresenceStatusCapacity();
    };
    int restoredCount = -1;
    server.restart([&](SorbelServer *restarted) {
        UserSessionPreserver *preserver = preserverOf(restarted);
        preserver->setRestoreSliceSnapshotCount(pageSize);
        preserver->setRestoreCountSliceRows(countSliceRows);
        UserSessionPool *pool = restarted->userSessionPool();
        QObject::connect(pool, &UserSessionPool::userSessionCreated, restarted,
            [&capacities, &userCapacities, &presenceCapacity, pool, preserver, restarted](UserSession *) {
                capacities.append(pool->userSessionCapacity());
                userCapacities.append(preserver->restoreUserCapacity());
                if (presenceCapacity == 0)
                    presenceCapacity = restarted->presenceStatusManager()->finalPresenceStatusCapacity();
            });
        QObject::connect(preserver, &UserSessionPreserver::restoreFinished, restarted,
            [&restoredCount](int count) { restoredCount = count; });
    });
    ASSERT_TRUE(runEventLoopWhileRestoring(&server, [&] {
        lookAtPresenceCapacity();
        return restoredCount >= 0;
    }));
    // Statuses not yet refreshed when the restore ended are refreshed a slice per turn after it.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        lookAtPresenceCapacity();
        return presenceCapacity != 0;
    })) << "no presence status was refreshed";

    EXPECT_EQ(restoredCount, rows.size());
    ASSERT_EQ(capacities.size(), rows.size());
    EXPECT_GE(capacities.first(), rows.size()) << "the room for the first session that came back";
    EXPECT_EQ(std::count(capacities.cbegin(), capacities.cend(), capacities.first()), capacities.size())
        << "a table grew during the restore: from " << capacities.first() << " to " << capacities.last();
    ASSERT_EQ(userCapacities.size(), rows.size());
    EXPECT_GE(userCapacities.first(), userCount)
        << "the restore's room for users as the first session came back";
    EXPECT_EQ(std::count(userCapacities.cbegin(), userCapacities.cend(), userCapacities.first()),
        userCapacities.size())
        << "a table of the restore's users grew: from " << userCapacities.first() << " to "
        << userCapacities.last();
    EXPECT_GE(presenceCapacity, rows.size()) << "the presence statuses' room with their first statuses";
    EXPECT_GT(preserverOf(server.server())->restoreSliceCount(), rows.size() / pageSize);
    // A short count ends it: 7 full slices of the 1,503 rows, then 103.
    EXPECT_EQ(preserverOf(server.server())->restoreCountSliceCount(), rows.size() / countSliceRows + 1);

    // Each account read from its row, the first time it is asked for after the restore.
    const UserRowCounter counter(server.database()->handle());
    for (qint64 userId = 1; userId <= 10; ++userId)
        EXPECT_EQ(server.engine()->userEngine()->userByUserId(userId).userId(), userId);
    EXPECT_EQ(counter.rows(), 10) << "accounts the restore kept in the cache: " << 10 - counter.rows();
}

// The stored rows of one user looked up during the restore, and the sessions that must come back
// at once: the newest within the bound of each kind, unexpired.
struct LookedUpUser
{
    qint64 userId = 0;
    QList<UserSessionSnapshot> rows;
    QSet<QByteArray> keptIds;
};

// Of each bounded kind the newest unexpired rows within the bound.
QSet<QByteArray> newestWithinTheBounds(QList<UserSessionSnapshot> rows, qint64 now)
{
    std::sort(rows.begin(), rows.end(), [](const UserSessionSnapshot &a, const UserSessionSnapshot &b) {
        return a.lastAccessedByClientUtcMillis() > b.lastAccessedByClientUtcMillis();
    });
    QSet<QByteArray> kept;
    int web = 0;
    int device = 0;
    for (const UserSessionSnapshot &row : rows) {
        const ClientType clientType = row.properties().clientType();
        const bool isWeb = clientType == ClientType::Web;
        if (!isWeb && row.properties().clientDeviceToken().isEmpty())
            continue;
        const qint64 timeout = isWeb ? 1800000 : 604800000;
        if (row.lastAccessedByClientUtcMillis() + timeout < now)
            continue;
        int &count = isWeb ? web : device;
        // 64 sessions of each kind per user.
        if (count < 64) {
            ++count;
            kept.insert(row.userSessionId());
        }
    }
    return kept;
}

// Files written before the bound existed hold thousands of rows for one user. Looked up while the
// restore runs (a login from one of its devices), such a user comes back at once with the newest
// sessions of each kind, from rows read newest first only as far as each kind is settled (its
// bound reached, or an expired row met): the rows read, and deleted, on that turn are about the
// bounds, not the user's row count. The older rows are deleted by the walk in its later slices,
// a session of no bounded kind that the lookup did not reach still comes back (at once when
// looked up by its id), a suspended user's rows all go, a session made meanwhile keeps its row,
// and at the end the table holds exactly the rows of the sessions that came back (and of the one
// made meanwhile), each made once.
TEST(UserSessionRestoreTest, ALookupReadsAboutTheBoundsOfAUserWithThousandsOfRows)
{
    constexpr int pageSize = 100;
    constexpr int otherUserCount = 20;
    // The rows a lookup may read: two reads of the bounds of both kinds (64 each).
    constexpr int lookupReadBound = 2 * (64 + 64);
    // The rows a lookup may delete: those falling out of the bounds, and the expired row that
    // settles each kind.
    constexpr int lookupDeletionBound = 64 + 64 + 2;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    for (int userId = 1; userId <= 3 + otherUserCount; ++userId)
        server.createUser(userId);
    server.finishTurn();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::mt19937 random(11);

    // User 1: 3,000 rows, both kinds mixed in age; and two of no bounded kind (an Android
    // session without a device token), older than all others but unexpired.
    LookedUpUser many;
    many.userId = 1;
    {
        QList<qint64> ages(3000);
        std::iota(ages.begin(), ages.end(), 0);
        std::shuffle(ages.begin(), ages.end(), random);
        for (int i = 0; i < 3000; ++i) {
            many.rows.append(i % 2 ? storedSnapshot(1, ClientType::Web, QString(), now - ages.at(i) * 100)
                                   : storedSnapshot(1, i % 4 ? ClientType::Android : ClientType::iOS,
                                       QStringLiteral("device-%1").arg(i), now - ages.at(i) * 100));
        }
    }
    const UserSessionSnapshot lookedUpUnbounded
        = storedSnapshot(1, ClientType::Android, QString(), now - 3600000);
    const UserSessionSnapshot walkedUnbounded
        = storedSnapshot(1, ClientType::Android, QString(), now - 3700000);
    // User 2: 20 recent Web rows, 100 device rows, and 1,000 Web rows past the time-out, older
    // than all of them: the first expired one settles the Web kind.
    LookedUpUser expiring;
    expiring.userId = 2;
    for (int i = 0; i < 20; ++i)
        expiring.rows.append(storedSnapshot(2, ClientType::Web, QString(), now - i * 1000));
    for (int i = 0; i < 100; ++i) {
        expiring.rows.append(storedSnapshot(
            2, ClientType::Android, QStringLiteral("device-%1").arg(i), now - 30000 - i * 1000));
    }
    for (int i = 0; i < 1000; ++i)
        expiring.rows.append(storedSnapshot(2, ClientType::Web, QString(), now - 2000000 - i * 1000));
    // User 3, suspended: none of its 200 rows come back, and none is read for the lookup.
    LookedUpUser suspended;
    suspended.userId = 3;
    for (int i = 0; i < 200; ++i)
        suspended.rows.append(storedSnapshot(3, ClientType::Web, QString(), now - i));
    const QList<LookedUpUser *> lookedUpUsers = {&many, &expiring, &suspended};
    for (LookedUpUser *user : lookedUpUsers)
        user->keptIds = user->userId == 3 ? QSet<QByteArray>() : newestWithinTheBounds(user->rows, now);
    ASSERT_EQ(many.keptIds.size(), 128);
    ASSERT_EQ(expiring.keptIds.size(), 84);

    QList<UserSessionSnapshot> rows;
    QSet<QByteArray> expectedIds = many.keptIds + expiring.keptIds;
    expectedIds << lookedUpUnbounded.userSessionId() << walkedUnbounded.userSessionId();
    for (const LookedUpUser *user : lookedUpUsers)
        rows << user->rows;
    rows << lookedUpUnbounded << walkedUnbounded;
    for (int userId = 4; userId <= 3 + otherUserCount; ++userId) {
        for (int i = 0; i < 5; ++i) {
            rows.append(storedSnapshot(userId, ClientType::Web, QString(), now - i));
            expectedIds.insert(rows.last().userSessionId());
        }
    }
    std::shuffle(rows.begin(), rows.end(), random);
    storeRows(&server, rows);
    User account = server.engine()->userEngine()->userByUserId(3);
    server.engine()->userEngine()->updateUser(
        User(account.userId(), account.userName(), QStringLiteral("hash"), UserStatus::Suspended,
            account.isAdmin(), account.properties(), account.createdUtcMillis(), now));
    server.finishTurn();

    struct Lookup
    {
        qint64 rowsRead = -1;
        qint64 rowsDeleted = -1;
        QSet<QByteArray> missingIds;
        qsizetype sessionCount = -1;
        int slice = 0;
    };
    QHash<qint64, Lookup> lookups;
    bool isUnboundedFound = false;
    const QByteArray madeMeanwhileId = UserSession::newUserSessionId();
    int slicesAfterLookups = 0;
    QList<QByteArray> createdIds;
    int restoredCount = -1;
    server.restart([&](SorbelServer *restarted) {
        UserSessionPreserver *preserver = preserverOf(restarted);
        preserver->setRestoreSliceSnapshotCount(pageSize);
        UserSessionPool *pool = restarted->userSessionPool();
        QObject::connect(pool, &UserSessionPool::userSessionCreated, restarted,
            [&](UserSession *session) { createdIds.append(session->userSessionId()); });
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, restarted,
            [&, preserver, restarted, pool](int slice) {
                if (!lookups.isEmpty()) {
                    ++slicesAfterLookups;
                    return;
                }
                // A few slices in: the walk has met these users, and read some of their rows.
                if (slice != 3)
                    return;
                UserSessionSnapshotEngine *snapshots = restarted->engine()->userSessionSnapshotEngine();
                for (const LookedUpUser *user : lookedUpUsers) {
                    Lookup &lookup = lookups[user->userId];
                    lookup.slice = slice;
                    const qint64 readBefore = preserver->restoreRowsRead();
                    const qsizetype storedBefore = snapshots->readAllUserSessionSnapshots().size();
                    // A login from a device the user had.
                    pool->userSessionByDevice(
                        user->userId, ClientType::Android, QStringLiteral("device-%1").arg(user->userId));
                    lookup.rowsRead = preserver->restoreRowsRead() - readBefore;
                    lookup.rowsDeleted = storedBefore - snapshots->readAllUserSessionSnapshots().size();
                    lookup.sessionCount = pool->userSessionCountOfUser(user->userId);
                    for (const QByteArray &id : user->keptIds) {
                        if (!pool->hasUserSession(id))
                            lookup.missingIds.insert(id);
                    }
                }
                isUnboundedFound
                    = pool->userSessionByUserSessionId(lookedUpUnbounded.userSessionId()) != nullptr;
                // A new login of a user that has come back: the walk leaves its row alone.
                pool->createUserSession(
                    2, madeMeanwhileId, ClientType::Web, QString(), QString(), QByteArray(), false);
            });
        QObject::connect(preserver, &UserSessionPreserver::restoreFinished, restarted,
            [&restoredCount](int count) { restoredCount = count; });
    });
    ASSERT_TRUE(runEventLoopWhileRestoring(&server, [&] { return restoredCount >= 0; }));

    for (const LookedUpUser *user : lookedUpUsers) {
        SCOPED_TRACE(testing::Message() << "user " << user->userId);
        ASSERT_TRUE(lookups.contains(user->userId));
        const Lookup &lookup = lookups.value(user->userId);
        EXPECT_LE(lookup.rowsRead, user->userId == 3 ? 0 : lookupReadBound);
        EXPECT_GE(lookup.rowsDeleted, 0);
        EXPECT_LE(lookup.rowsDeleted, qMin<qint64>(lookup.rowsRead, lookupDeletionBound));
        EXPECT_TRUE(lookup.missingIds.isEmpty()) << lookup.missingIds.size() << " kept sessions missing";
        EXPECT_EQ(lookup.sessionCount, user->keptIds.size());
    }
    EXPECT_TRUE(isUnboundedFound);
    EXPECT_GT(slicesAfterLookups, 5);

    // Each session made once; the table holds exactly the rows of the sessions that came back,
    // and of the one made meanwhile.
    EXPECT_EQ(restoredCount, expectedIds.size());
    expectedIds.insert(madeMeanwhileId);
    EXPECT_EQ(createdIds.size(), expectedIds.size());
    EXPECT_EQ(QSet<QByteArray>(createdIds.begin(), createdIds.end()), expectedIds);
    for (const QByteArray &id : expectedIds)
        EXPECT_NE(server.pool()->userSessionByUserSessionId(id), nullptr);
    const QSet<QByteArray> stored = storedIds(&server);
    EXPECT_EQ(stored.size(), expectedIds.size());
    EXPECT_EQ(stored, expectedIds);
}

// Many stored sessions come back in slices over event-loop turns: a client connects and is
// answered between them, a session looked up meanwhile is there at once and exactly once, and
// a device that logs in meanwhile finds its stored session.
TEST(UserSessionRestoreTest, ALargeRestoreRunsInSlicesAndServesClientsMeanwhile)
{
    // 20,000 sessions: under the sanitizers the restore of these takes about half a minute.
    constexpr int userCount = 2000;
    constexpr int sessionsPerUser = 10;
    // Each session logs a debug line when it is made and one when it goes; the test's own lines
    // and every warning still show.
    const test_support::QuietDebugMessages quiet;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    createUsers(&server, userCount);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> rows;
    rows.reserve(userCount * sessionsPerUser);
    for (int userId = 1; userId <= userCount; ++userId) {
        for (int i = 0; i < sessionsPerUser; ++i) {
            rows.append(i % 2 ? storedSnapshot(userId, ClientType::Web, QString(), now - i)
                              : storedSnapshot(userId, ClientType::Android,
                                  QStringLiteral("device-%1-%2").arg(userId).arg(i), now - i));
        }
    }
    storeRows(&server, rows);
    ASSERT_EQ(storedIds(&server).size(), rows.size());
    // Looked up while the restore runs: sessions of the last users, restored last.
    const UserSessionSnapshot &lookedUp = rows.at(rows.size() - 1);
    const UserSessionSnapshot &loggingInDevice = rows.at(rows.size() - sessionsPerUser - 2);
    ASSERT_EQ(loggingInDevice.properties().clientType(), ClientType::Android);

    struct Observed
    {
        QList<QString> events;
        int slicesBeforeConnection = -1;
        bool isRestoringAtConnection = false;
        QPointer<UserSession> lookedUpSession;
        QPointer<UserSession> deviceSession;
        int restoredCount = -1;
    } observed;
    server.restart([&](SorbelServer *restarted) {
        UserSessionPreserver *preserver = preserverOf(restarted);
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, restarted,
            [&observed](int slice) { observed.events.append(QStringLiteral("slice %1").arg(slice)); });
        QObject::connect(
            preserver, &UserSessionPreserver::restoreFinished, restarted, [&observed](int count) {
                observed.restoredCount = count;
                observed.events.append(QStringLiteral("finished"));
            });
        QObject::connect(restarted->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, restarted,
            [&observed, preserver, restarted, &lookedUp, &loggingInDevice](TcpConnection *connection) {
                observed.events.append(QStringLiteral("connection"));
                // The count of the stored rows runs in turns of its own before the first slice.
                observed.slicesBeforeConnection
                    = preserver->restoreCountSliceCount() + preserver->restoreSliceCount();
                observed.isRestoringAtConnection = preserver->isRestoring();
                UserSessionPool *pool = restarted->userSessionPool();
                observed.lookedUpSession = pool->userSessionByUserSessionId(lookedUp.userSessionId());
                observed.deviceSession = pool->userSessionByDevice(loggingInDevice.userId(),
                    ClientType::Android, loggingInDevice.properties().clientDeviceToken());
                // Answered at once, on this turn.
                connection->sendToClient(client_server_protocol::DataSyncRequiredEvent(false));
            });
    });

    QElapsedTimer clock;
    clock.start();
    // On a thread of its own: its TLS handshake must not wait for the turns of the restore,
    // which holds this thread (the server's) for as long as a loaded machine takes.
    user_session_test::OwnThreadSessionTestClient client(server.server());
    const auto isAnswered = [&] { return client.countOf(NetworkMessageType::DataSyncRequiredEvent) > 0; };
    ASSERT_TRUE(runEventLoopWhileRestoring(
        &server,
        [&] {
            return isAnswered()
                || client.state() == user_session_test::OwnThreadSessionTestClient::State::Closed;
        },
        [&] { return client.progress(); }))
        << "the client made no progress: " << observed.events.join(", ").toStdString();
    ASSERT_TRUE(isAnswered()) << "the server closed the client's connection before it answered it ("
                              << client.closeReason().toStdString()
                              << "): " << observed.events.join(", ").toStdString();
    observed.events.append(QStringLiteral("answer"));
    ASSERT_TRUE(runEventLoopWhileRestoring(&server, [&] { return observed.restoredCount >= 0; }));
    std::cout << "restore of " << rows.size() << " sessions over " << userCount
              << " users: " << clock.elapsed() << " ms, " << preserverOf(server.server())->restoreSliceCount()
              << " slices\n";

    // The connection came, and was answered, between slices, before the restore ended.
    const qsizetype connectionAt = observed.events.indexOf(QStringLiteral("connection"));
    const qsizetype answerAt = observed.events.indexOf(QStringLiteral("answer"));
    const qsizetype finishedAt = observed.events.indexOf(QStringLiteral("finished"));
    EXPECT_TRUE(observed.isRestoringAtConnection);
    EXPECT_GE(observed.slicesBeforeConnection, 1);
    EXPECT_GE(connectionAt, 0);
    EXPECT_LT(connectionAt, answerAt);
    EXPECT_LT(answerAt, finishedAt);
    EXPECT_TRUE(observed.events.at(finishedAt - 1).startsWith(QStringLiteral("slice ")));
    EXPECT_GT(preserverOf(server.server())->restoreSliceCount(), 1);

    // Found during the restore, and the very sessions that are there after it: each stored
    // session exactly once.
    ASSERT_FALSE(observed.lookedUpSession.isNull());
    ASSERT_FALSE(observed.deviceSession.isNull());
    EXPECT_EQ(
        server.pool()->userSessionByUserSessionId(lookedUp.userSessionId()), observed.lookedUpSession.data());
    EXPECT_EQ(server.pool()->userSessionByUserSessionId(loggingInDevice.userSessionId()),
        observed.deviceSession.data());
    EXPECT_EQ(observed.restoredCount, userCount * sessionsPerUser);
    EXPECT_EQ(server.pool()->userSessionCount(), userCount * sessionsPerUser);
    EXPECT_EQ(server.pool()->userSessionCountOfUser(lookedUp.userId()), sessionsPerUser);
}

// A Web login made while the restore has not reached the user's 64 stored Web sessions brings
// them back first, and outranks every one of them: the least recently used stored one (by its
// stored last access, not its place in the table) gives way at once, and the restore, reaching
// the user's rows later, ends nothing. A second Web login pushes out the next oldest stored
// session, not the first login.
TEST(UserSessionRestoreTest, AWebLoginDuringTheRestoreOutranksTheUsersStoredSessions)
{
    constexpr int otherUserCount = 40;
    constexpr qint64 bob = 100;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    for (int userId = 1; userId <= otherUserCount; ++userId)
        server.createUser(userId);
    server.createUser(bob);
    server.finishTurn();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> rows;
    for (int userId = 1; userId <= otherUserCount; ++userId) {
        for (int i = 0; i < 10; ++i)
            rows.append(storedSnapshot(userId, ClientType::Web, QString(), now - i));
    }
    // Bob's rows last, so the walk reaches them last; their last accesses shuffled.
    QList<qint64> ages(64);
    std::iota(ages.begin(), ages.end(), 1);
    std::shuffle(ages.begin(), ages.end(), std::mt19937(23));
    QList<UserSessionSnapshot> stored;
    for (const qint64 age : ages)
        stored.append(storedSnapshot(bob, ClientType::Web, QString(), now - age * 1000));
    rows << stored;
    storeRows(&server, rows);
    QList<QByteArray> storedOldestFirst;
    for (qint64 age = 64; age >= 1; --age)
        storedOldestFirst.append(stored.at(ages.indexOf(age)).userSessionId());

    struct AtLogin
    {
        bool isRestoring = false;
        qsizetype bobSessionCount = -1;
        QSet<QByteArray> storedListed;
    } atLogin;
    QPointer<UserSession> firstLogin;
    QPointer<UserSession> secondLogin;
    int restoredCount = -1;
    server.restart([&](SorbelServer *restarted) {
        UserSessionPreserver *preserver = preserverOf(restarted);
        preserver->setRestoreSliceSnapshotCount(50);
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, restarted,
            [&, preserver, restarted](int slice) {
                if (slice != 1)
                    return;
                UserSessionPool *pool = restarted->userSessionPool();
                // As the login makes a browser's session.
                firstLogin = pool->createUserSession(bob, UserSession::newUserSessionId(), ClientType::Web,
                    QString(), QString(), QByteArray(), false);
                atLogin.isRestoring = preserver->isRestoring();
                atLogin.bobSessionCount = pool->userSessionCountOfUser(bob);
                for (const UserSessionSnapshot &snapshot : stored) {
                    if (pool->hasUserSession(snapshot.userSessionId())
                        && !pool->isUserSessionEnding(
                            pool->userSessionByUserSessionId(snapshot.userSessionId())))
                        atLogin.storedListed.insert(snapshot.userSessionId());
                }
            });
        QObject::connect(preserver, &UserSessionPreserver::restoreFinished, restarted,
            [&restoredCount](int count) { restoredCount = count; });
    });
    ASSERT_TRUE(runEventLoopWhileRestoring(&server, [&] { return restoredCount >= 0; }));

    EXPECT_TRUE(atLogin.isRestoring);
    // The 63 newest stored sessions and the login's, at once.
    EXPECT_EQ(atLogin.bobSessionCount, 65) << "the oldest stored one is still listed while it ends";
    const QSet<QByteArray> newest63(storedOldestFirst.begin() + 1, storedOldestFirst.end());
    EXPECT_EQ(atLogin.storedListed, newest63);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return !server.pool()->hasUserSession(storedOldestFirst.first()); }));
    EXPECT_FALSE(firstLogin.isNull()) << "the restore ended the Web login";
    EXPECT_EQ(restoredCount, otherUserCount * 10 + 64);
    EXPECT_EQ(server.pool()->userSessionCountOfUser(bob), 64);
    for (const QByteArray &id : newest63)
        EXPECT_TRUE(server.pool()->hasUserSession(id));

    secondLogin = server.createSession(bob, ClientType::Web);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return !server.pool()->hasUserSession(storedOldestFirst.at(1)); }));
    EXPECT_FALSE(firstLogin.isNull());
    EXPECT_FALSE(secondLogin.isNull());
    EXPECT_EQ(server.pool()->userSessionCountOfUser(bob), 64);

    QSet<QByteArray> expectedRows(storedOldestFirst.begin() + 2, storedOldestFirst.end());
    expectedRows << firstLogin->userSessionId() << secondLogin->userSessionId();
    server.finishTurn();
    QSet<QByteArray> bobRows;
    for (const UserSessionSnapshot &row :
        server.engine()->userSessionSnapshotEngine()->readAllUserSessionSnapshots()) {
        if (row.userId() == bob)
            bobRows.insert(row.userSessionId());
    }
    EXPECT_EQ(bobRows, expectedRows);
}

// A lookup by id hash during the restore (as a DeleteUserSession makes it) needs the hashes of
// all stored ids: they are read for it in slices over later turns, never in the caller's turn
// nor all in one, and then the looked-up session comes back with its user's and is found. The
// restore itself is held meanwhile, so what brings the session back is the lookup.
TEST(UserSessionRestoreTest, ALookupByIdHashWaitsForTheStoredIdsReadInSlices)
{
    constexpr int userCount = 30;
    constexpr int rowsPerUser = 10;
    // Pages of two rows: at most 64 pages of ids per slice.
    constexpr int pageSize = 2;
    constexpr int idsPerSliceBound = 64 * pageSize;
    const test_support::QuietDebugMessages quiet;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    createUsers(&server, userCount);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<UserSessionSnapshot> rows;
    for (int userId = 1; userId <= userCount; ++userId) {
        for (int i = 0; i < rowsPerUser; ++i)
            rows.append(storedSnapshot(userId, ClientType::Web, QString(), now - i));
    }
    storeRows(&server, rows);
    const UserSessionSnapshot target = rows.last();

    std::function<void()> heldSlice;
    server.restart([&](SorbelServer *restarted) {
        UserSessionPreserver *preserver = preserverOf(restarted);
        preserver->setRestoreSliceSnapshotCount(pageSize);
        preserver->setRestoreSliceScheduler(
            [&heldSlice](std::function<void()> nextSlice) { heldSlice = std::move(nextSlice); });
    });
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return bool(heldSlice); }));
    UserSessionPreserver *preserver = preserverOf(server.server());
    ASSERT_TRUE(preserver->isRestoring());
    ASSERT_FALSE(server.pool()->hasUserSession(target.userSessionId()));

    QObject context;
    int foundCount = 0;
    UserSession *found = nullptr;
    const qint64 rowsReadBefore = preserver->restoreRowsRead();
    server.pool()->userSessionByUserSessionIdHashWhenReady(
        UserSession::hashOfUserSessionId(target.userSessionId()), &context, [&](UserSession *session) {
            ++foundCount;
            found = session;
        });
    EXPECT_EQ(foundCount, 0) << "answered in the caller's turn";
    EXPECT_EQ(preserver->restoreRowsRead(), rowsReadBefore) << "rows read in the caller's turn";
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return foundCount > 0; }));
    EXPECT_EQ(foundCount, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->userSessionId(), target.userSessionId());
    EXPECT_EQ(server.pool()->userSessionCountOfUser(target.userId()), rowsPerUser);
    EXPECT_TRUE(preserver->isRestoring()) << "the held restore went on";
    EXPECT_GE(preserver->idHashReadSliceCount(), (userCount * rowsPerUser) / idsPerSliceBound + 1)
        << "the stored ids were read in fewer slices than their bound allows";

    // Once read, a lookup of another stored session is answered at once.
    const UserSessionSnapshot other = rows.first();
    foundCount = 0;
    server.pool()->userSessionByUserSessionIdHashWhenReady(
        UserSession::hashOfUserSessionId(other.userSessionId()), &context, [&](UserSession *session) {
            ++foundCount;
            found = session;
        });
    EXPECT_EQ(foundCount, 1);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->userSessionId(), other.userSessionId());

    preserver->setRestoreSliceScheduler({});
    std::exchange(heldSlice, {})();
    ASSERT_TRUE(runEventLoopWhileRestoring(&server, [&] { return preserver->isRestoreFinished(); }));
    EXPECT_EQ(server.pool()->userSessionCount(), userCount * rowsPerUser);
}

} // namespace
