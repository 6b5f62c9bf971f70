/*
 * Checks that writes made in one turn of the event loop share one SQLite transaction, which is
 * committed on a later turn, by an explicit flush or when the statement cache is destroyed.
 * insert() obtains its statement from the DaoContext, and that is what opens the transaction; a
 * second connection then counts the rows to tell committed data from pending data. A deferred
 * foreign key lets tests make only the COMMIT fail, and a page limit makes SQLite roll back by
 * itself. Outcome listeners, the traced statements and the log show how each turn ended. The last
 * tests cover id counters and index names.
 */
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "exceptions/DataLayerException.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/StatementCache.h"
#include "impl/TransactionAutomator.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QList>
#include <QPair>

#include <memory>

namespace {

const char insertSql[] = "INSERT INTO T (ID, PARENT) VALUES (?, ?)";
const char selectSql[] = "SELECT COUNT(*) FROM T";

// Records the transaction statements that a connection executes.
int traceTransactions(unsigned, void *context, void *statement, void *)
{
    // The context is the fixture's m_transactionStatements. The comparison is with the exact SQL
    // text, so a transaction statement spelled differently would go unrecorded.
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    if (sql == "BEGIN TRANSACTION" || sql == "COMMIT" || sql == "ROLLBACK")
        static_cast<QStringList *>(context)->append(sql);
    return 0;
}

// Builds the chain from database to cache to id counter to context by hand, each object holding
// raw pointers to the ones before it. It also opens a second connection to the same file, which is
// why the database has to be a file and not in memory.
class TransactionAutomationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = m_folder.filePath("storage.db");
        m_database = std::make_unique<SQLiteDatabase>(m_path);
        m_database->exec("PRAGMA foreign_keys = ON");
        m_database->exec("CREATE TABLE P (ID INTEGER PRIMARY KEY)");
        // The deferred check is what the failure tests rest on: an insert with a missing parent
        // succeeds, and the error comes up only at COMMIT.
        m_database->exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, PARENT INTEGER REFERENCES P(ID) "
                         "DEFERRABLE INITIALLY DEFERRED)");
        // The parent that insert() uses by default; any other parent id breaks the foreign key.
        m_database->exec("INSERT INTO P VALUES (1)");
        // Registered before the cache, the counter and the context exist, so a transaction opened
        // while they are set up would be recorded too and upset the tests that compare the whole
        // list.
        sqlite3_trace_v2(
            m_database->handle(), SQLITE_TRACE_STMT, &traceTransactions, &m_transactionStatements);
        m_cache = std::make_unique<storage_impl::StatementCache>(m_database.get());
        m_idCounter = std::make_unique<storage_impl::IdCounter>(m_cache.get());
        m_context = std::make_unique<storage_impl::DaoContext>(m_cache.get(), m_idCounter.get());
        ASSERT_EQ(sqlite3_open(m_path.toUtf8().constData(), &m_observer), SQLITE_OK);
    }

    // Destroys the objects in reverse order of creation, because the later ones point to the
    // earlier ones. Pointers that a test has already reset are null, and resetting them again does
    // nothing.
    void TearDown() override
    {
        m_context.reset();
        m_idCounter.reset();
        m_cache.reset();
        m_database.reset();
        sqlite3_close(m_observer);
    }

    void insert(qint64 id, qint64 parent = 1)
    {
        // Asking the context for the statement, rather than using the database directly, is what
        // brings the write under the automatic transaction.
        SQLiteStatementWrapper statement(m_context->statement(insertSql));
        statement.bind(id);
        statement.bind(parent);
        statement.exec();
    }

    // Rows of T as seen by a second, independent connection.
    int observedRowCount()
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_observer, selectSql, -1, &statement, nullptr);
        // Stays -1 if the query fails, for example on a locked database, so that a failed read is
        // not mistaken for an empty table.
        int count = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        // Ends the observer's read. A statement left open could hold a lock that blocks the next
        // COMMIT, or keep showing an old state of the table.
        sqlite3_finalize(statement);
        return count;
    }

    test_support::TemporaryFolder m_folder;
    QString m_path;
    // Declared before m_database and so destroyed after it, because the trace callback writes here
    // as long as the connection is open.
    QStringList m_transactionStatements;
    std::unique_ptr<SQLiteDatabase> m_database;
    std::unique_ptr<storage_impl::StatementCache> m_cache;
    std::unique_ptr<storage_impl::IdCounter> m_idCounter;
    std::unique_ptr<storage_impl::DaoContext> m_context;
    sqlite3 *m_observer = nullptr;
};

TEST_F(TransactionAutomationTest, WritesOfOneTurnAreCommittedTogetherOnTheNextTurn)
{
    insert(1);
    insert(2);
    insert(3);
    // No event loop has run yet, so the three rows are pending and the observer still counts 0.
    EXPECT_TRUE(m_database->isInTransaction());
    EXPECT_EQ(observedRowCount(), 0);

    // The 30000 is only an upper limit; the wait ends as soon as the transaction is closed.
    test_support::runEventLoopUntil([this] { return !m_database->isInTransaction(); }, 30000);
    EXPECT_EQ(observedRowCount(), 3);
    EXPECT_EQ(m_transactionStatements, QStringList({"BEGIN TRANSACTION", "COMMIT"}));
}

TEST_F(TransactionAutomationTest, TurnWithoutWritesOpensNoTransaction)
{
    {
        // The inner scope releases the SELECT before the schema statements below run.
        SQLiteStatementWrapper select(m_context->statement(selectSql));
        ASSERT_TRUE(select.nextRow());
    }
    m_context->exec("CREATE TABLE IF NOT EXISTS X (ID INTEGER PRIMARY KEY)");
    m_context->createIndexes("T", {"PARENT"});
    // Gives a commit that was scheduled by mistake the chance to run and be recorded.
    test_support::runEventLoopFor(20);
    EXPECT_TRUE(m_transactionStatements.isEmpty());
    EXPECT_FALSE(m_database->isInTransaction());
}

TEST_F(TransactionAutomationTest, FlushCommitsAtOnce)
{
    insert(1);
    // The event loop is not run in this test, so the commit must happen inside flush() itself.
    m_context->flush();
    EXPECT_FALSE(m_database->isInTransaction());
    EXPECT_EQ(observedRowCount(), 1);
}

TEST_F(TransactionAutomationTest, DestroyingTheCacheCommitsTheOpenTransaction)
{
    insert(1);
    // The context and the counter point to the cache and must go first. The database stays open,
    // so the commit is the work of the cache's destruction and not of closing the connection.
    m_context.reset();
    m_idCounter.reset();
    m_cache.reset();
    EXPECT_EQ(observedRowCount(), 1);
    EXPECT_EQ(m_transactionStatements, QStringList({"BEGIN TRANSACTION", "COMMIT"}));
}

TEST_F(TransactionAutomationTest, FailedCommitRollsBackAndTheNextTurnStartsAfresh)
{
    test_support::LogCapture capture;
    insert(1, 99); // violates the deferred foreign key: only COMMIT fails
    test_support::runEventLoopFor(20);
    EXPECT_FALSE(m_database->isInTransaction());
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "FOREIGN KEY constraint failed")
        || capture.contains(QtCriticalMsg, "constraint failed"));
    EXPECT_EQ(observedRowCount(), 0);

    // The id is free to use a new transaction: a leftover state from the failed turn would show as
    // a missing row or an open transaction here.
    insert(2);
    test_support::runEventLoopFor(20);
    EXPECT_FALSE(m_database->isInTransaction());
    EXPECT_EQ(observedRowCount(), 1);
}

// Answers for a turn's writes are released on the report of its outcome, so a Committed
// report must come only once the rows are visible to every other connection, once per turn,
// and never for a turn that wrote nothing.
TEST_F(TransactionAutomationTest, EachTurnReportsItsOutcomeOnceTheCommitReturned)
{
    test_support::LogCapture capture;
    QList<QPair<TransactionOutcome, int>> reports;
    storage_impl::TransactionAutomator *automator = m_cache->transactionAutomator();
    // Declared ahead of both listeners because the first one captures it by reference, while its
    // value is known only after the second has been added.
    int removedHandle = 0;
    int laterCalls = 0;
    // Counts the rows from inside the report, which proves that the commit was visible to another
    // connection at that moment and not just some time later. It was added first and runs first,
    // so the second listener is removed before its turn and laterCalls stays 0.
    automator->addOutcomeListener([&](TransactionOutcome outcome) {
        reports.append({outcome, observedRowCount()});
        // A listener removed while a report runs is not told any more.
        automator->removeOutcomeListener(removedHandle);
    });
    removedHandle = automator->addOutcomeListener([&laterCalls](TransactionOutcome) { ++laterCalls; });

    insert(1);
    insert(2);
    test_support::runEventLoopUntil([&reports] { return !reports.isEmpty(); }, 30000);
    // Leaves time for a wrong second report of the same turn to arrive before the count is
    // checked.
    test_support::runEventLoopFor(20);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].first, TransactionOutcome::Committed);
    EXPECT_EQ(reports[0].second, 2);
    EXPECT_EQ(laterCalls, 0);

    insert(3, 99); // violates the deferred foreign key: the turn is rolled back
    test_support::runEventLoopUntil([&reports] { return reports.size() == 2; }, 30000);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].first, TransactionOutcome::RolledBack);
    // Row 3 is gone and the two rows of the earlier turn remain.
    EXPECT_EQ(reports[1].second, 2);

    m_context->flush(); // nothing open: nothing to report
    test_support::runEventLoopFor(20);
    EXPECT_EQ(reports.size(), 2);
}

TEST_F(TransactionAutomationTest, FailedFlushRollsBackThrowsAndReportsTheRollback)
{
    test_support::LogCapture capture;
    int rollbacks = 0;
    m_cache->transactionAutomator()->addOutcomeListener([&rollbacks](TransactionOutcome outcome) {
        rollbacks += outcome == TransactionOutcome::RolledBack ? 1 : 0;
    });
    insert(1);
    insert(2, 99); // violates the deferred foreign key
    // A failed flush throws to its caller, whereas a commit run by the event loop has no caller
    // and logs the error. Row 1 was valid but is lost as well, since the rollback covers the whole
    // transaction.
    EXPECT_THROW(m_context->flush(), DataLayerException);
    EXPECT_FALSE(m_database->isInTransaction());
    EXPECT_EQ(rollbacks, 1);
    EXPECT_EQ(observedRowCount(), 0);

    // The timer of the failed turn no longer fires a second commit.
    test_support::runEventLoopFor(20);
    EXPECT_EQ(rollbacks, 1);
    insert(3);
    m_context->flush();
    EXPECT_EQ(observedRowCount(), 1);
}

TEST_F(TransactionAutomationTest, FailedTurnCommitReportsTheRollback)
{
    test_support::LogCapture capture;
    int rollbacks = 0;
    m_cache->transactionAutomator()->addOutcomeListener([&rollbacks](TransactionOutcome outcome) {
        rollbacks += outcome == TransactionOutcome::RolledBack ? 1 : 0;
    });
    insert(1, 99);
    // Waits for the report and not for the end of the transaction, so the check below shows that
    // the connection had already left the transaction when the report came.
    test_support::runEventLoopUntil([&rollbacks] { return rollbacks > 0; }, 30000);
    EXPECT_EQ(rollbacks, 1);
    EXPECT_FALSE(m_database->isInTransaction());
}

// A full disk makes SQLite roll the whole transaction back by itself. The next write of the
// same turn reports that at once and opens a new transaction: no write ever runs in autocommit
// mode, so the second half of an operation never becomes durable without its first half.
TEST_F(TransactionAutomationTest, WritesAfterTheDatabaseRolledBackByItselfRunInANewTransaction)
{
    test_support::LogCapture capture;
    int rollbacks = 0;
    m_cache->transactionAutomator()->addOutcomeListener([&rollbacks](TransactionOutcome outcome) {
        rollbacks += outcome == TransactionOutcome::RolledBack ? 1 : 0;
    });
    m_database->exec("CREATE TABLE B (X BLOB)");
    qint64 pageCount = 0;
    {
        // The scope closes this statement before the limit is changed and the database is filled.
        SQLiteStatementWrapper select("PRAGMA page_count", m_database.get());
        ASSERT_TRUE(select.nextRow());
        pageCount = select.readInt64();
    }
    // Leaves room for one more page at most. The blob of 100000 bytes needs at least two, even
    // with SQLite's largest page size of 65536 bytes.
    const QString limitPages = QStringLiteral("PRAGMA max_page_count = %1").arg(pageCount + 1);
    const auto fillTheDisk = [this, &limitPages] {
        // Works on the database directly, so the failing insert runs inside the transaction that
        // the previous insert() opened and takes that row down with it. The limit is raised again
        // afterwards so that later writes fit.
        m_database->exec(limitPages);
        EXPECT_THROW(m_database->exec("INSERT INTO B VALUES (zeroblob(100000))"), DataLayerException);
        m_database->exec("PRAGMA max_page_count = 1000000");
    };
    m_transactionStatements.clear();

    insert(1);
    fillTheDisk();
    ASSERT_FALSE(m_database->isInTransaction());
    // SQLite ended the transaction without telling anyone; the loss is noticed only when the next
    // write asks for its statement.
    EXPECT_EQ(rollbacks, 0);

    insert(2);
    EXPECT_EQ(rollbacks, 1); // reported before the write, not at the turn's end
    EXPECT_TRUE(
        capture.contains(QtCriticalMsg, "The transaction was rolled back by the database before its COMMIT"));
    EXPECT_TRUE(m_database->isInTransaction());
    insert(3);
    EXPECT_EQ(observedRowCount(), 0); // neither write is visible before the turn commits
    test_support::runEventLoopUntil([this] { return !m_database->isInTransaction(); }, 30000);
    // Rows 2 and 3 are there; row 1 was lost in the rollback.
    EXPECT_EQ(observedRowCount(), 2);
    EXPECT_EQ(rollbacks, 1);
    // No ROLLBACK appears between the two BEGIN statements, because the first transaction was
    // already over when its loss was noticed.
    EXPECT_EQ(m_transactionStatements, QStringList({"BEGIN TRANSACTION", "BEGIN TRANSACTION", "COMMIT"}));

    // The same before an explicit flush: the flushing write is committed, the lost one is not.
    insert(4);
    fillTheDisk();
    insert(5);
    EXPECT_EQ(rollbacks, 2);
    EXPECT_NO_THROW(m_context->flush());
    // Rows 2, 3 and 5; row 4 was lost with the full disk.
    EXPECT_EQ(observedRowCount(), 3);

    // A turn that commits normally reports nothing.
    insert(6);
    test_support::runEventLoopFor(20);
    EXPECT_EQ(rollbacks, 2);
    EXPECT_EQ(observedRowCount(), 4);
}

TEST_F(TransactionAutomationTest, IdsStartAtOneAndGrowPerType)
{
    EXPECT_EQ(m_idCounter->nextId(EntityType::User), 1);
    EXPECT_EQ(m_idCounter->nextId(EntityType::User), 2);
    EXPECT_EQ(m_idCounter->nextId(EntityType::Room), 1);
    EXPECT_EQ(m_idCounter->nextId(EntityType::User), 3);
    m_context->flush();

    SQLiteStatementWrapper select(
        "SELECT ENTITY_TYPE, NEXT_ENTITY_ID FROM ID_COUNTER ORDER BY ENTITY_TYPE", m_database.get());
    ASSERT_TRUE(select.nextRow());
    // The table stores the next id to hand out, not the last one used: three User ids leave 4
    // under type 1, and one Room id leaves 2 under type 2.
    EXPECT_EQ(select.readInt(), 1);
    EXPECT_EQ(select.readInt64(), 4);
    ASSERT_TRUE(select.nextRow());
    EXPECT_EQ(select.readInt(), 2);
    EXPECT_EQ(select.readInt64(), 2);
    EXPECT_FALSE(select.nextRow());
}

TEST_F(TransactionAutomationTest, IndexNamesFollowTheTableAndColumn)
{
    m_context->createIndexes("T", {"PARENT", "ID"});
    SQLiteStatementWrapper select(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name", m_database.get());
    ASSERT_TRUE(select.nextRow());
    // Sorted by name, ID comes before PARENT although it was created second. The INTEGER PRIMARY
    // KEY adds no index of its own to the list.
    EXPECT_EQ(select.readString(), "IDX_T_ID");
    EXPECT_EQ(select.readString(), "CREATE INDEX IDX_T_ID ON T(ID)");
    ASSERT_TRUE(select.nextRow());
    EXPECT_EQ(select.readString(), "IDX_T_PARENT");
}

} // namespace
