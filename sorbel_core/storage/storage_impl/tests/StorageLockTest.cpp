#include "LocalDataItem.h"
#include "LocalDataItemDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserDao.h"
#include "exceptions/DataLayerException.h"
#include "impl/TransactionAutomator.h"

#include "SqliteShell.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

User lockTestUser(qint64 userId)
{
    return User(userId, QStringLiteral("user%1").arg(userId), QStringLiteral("hash"), UserStatus::Active,
        false, UserProperties(), 1000, 1000);
}

// The longest time the main thread went without serving its event loop.
class MainThreadHeartbeat
{
public:
    MainThreadHeartbeat()
    {
        m_sinceLastBeat.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
            [this] { m_longestGapMillis = std::max(m_longestGapMillis, m_sinceLastBeat.restart()); });
        m_timer.start();
    }
    qint64 longestGapMillis() const { return m_longestGapMillis; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLastBeat;
    qint64 m_longestGapMillis = 0;
};

class StorageLockTest : public ::testing::Test
{
protected:
    static constexpr int BusyTimeoutMillis = 500;

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath("storage.sqlite");
        m_storage = std::make_unique<StorageImpl>(m_path, nullptr, BusyTimeoutMillis);
        m_storage->userDao()->insertOrReplaceUser(lockTestUser(1));
        finishTurn();
    }

    // The busy time-out the connection waits for a lock with, as SQLite reports it.
    static int configuredBusyTimeoutMillis(SQLiteDatabase *database)
    {
        SQLiteStatementWrapper pragma(QStringLiteral("PRAGMA busy_timeout"), database);
        return pragma.nextRow() ? pragma.readInt() : -1;
    }

    void finishTurn()
    {
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [this] { return !m_storage->database()->isInTransaction(); }, 60000));
    }

    test_support::TemporaryFolder m_folder;
    QString m_path;
    std::unique_ptr<StorageImpl> m_storage;
};

// The connection waits for another connection's lock as long as it is told to, and no longer.
TEST_F(StorageLockTest, TheConnectionWaitsForALockAsLongAsItIsTold)
{
    EXPECT_EQ(configuredBusyTimeoutMillis(m_storage->database()), BusyTimeoutMillis);
    m_storage.reset();
    m_storage = std::make_unique<StorageImpl>(m_path);
    EXPECT_EQ(configuredBusyTimeoutMillis(m_storage->database()), SQLiteDatabase::DefaultBusyTimeoutMillis);
    EXPECT_EQ(SQLiteDatabase::DefaultBusyTimeoutMillis, 1000);
}

// An operator's shell in the middle of a read transaction: the server's COMMIT cannot take the
// file, so it stays open and is tried again turn after turn, once in each, while the writes go
// on; nothing is lost once the reader lets go.
TEST_F(StorageLockTest, ReaderHoldingTheFileDefersTheCommitAndLosesNothing)
{
    SqliteShellPeer shell(m_path);
    EXPECT_EQ(shell.run("BEGIN; SELECT count(*) FROM USER;", "held"), "1");
    ASSERT_EQ(configuredBusyTimeoutMillis(m_storage->database()), BusyTimeoutMillis);

    test_support::LogCapture capture;
    MainThreadHeartbeat heartbeat;
    const storage_impl::TransactionAutomator *automator = m_storage->transactionAutomator();
    const qint64 attemptsBefore = automator->commitAttemptCount();
    // The COMMIT attempts between one write and the next: each attempt is a turn of its own,
    // so a write (its timer long due after an attempt's wait) comes between any two.
    qint64 attemptsAtLastWrite = attemptsBefore;
    qint64 mostAttemptsBetweenWrites = 0;
    qint64 nextUserId = 2;
    // A write every 20 ms for a while, each in its own turn, and a local data item, whose write
    // commits at once when it can.
    QTimer writer;
    writer.setInterval(20);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        const qint64 attempts = automator->commitAttemptCount();
        mostAttemptsBetweenWrites = std::max(mostAttemptsBetweenWrites, attempts - attemptsAtLastWrite);
        attemptsAtLastWrite = attempts;
        m_storage->userDao()->insertOrReplaceUser(lockTestUser(nextUserId++));
    });
    writer.start();
    test_support::runEventLoopFor(4 * BusyTimeoutMillis);
    LocalDataItemDao *localDataItemDao = m_storage->localDataItemDao();
    EXPECT_NO_THROW(localDataItemDao->insertOrReplaceLocalDataItem(LocalDataItem(
        localDataItemDao->nextLocalDataItemId(), LocalDataItemDataType::TextMessagesReadTimestamps, "x")));
    // That write's own attempt belongs to this turn, not to the loop's.
    attemptsAtLastWrite = automator->commitAttemptCount();
    test_support::runEventLoopFor(4 * BusyTimeoutMillis);
    writer.stop();

    const qint64 written = nextUserId - 1;
    EXPECT_GE(written, 5);
    EXPECT_TRUE(m_storage->database()->isInTransaction());
    // Tried again turn after turn, never twice in one, and every attempt deferred.
    const qint64 attempts = automator->commitAttemptCount() - attemptsBefore;
    EXPECT_GE(attempts, 3);
    EXPECT_EQ(mostAttemptsBetweenWrites, 1);
    EXPECT_EQ(automator->deferredCommitCount(), attempts);
    EXPECT_TRUE(capture.contains(QtWarningMsg, "COMMIT deferred to the next turn"));
    EXPECT_EQ(capture.linesContaining("COMMIT deferred").size(), 1); // not once per attempt
    // The reader still sees the file as it was when its transaction began.
    EXPECT_EQ(shell.run("SELECT count(*) FROM USER; SELECT count(*) FROM LOCAL_DATA_ITEM;", "still"), "1\n0");

    EXPECT_EQ(shell.run("COMMIT;", "released"), "");
    finishTurn();
    EXPECT_TRUE(capture.contains(QtInfoMsg, "COMMIT done after"));
    EXPECT_EQ(sqliteShellQuery(m_path, "SELECT count(*) FROM USER"), QString::number(written));
    EXPECT_EQ(sqliteShellQuery(m_path, "SELECT count(*) FROM LOCAL_DATA_ITEM"), "1");
    for (const auto &line : capture.lines())
        EXPECT_NE(line.type, QtCriticalMsg) << line.text.toStdString();

    // Each attempt waited for the lock.
    EXPECT_GE(heartbeat.longestGapMillis(), BusyTimeoutMillis * 3 / 4);
}

// A shell holding the write lock: a write of the server fails after the busy time-out with the
// data-layer exception, as any failed write does; once the lock is gone writes go on.
TEST_F(StorageLockTest, WriteThatMeetsAWriteLockFailsAfterTheBusyTimeout)
{
    SqliteShellPeer shell(m_path);
    shell.run("BEGIN IMMEDIATE;", "locked");

    QElapsedTimer timer;
    timer.start();
    try {
        m_storage->userDao()->insertOrReplaceUser(lockTestUser(2));
        ADD_FAILURE() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_STREQ(exception.what(), "database is locked");
    }
    EXPECT_GE(timer.elapsed(), BusyTimeoutMillis * 3 / 4);

    shell.run("ROLLBACK;", "released");
    m_storage->userDao()->insertOrReplaceUser(lockTestUser(3));
    finishTurn();
    EXPECT_EQ(sqliteShellQuery(m_path, "SELECT group_concat(USER_ID) FROM USER"), "1,3");
}

// At shutdown a COMMIT that keeps meeting a lock is given up after a bounded number of attempts,
// with a Critical line, rather than holding the process forever.
TEST_F(StorageLockTest, ShutdownGivesUpACommitTheLockNeverAllows)
{
    SqliteShellPeer shell(m_path);
    shell.run("BEGIN; SELECT count(*) FROM USER;", "held");
    m_storage->userDao()->insertOrReplaceUser(lockTestUser(2));

    test_support::LogCapture capture;
    m_storage.reset();
    // Given up after a bounded number of attempts, each one busy time-out long.
    EXPECT_TRUE(capture.contains(QtCriticalMsg,
        QStringLiteral("The last writes are lost: another connection kept the database locked through %1 "
                       "COMMIT attempts")
            .arg(storage_impl::TransactionAutomator::ShutdownCommitAttempts)));
    shell.run("COMMIT;", "released");
    EXPECT_EQ(sqliteShellQuery(m_path, "SELECT count(*) FROM USER"), "1");
}

} // namespace
