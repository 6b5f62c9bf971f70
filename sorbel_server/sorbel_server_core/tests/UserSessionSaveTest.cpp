#include "CommitTestSupport.h"
#include "Engine.h"
#include "PresenceTestSupport.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "session_info/UserSessionSnapshotSaver.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace {

// Counts the rows that the storage's connection inserts, updates and deletes while it lives.
class SaveTestRowWrites
{
public:
    explicit SaveTestRowWrites(sqlite3 *connection)
        : m_connection(connection)
    {
        sqlite3_update_hook(m_connection, &SaveTestRowWrites::onWrite, this);
    }
    ~SaveTestRowWrites() { sqlite3_update_hook(m_connection, nullptr, nullptr); }
    SaveTestRowWrites(const SaveTestRowWrites &) = delete;
    SaveTestRowWrites &operator=(const SaveTestRowWrites &) = delete;

    // "inserts 2, updates 3, deletes 3", for the snapshot table; other tables by name.
    QString summary() const
    {
        QStringList parts;
        for (const auto &[name, count] : m_counts)
            parts.append(QString::fromStdString(name) + QLatin1Char(' ') + QString::number(count));
        return parts.join(QStringLiteral(", "));
    }
    void clear() { m_counts.clear(); }

private:
    static void onWrite(void *self, int operation, const char *, const char *table, sqlite3_int64)
    {
        const std::string tableName(table);
        const std::string name = operation == SQLITE_INSERT ? "inserts"
            : operation == SQLITE_UPDATE                    ? "updates"
                                                            : "deletes";
        ++static_cast<SaveTestRowWrites *>(self)
              ->m_counts[tableName == "USER_SESSION_SNAPSHOT" ? name : tableName + " " + name];
    }

    sqlite3 *m_connection;
    std::map<std::string, int> m_counts;
};

class UserSessionSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<presence_test::PresenceTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3, 4})
            m_server->createUser(userId);
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return preserver()->isRestoreFinished(); }));
        m_server->finishTurn();
        QObject::connect(
            saver(), &UserSessionSnapshotSaver::finished, saver(), [this] { ++m_savesFinished; });
    }

    void TearDown() override { m_server.reset(); }

    UserSessionPreserver *preserver() const
    {
        return m_server->server()->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
    }
    UserSessionSnapshotSaver *saver() const { return preserver()->saver(); }
    UserSessionSnapshotEngine *snapshots() const { return m_server->engine()->userSessionSnapshotEngine(); }

    // Web and Android sessions of users 1 to 4 in turn, each with its row.
    QList<QPointer<UserSession>> createSessions(int count)
    {
        QList<QPointer<UserSession>> sessions;
        for (int i = 0; i < count; ++i) {
            const bool isWeb = i % 2 == 1;
            sessions.append(m_server->createSession(1 + i % 4, isWeb ? ClientType::Web : ClientType::Android,
                isWeb ? QString() : QStringLiteral("device-%1").arg(i)));
        }
        m_server->finishTurn();
        return sessions;
    }

    // Every column of every row, as another connection reads the file once the turn is
    // committed.
    QStringList storedTable()
    {
        m_server->finishTurn();
        const QString output = commit_test::commitTestShellQuery(m_server->databasePath(),
            QStringLiteral("SELECT USER_SESSION_ID || ' ' || USER_ID || ' ' || hex(PROPERTIES) || ' ' || "
                           "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS FROM USER_SESSION_SNAPSHOT ORDER BY 1"));
        return output.isEmpty() ? QStringList() : output.split(QLatin1Char('\n'));
    }

    // What the table holds after every row has been deleted and the resumable sessions of
    // existing users have been written again.
    QStringList tableAfterAReplaceAll()
    {
        QList<UserSessionSnapshot> current;
        for (const UserSession *session : m_server->pool()->allUserSessions()) {
            if (UserSessionPreserver::isResumable(session))
                current.append(UserSessionPreserver::snapshotOf(session));
        }
        snapshots()->replaceAllUserSessionSnapshots(current);
        return storedTable();
    }

    // Starts a save from a timer, as the period does, and waits for its end.
    void save()
    {
        const int finishedBefore = m_savesFinished;
        QTimer::singleShot(0, preserver(), &UserSessionPreserver::saveAllUserSessionSnapshots);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_savesFinished > finishedBefore; }));
        m_server->finishTurn();
    }

    static void moveLastAccessBack(UserSession *session, qint64 millis)
    {
        session->userSessionExpirer()->startFrom(
            session->userSessionExpirer()->lastActivityUtcMillis() - millis);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<presence_test::PresenceTestServer> m_server;
    int m_savesFinished = 0;
};

// A save over many rows of which few differ from their sessions writes only those rows, a page
// of rows per slice over several turns, and leaves what deleting every row and writing every
// session again leaves. A second save finds nothing to write.
TEST_F(UserSessionSaveTest, ASaveWritesOnlyTheRowsThatDifferInSlices)
{
    QList<QPointer<UserSession>> sessions = createSessions(30);
    UserSession *desktop = m_server->createSession(1, ClientType::Windows);
    // What lost or stray writes leave: a row of a session that is not resumable, a row of no
    // session, a session without its row, a row whose push addressing is not its session's.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    snapshots()->createOrUpdateUserSessionSnapshot(UserSessionSnapshot(desktop->userSessionId(), 1,
        UserSessionSnapshotProperties(ClientType::Windows, {}, {}, {}, false, {}), now));
    snapshots()->createOrUpdateUserSessionSnapshot(UserSessionSnapshot(UserSession::newUserSessionId(), 2,
        UserSessionSnapshotProperties(ClientType::Web, {}, {}, {}, false, {}), now));
    snapshots()->deleteUserSessionSnapshotByUserSessionId(sessions[1]->userSessionId());
    UserSessionSnapshot stale = UserSessionPreserver::snapshotOf(sessions[2]);
    snapshots()->createOrUpdateUserSessionSnapshot(UserSessionSnapshot(stale.userSessionId(), stale.userId(),
        UserSessionSnapshotProperties(ClientType::Android, "stale", {}, {}, false, {}),
        stale.lastAccessedByClientUtcMillis()));
    // Three sessions were used since their rows were written.
    for (const int used : {3, 4, 5})
        moveLastAccessBack(sessions[used], 1000);
    m_server->finishTurn();
    ASSERT_EQ(storedTable().size(), 31);

    saver()->setSliceRowCount(4);
    QList<qint64> rowsReadAfterSlice;
    QObject::connect(saver(), &UserSessionSnapshotSaver::sliceFinished, saver(),
        [&] { rowsReadAfterSlice.append(saver()->rowsRead()); });
    SaveTestRowWrites writes(m_server->database()->handle());
    save();

    EXPECT_EQ(writes.summary(), "deletes 3, inserts 2, updates 3");
    EXPECT_EQ(saver()->rowsWritten(), 7);
    EXPECT_EQ(saver()->rowsRead(), 31);
    // A page of 4 rows per slice at most: 31 rows take 8 slices at least.
    ASSERT_GE(rowsReadAfterSlice.size(), 8);
    for (qsizetype slice = 1; slice < rowsReadAfterSlice.size(); ++slice)
        EXPECT_LE(rowsReadAfterSlice[slice] - rowsReadAfterSlice[slice - 1], 4) << "slice " << slice + 1;
    const QStringList saved = storedTable();
    EXPECT_EQ(saved.size(), 30);
    EXPECT_EQ(saved, tableAfterAReplaceAll());

    writes.clear();
    save();
    EXPECT_EQ(writes.summary(), "");
    EXPECT_EQ(saver()->rowsWritten(), 0);
    EXPECT_EQ(storedTable(), saved);
}

// The loop comes round between slices: a call posted at the end of the first slice runs before
// the second, a timer started at the end of the second fires before the third.
TEST_F(UserSessionSaveTest, PostedCallsAndTimersAreServedBetweenSlices)
{
    const QList<QPointer<UserSession>> sessions = createSessions(12);
    for (UserSession *session : sessions)
        moveLastAccessBack(session, 1000);
    saver()->setSliceRowCount(3);
    QStringList events;
    QObject::connect(saver(), &UserSessionSnapshotSaver::sliceFinished, saver(), [&](int slice) {
        events.append(QStringLiteral("slice %1").arg(slice));
        if (slice == 1) {
            QMetaObject::invokeMethod(
                saver(), [&] { events.append(QStringLiteral("posted")); }, Qt::QueuedConnection);
        }
        if (slice == 2)
            QTimer::singleShot(0, saver(), [&] { events.append(QStringLiteral("timer")); });
    });
    save();

    ASSERT_GE(events.size(), 5);
    EXPECT_EQ(events.mid(0, 5), QStringList({"slice 1", "posted", "slice 2", "timer", "slice 3"}));
}

// Sessions that end while a save runs (their rows read, in hand, or still ahead) have no row
// afterwards; sessions made meanwhile, or saved on their own, have theirs as they are now.
TEST_F(UserSessionSaveTest, SessionsThatEndOrStartDuringASaveEndWithTheirRowsRight)
{
    QList<QPointer<UserSession>> sessions = createSessions(24);
    // Their rows are missing, so the save checks them after its walk.
    for (const int missing : {20, 21, 22, 23})
        snapshots()->deleteUserSessionSnapshotByUserSessionId(sessions[missing]->userSessionId());
    for (UserSession *session : sessions)
        moveLastAccessBack(session, 1000);
    m_server->finishTurn();

    saver()->setSliceRowCount(3);
    QList<QByteArray> endedIds;
    QList<QPointer<UserSession>> made;
    bool hasEndedWhileChecking = false;
    auto end = [&](int index) {
        if (sessions[index].isNull())
            return;
        endedIds.append(sessions[index]->userSessionId());
        delete sessions[index].data();
    };
    QObject::connect(saver(), &UserSessionSnapshotSaver::sliceFinished, saver(), [&](int slice) {
        if (slice == 1) {
            // The first page's last row is in hand, the others are ahead.
            end(0);
            end(2);
            end(19);
            made.append(m_server->createSession(3, ClientType::Web));
            sessions[4]->setClientDeviceToken(QStringLiteral("new token"));
            moveLastAccessBack(sessions[6], 500);
        }
        if (saver()->isCheckingSessions() && !hasEndedWhileChecking) {
            hasEndedWhileChecking = true;
            for (const int missing : {20, 21, 22})
                end(missing);
            made.append(m_server->createSession(4, ClientType::iOS, QStringLiteral("phone")));
        }
    });
    save();

    EXPECT_TRUE(hasEndedWhileChecking);
    const QStringList saved = storedTable();
    for (const QByteArray &id : endedIds) {
        const QString hex = QString::fromLatin1(id.toHex());
        EXPECT_FALSE(std::any_of(saved.begin(), saved.end(), [&](const QString &row) {
            return row.startsWith(hex);
        })) << hex.toStdString();
    }
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(saved.size(), 24 - 6 + 2);
    EXPECT_EQ(saved, tableAfterAReplaceAll());
}

// A save asked for while the restore runs does not start: the rows of the sessions still to be
// restored stay, and every stored session comes back.
TEST_F(UserSessionSaveTest, NoSaveRunsWhileTheRestoreRuns)
{
    createSessions(16);
    bool wasSaving = false;
    m_server->restart([&](SorbelServer *server) {
        UserSessionPreserver *restoring
            = server->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
        restoring->setRestoreSliceSnapshotCount(2);
        QObject::connect(
            restoring, &UserSessionPreserver::restoreSliceFinished, restoring, [&, restoring](int slice) {
                if (slice != 1)
                    return;
                restoring->saveAllUserSessionSnapshots();
                wasSaving = restoring->saver()->isRunning();
            });
    });
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return preserver()->isRestoreFinished(); }));

    EXPECT_FALSE(wasSaving);
    EXPECT_EQ(saver()->sliceCount(), 0);
    EXPECT_EQ(m_server->pool()->userSessionCount(), 16);
    EXPECT_EQ(storedTable().size(), 16);
}

// A slice yields once 20 ms have passed on its clock since it began, after one step at least
// however slow the steps are. The save of 10 sessions of four users takes 18 steps: a page, its
// 10 rows, the end of the table, the two users with a device token, the turn to the users with a
// Web session, those two, and the end of the check. With a clock that stands still, one slice
// takes the page and its rows (a second page waits for the next slice) and the next one the rest.
TEST_F(UserSessionSaveTest, ASliceYieldsOnceItsBudgetHasPassed)
{
    const QList<QPointer<UserSession>> sessions = createSessions(10);
    struct Case
    {
        const char *clock;
        qint64 millisPerReading;
        int slices;
    };
    const Case cases[] = {
        {"standing", 0, 2},
        // Two steps per slice (read at 15 and 30 ms past its start), the end of the table
        // read by the slice of the last row.
        {"15 ms a reading", 15, 9},
        {"a minute a reading", 60000, 18},
    };
    for (const Case &c : cases) {
        qint64 now = 0;
        saver()->setClock([&now, &c] { return now += c.millisPerReading; });
        for (UserSession *session : sessions)
            moveLastAccessBack(session, 1000);
        save();
        EXPECT_EQ(saver()->sliceCount(), c.slices) << c.clock;
        EXPECT_EQ(saver()->rowsWritten(), 10) << c.clock;
    }
    saver()->setClock({});
}

// A slice reads one page of 500 rows and handles what it read before it reads another. Over a
// clock that stands still a slice takes 500 steps: 1,200 rows of no session are read 500, 500
// and 200 at a time, one page in each of the first three slices, and the fourth finds the end
// of the table.
TEST_F(UserSessionSaveTest, ASliceReadsOnePageOfFiveHundredRows)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < 1200; ++i) {
        snapshots()->createOrUpdateUserSessionSnapshot(UserSessionSnapshot(UserSession::newUserSessionId(),
            1 + i % 4, UserSessionSnapshotProperties(ClientType::Web, {}, {}, {}, false, {}), now));
    }
    m_server->finishTurn();
    saver()->setClock([] { return qint64(0); });
    QList<qint64> rowsReadAfterSlice;
    QObject::connect(saver(), &UserSessionSnapshotSaver::sliceFinished, saver(),
        [&] { rowsReadAfterSlice.append(saver()->rowsRead()); });
    save();
    saver()->setClock({});

    EXPECT_EQ(rowsReadAfterSlice, QList<qint64>({500, 1000, 1200, 1200}));
    EXPECT_EQ(saver()->rowsWritten(), 1200);
    EXPECT_EQ(storedTable(), QStringList());
}

// A save over thousands of sessions (an Android device and a browser of each of 1,500 users)
// visits no more than about a slice of them in any turn: a page of rows while it walks the table,
// then the users in order, a slice of their sessions per turn, while it checks the sessions whose
// rows it did not meet; nothing lists every session at once. The rows that were missing are
// written, the rest left alone, as a replace-all would leave them.
TEST_F(UserSessionSaveTest, ASaveOfThousandsOfSessionsVisitsASliceOfThemPerTurn)
{
    constexpr int UserCount = 1500;
    for (qint64 userId = 5; userId <= UserCount; ++userId)
        m_server->createUser(userId);
    QList<UserSession *> sessions;
    for (qint64 userId = 1; userId <= UserCount; ++userId) {
        sessions.append(
            m_server->createSession(userId, ClientType::Android, QStringLiteral("device-%1").arg(userId)));
        sessions.append(m_server->createSession(userId, ClientType::Web));
    }
    m_server->finishTurn();
    // Rows lost on the way, of both kinds, early and late in the order of users.
    const QList<int> missing {0, 1, 1001, 2998, 2999};
    for (const int index : missing)
        snapshots()->deleteUserSessionSnapshotByUserSessionId(sessions[index]->userSessionId());
    m_server->finishTurn();

    const UserSessionPool *pool = m_server->pool();
    qint64 visitsBefore = pool->sessionVisits();
    qint64 mostVisitsInASlice = 0;
    QObject::connect(saver(), &UserSessionSnapshotSaver::sliceFinished, saver(), [&] {
        mostVisitsInASlice = qMax(mostVisitsInASlice, pool->sessionVisits() - visitsBefore);
        visitsBefore = pool->sessionVisits();
    });
    save();

    // A slice's work is a page of rows, or a slice of sessions and the sessions of one user more.
    const qint64 sliceBound = UserSessionSnapshotSaver::DefaultSliceRowCount
        + UserSessionPool::MaxWebUserSessionsPerUser + UserSessionPool::MaxDeviceUserSessionsPerUser;
    EXPECT_LE(mostVisitsInASlice, 2 * sliceBound) << "sessions visited in one turn";
    EXPECT_LE(saver()->mostSessionsCheckedInASlice(), sliceBound);
    // Each user's two sessions, in the walk of the users with a device token and in that of the
    // users with a Web session.
    EXPECT_EQ(saver()->sessionsChecked(), 2 * 2 * UserCount);
    EXPECT_GE(saver()->sliceCount(), 2 * 2 * UserCount / UserSessionSnapshotSaver::DefaultSliceRowCount);
    EXPECT_EQ(saver()->rowsWritten(), missing.size());
    const QStringList saved = storedTable();
    EXPECT_EQ(saved.size(), 2 * UserCount);
    EXPECT_EQ(saved, tableAfterAReplaceAll());
}

// Rows that no session's id reaches, written by hand with the sqlite3 shell: ids that are not
// hexadecimal, empty, of odd length or NULL; a live session's id in upper case; a duplicate of a
// live session's row with its id as text. The restore reads the file as before (each live session
// comes back); the save then leaves one row per session as a replace-all would, each session's
// row reached by its id, and the rows that were right untouched.
TEST_F(UserSessionSaveTest, RowsThatNoSessionIdReachesAreDeleted)
{
    const QList<QPointer<UserSession>> sessions = createSessions(6);
    QList<QByteArray> ids;
    for (const UserSession *session : sessions)
        ids.append(session->userSessionId());
    // How the shell names the stored id of a session: a blob of its lower-case hex.
    const auto stored = [](const QByteArray &id) {
        return QStringLiteral("x'%1'").arg(QString::fromLatin1(id.toHex().toHex()));
    };
    const QString copyOfRow = QStringLiteral("INSERT INTO USER_SESSION_SNAPSHOT SELECT %1, USER_ID, "
                                             "PROPERTIES, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS "
                                             "FROM USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID = %2;");
    QString statements;
    for (const char *strayId : {"'xyz'", "''", "'abc'", "NULL"})
        statements += copyOfRow.arg(QLatin1String(strayId), stored(ids[2]));
    statements += copyOfRow.arg(QStringLiteral("CAST(USER_SESSION_ID AS TEXT)"), stored(ids[0]));
    statements
        += QStringLiteral("UPDATE USER_SESSION_SNAPSHOT SET USER_SESSION_ID = "
                          "CAST(upper(CAST(USER_SESSION_ID AS TEXT)) AS BLOB) WHERE USER_SESSION_ID = %1;")
               .arg(stored(ids[1]));
    m_server->finishTurn();
    commit_test::commitTestShellQuery(m_server->databasePath(), statements);
    const QString untouchedRowsSql
        = QStringLiteral("SELECT rowid, hex(USER_SESSION_ID), LAST_ACCESSED_BY_CLIENT_UTC_MILLIS FROM "
                         "USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID IN (%1, %2, %3, %4) ORDER BY rowid")
              .arg(stored(ids[2]), stored(ids[3]), stored(ids[4]), stored(ids[5]));
    const QString untouchedRows
        = commit_test::commitTestShellQuery(m_server->databasePath(), untouchedRowsSql);
    ASSERT_EQ(untouchedRows.count(QLatin1Char('\n')), 3);
    ASSERT_EQ(commit_test::commitTestShellQuery(
                  m_server->databasePath(), QStringLiteral("SELECT count(*) FROM USER_SESSION_SNAPSHOT")),
        "11");

    m_server->restart();
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return preserver()->isRestoreFinished(); }));
    m_server->finishTurn();
    for (const QByteArray &id : ids)
        EXPECT_TRUE(m_server->pool()->hasUserSession(id)) << id.toHex().constData();
    EXPECT_EQ(m_server->pool()->userSessionCount(), 6);

    QObject::connect(saver(), &UserSessionSnapshotSaver::finished, saver(), [this] { ++m_savesFinished; });
    SaveTestRowWrites writes(m_server->database()->handle());
    save();
    // Six stray rows go; the session whose id was in upper case has its row written again, at
    // the end of the table, where the walk reads it too.
    EXPECT_EQ(writes.summary(), "deletes 6, inserts 1");
    EXPECT_EQ(saver()->rowsRead(), 12);
    const QStringList saved = storedTable();
    EXPECT_EQ(saved.size(), 6);
    EXPECT_EQ(commit_test::commitTestShellQuery(m_server->databasePath(), untouchedRowsSql), untouchedRows);
    EXPECT_EQ(commit_test::commitTestShellQuery(m_server->databasePath(),
                  QStringLiteral("SELECT count(*) FROM USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID IN "
                                 "(%1, %2, %3, %4, %5, %6)")
                      .arg(stored(ids[0]), stored(ids[1]), stored(ids[2]), stored(ids[3]), stored(ids[4]),
                          stored(ids[5]))),
        "6");

    writes.clear();
    save();
    EXPECT_EQ(writes.summary(), "");
    EXPECT_EQ(saved, tableAfterAReplaceAll());
}

// A save cut short after any of its slices, as a crash would cut it, leaves every live session
// a row that brings it back: the row of a live session whose id is stored in another form
// (upper case, or as text) goes only in the COMMIT that holds the session's proper row, also
// when that stray row is the table's last, whose row id a row written now may take. The save is
// held after each slice, once the slice's writes are committed, while the sqlite3 shell reads
// the file.
TEST_F(UserSessionSaveTest, ASaveCutShortAfterAnySliceLeavesEveryLiveSessionItsRow)
{
    const QList<QPointer<UserSession>> sessions = createSessions(8);
    const auto idBlob = [&sessions](int session) {
        return QStringLiteral("x'%1'").arg(
            QString::fromLatin1(sessions[session]->userSessionId().toHex().toHex()));
    };
    const QString setId = QStringLiteral("UPDATE USER_SESSION_SNAPSHOT SET USER_SESSION_ID = %1 WHERE %2;");
    struct Case
    {
        const char *name;
        QString statements;
        int strayCount;
    };
    const Case cases[] = {
        {"three forms",
            setId.arg(QStringLiteral("CAST(upper(CAST(USER_SESSION_ID AS TEXT)) AS BLOB)"),
                QStringLiteral("USER_SESSION_ID = ") + idBlob(1))
                + setId.arg(QStringLiteral("CAST(USER_SESSION_ID AS TEXT)"),
                    QStringLiteral("USER_SESSION_ID = ") + idBlob(4))
                + setId.arg(QStringLiteral("upper(CAST(USER_SESSION_ID AS TEXT))"),
                    QStringLiteral("USER_SESSION_ID = ") + idBlob(6)),
            3},
        {"the last row",
            setId.arg(QStringLiteral("upper(CAST(USER_SESSION_ID AS TEXT))"),
                QStringLiteral("rowid = (SELECT max(rowid) FROM USER_SESSION_SNAPSHOT)")),
            1},
    };
    // The ids of the rows as the shell reads them, in lower case (a restore reads each form as
    // the same session), and the number of rows not stored as the rows are written.
    const auto rowsInFile = [this] {
        QSet<QString> ids;
        int strayCount = 0;
        const QString output = commit_test::commitTestShellQuery(m_server->databasePath(),
            QStringLiteral("SELECT typeof(USER_SESSION_ID) || ' ' || CAST(USER_SESSION_ID AS TEXT) FROM "
                           "USER_SESSION_SNAPSHOT"));
        for (const QString &row : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString id = row.section(QLatin1Char(' '), 1);
            if (!row.startsWith(QLatin1String("blob ")) || id != id.toLower())
                ++strayCount;
            ids.insert(id.toLower());
        }
        return std::pair(ids, strayCount);
    };
    saver()->setSliceRowCount(2);
    std::function<void()> heldSlice;
    saver()->setSliceScheduler(
        [&heldSlice](std::function<void()> nextSlice) { heldSlice = std::move(nextSlice); });
    // Also when an assertion ends the test early.
    const auto restoreScheduler = qScopeGuard([this] { saver()->setSliceScheduler({}); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server->finishTurn();
        commit_test::commitTestShellQuery(m_server->databasePath(), c.statements);
        ASSERT_EQ(rowsInFile().second, c.strayCount);

        const int finishedBefore = m_savesFinished;
        QTimer::singleShot(0, preserver(), &UserSessionPreserver::saveAllUserSessionSnapshots);
        QStringList missing;
        bool isCutAfterAStrayRowWent = false;
        // Each slice handles a row or a session at least: a save that takes more has stopped
        // moving on.
        const int maxSlices = 2 * int(sessions.size()) + 2;
        for (int slice = 1;; ++slice) {
            ASSERT_LE(slice, maxSlices) << "the save did not end within a slice per row and per session";
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&] { return heldSlice || m_savesFinished > finishedBefore; }));
            m_server->finishTurn();
            const auto [ids, strayCount] = rowsInFile();
            if (heldSlice && strayCount < c.strayCount)
                isCutAfterAStrayRowWent = true;
            for (qsizetype i = 0; i < sessions.size(); ++i) {
                if (!ids.contains(QString::fromLatin1(sessions[i]->userSessionId().toHex())))
                    missing.append(QStringLiteral("slice %1: session %2").arg(slice).arg(i));
            }
            if (!heldSlice) {
                EXPECT_EQ(strayCount, 0);
                break;
            }
            std::exchange(heldSlice, {})();
        }
        EXPECT_EQ(missing, QStringList()) << "live sessions without their row in the file after a slice";
        EXPECT_TRUE(isCutAfterAStrayRowWent);
        const QStringList saved = storedTable();
        EXPECT_EQ(saved, tableAfterAReplaceAll());
    }
}

// A stop writes what the last save has not: the last access of each session used since its row
// was written (by the save, or at once for a change of its push addressing), and nothing for
// the others. Every row is there after it, as the sessions left it.
TEST_F(UserSessionSaveTest, AStopWritesOnlyTheLastAccessOfTheSessionsUsedSinceTheSave)
{
    const QList<QPointer<UserSession>> sessions = createSessions(8);
    for (UserSession *session : sessions)
        moveLastAccessBack(session, 5000);
    save();
    ASSERT_EQ(storedTable().size(), 8);
    // Used since the save: a Web and an Android session, and one that is written at once after.
    for (const int used : {1, 2, 4})
        sessions[used]->userSessionExpirer()->touch();
    sessions[4]->setClientDeviceToken(QStringLiteral("new token"));
    m_server->finishTurn();

    QStringList expected;
    for (const UserSession *session : sessions) {
        const UserSessionSnapshot snapshot = UserSessionPreserver::snapshotOf(session);
        expected.append(QString::fromLatin1(session->userSessionId().toHex()) + QLatin1Char(' ')
            + QString::number(session->userId()) + QLatin1Char(' ')
            + QString::fromLatin1(snapshot.properties().toByteArray().toHex().toUpper()) + QLatin1Char(' ')
            + QString::number(snapshot.lastAccessedByClientUtcMillis()));
    }
    expected.sort();
    QStringList usedIds = {QString::fromLatin1(sessions[1]->userSessionId().toHex()),
        QString::fromLatin1(sessions[2]->userSessionId().toHex())};
    usedIds.sort();
    // Every write to the table from here on, in a table of the test's own.
    ASSERT_EQ(sqlite3_exec(m_server->database()->handle(),
                  "CREATE TABLE STOP_WRITE (USER_SESSION_ID TEXT, KIND TEXT);"
                  "CREATE TRIGGER STOP_INSERT AFTER INSERT ON USER_SESSION_SNAPSHOT BEGIN "
                  "INSERT INTO STOP_WRITE VALUES (NEW.USER_SESSION_ID, 'insert'); END;"
                  "CREATE TRIGGER STOP_UPDATE AFTER UPDATE ON USER_SESSION_SNAPSHOT BEGIN "
                  "INSERT INTO STOP_WRITE VALUES (NEW.USER_SESSION_ID, 'update'); END;"
                  "CREATE TRIGGER STOP_DELETE AFTER DELETE ON USER_SESSION_SNAPSHOT BEGIN "
                  "INSERT INTO STOP_WRITE VALUES (OLD.USER_SESSION_ID, 'delete'); END;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);

    m_server->stop();

    const QString writes = commit_test::commitTestShellQuery(m_server->databasePath(),
        QStringLiteral("SELECT USER_SESSION_ID || ' ' || KIND FROM STOP_WRITE ORDER BY 1"));
    EXPECT_EQ(writes.split(QLatin1Char('\n')), QStringList({usedIds[0] + " update", usedIds[1] + " update"}));
    const QString table = commit_test::commitTestShellQuery(m_server->databasePath(),
        QStringLiteral("SELECT USER_SESSION_ID || ' ' || USER_ID || ' ' || hex(PROPERTIES) || ' ' || "
                       "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS FROM USER_SESSION_SNAPSHOT ORDER BY 1"));
    EXPECT_EQ(table.split(QLatin1Char('\n')), expected);
}

} // namespace
