/*
 * Exercises the SQLite wrappers against a real database file in a temporary folder: value storage,
 * row reading, statement reuse, error messages and transaction state. The fixture creates table T
 * afresh for each of its tests, so the tests share no rows. The last two suites do without the
 * fixture because they need no open database.
 */
#include "SQLiteDatabase.h"
#include "SQLiteResult.h"
#include "SQLiteStatement.h"
#include "SQLiteStatementWrapper.h"
#include "exceptions/DataLayerException.h"

#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class SQLiteKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with m_database still null.
        ASSERT_TRUE(m_folder.isValid());
        m_database = std::make_unique<SQLiteDatabase>(m_folder.filePath("kit.db"));
        m_database->exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, B BLOB, S TEXT, I INTEGER, N INTEGER)");
    }

    QString typeOf(const QString &column, qint64 id)
    {
        // A column name cannot be a bound parameter, so it is joined into the SQL and only the id
        // is bound.
        SQLiteStatementWrapper query("SELECT typeof(" + column + ") FROM T WHERE ID = ?", m_database.get());
        query.bind(id);
        // ASSERT_TRUE would not compile here, because it returns without a value and this method
        // returns a QString.
        EXPECT_TRUE(query.nextRow());
        return query.readString();
    }

    // Declared before the database so that it is destroyed after it, once the file has been
    // closed.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<SQLiteDatabase> m_database;
};

TEST_F(SQLiteKitTest, EmptyValuesAreStoredAsEmptyBlobAndTextNotNull)
{
    SQLiteStatementWrapper insert("INSERT INTO T (ID, B, S, I) VALUES (?, ?, ?, ?)", m_database.get());
    insert.bind(qint64(1));
    // A default-constructed QByteArray or QString is null in Qt's sense, and SQLite stores a null
    // data pointer as NULL. The checks below prove that the binding avoids this.
    insert.bind(QByteArray());
    insert.bind(QString());
    // SQLite has no boolean storage class, so a bool is expected to arrive as an integer.
    insert.bind(true);
    insert.exec();

    EXPECT_EQ(typeOf("B", 1), "blob");
    EXPECT_EQ(typeOf("S", 1), "text");
    EXPECT_EQ(typeOf("I", 1), "integer");
}

TEST_F(SQLiteKitTest, ValuesRoundTripAndNullReadsAsDefaults)
{
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first one and be empty.
    const QByteArray blob("\x00\x01\xff\x00z", 5);
    const QString text = QString::fromUtf8("Grüße, 世界");
    {
        SQLiteStatementWrapper insert("INSERT INTO T (ID, B, S, I) VALUES (?, ?, ?, ?)", m_database.get());
        insert.bind(qint64(7));
        insert.bind(blob);
        insert.bind(text);
        // This lies below the 32-bit minimum of -2147483648, so it survives only if both
        // directions use 64 bits.
        insert.bind(qint64(-5000000000LL));
        insert.exec();
    }
    SQLiteStatementWrapper query("SELECT ID, B, S, I, N, N, N, N FROM T", m_database.get());
    ASSERT_TRUE(query.nextRow());
    EXPECT_EQ(query.readInt64(), 7);
    EXPECT_EQ(query.readByteArray(), blob);
    EXPECT_EQ(query.readString(), text);
    EXPECT_EQ(query.readInt64(), -5000000000LL);
    // Column N was never filled, so the four reads from here on meet NULL once each as int, bool,
    // blob and text.
    EXPECT_EQ(query.readInt(), 0);
    EXPECT_FALSE(query.readBool());
    EXPECT_TRUE(query.readByteArray().isEmpty());
    EXPECT_TRUE(query.readString().isEmpty());
    EXPECT_FALSE(query.nextRow());
}

TEST_F(SQLiteKitTest, NextRowStartsEachRowAtTheFirstColumn)
{
    m_database->exec("INSERT INTO T (ID, I) VALUES (1, 10); INSERT INTO T (ID, I) VALUES (2, 20)");
    // Declared before the wrapper so that it is still alive when the wrapper's destructor resets
    // it.
    SQLiteStatement statement("SELECT ID, I FROM T ORDER BY ID", m_database.get());
    SQLiteStatementWrapper query(&statement);
    ASSERT_TRUE(query.nextRow());
    EXPECT_EQ(query.readInt(), 1);
    EXPECT_EQ(query.readInt(), 10);
    ASSERT_TRUE(query.nextRow());
    EXPECT_EQ(query.readInt(), 2);
    EXPECT_EQ(query.readInt(), 20);
    EXPECT_FALSE(query.nextRow());
}

TEST_F(SQLiteKitTest, BorrowedStatementIsResetAndReusable)
{
    m_database->exec("INSERT INTO T (ID, I) VALUES (1, 10)");
    SQLiteStatement statement("SELECT I FROM T WHERE ID = ?", m_database.get());
    // Each round stops on a row without stepping to the end. SQLite refuses to bind to a statement
    // in that state, so rounds two and three pass only because the previous wrapper reset it.
    for (int round = 0; round < 3; ++round) {
        SQLiteStatementWrapper query(&statement);
        query.bind(1);
        ASSERT_TRUE(query.nextRow());
        EXPECT_EQ(query.readInt(), 10);
    }
}

TEST_F(SQLiteKitTest, ExecOnARowThrowsWithEmptyMessage)
{
    m_database->exec("INSERT INTO T (ID) VALUES (1)");
    SQLiteStatementWrapper query("SELECT ID FROM T", m_database.get());
    try {
        // The step itself succeeds and yields a row, so there is no SQLite error text to report.
        // The exception can be recognized by the method name in toString().
        query.exec();
        FAIL() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_STREQ(exception.what(), "");
        EXPECT_TRUE(exception.toString().contains("SQLiteStatement::exec:"));
    }
}

TEST_F(SQLiteKitTest, PrepareFailuresThrowWithTheSqlText)
{
    // The expected message is the reason, then "; " and the SQL text. Text with only a comment
    // compiles to no statement, which SQLite does not treat as an error, so that case has a reason
    // of its own.
    struct Case
    {
        QString sql;
        QString message;
    };
    const Case cases[] = {
        {"", "sqlStatement == nullptr; "},
        {"-- only a comment", "sqlStatement == nullptr; -- only a comment"},
        {"SELEC nonsense", "SQL logic error; SELEC nonsense"},
        {"SELECT * FROM MISSING", "SQL logic error; SELECT * FROM MISSING"},
    };
    for (const Case &testCase : cases) {
        try {
            SQLiteStatement statement(testCase.sql, m_database.get());
            // ADD_FAILURE records the problem and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << "no exception for " << testCase.sql.toStdString();
        } catch (const DataLayerException &exception) {
            EXPECT_EQ(QString::fromUtf8(exception.what()), testCase.message);
        }
    }
}

TEST_F(SQLiteKitTest, ConstraintFailureThrowsAndBorrowedWrapperEndsQuietly)
{
    m_database->exec("INSERT INTO T (ID) VALUES (1)");
    SQLiteStatement insert("INSERT INTO T (ID) VALUES (?)", m_database.get());
    try {
        // Scoped inside the try block so that the wrapper is destroyed during unwinding, while the
        // statement still holds the failed step.
        SQLiteStatementWrapper wrapper(&insert);
        wrapper.bind(1);
        wrapper.exec();
        FAIL() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_STREQ(exception.what(), "constraint failed");
    }
    // The statement is usable again after the failure.
    SQLiteStatementWrapper wrapper(&insert);
    // A new ID avoids the constraint, so a throw here would mean that the earlier failure was not
    // cleared.
    wrapper.bind(2);
    EXPECT_NO_THROW(wrapper.exec());
}

TEST_F(SQLiteKitTest, TransactionStateIsReadFromTheConnection)
{
    EXPECT_FALSE(m_database->isInTransaction());
    m_database->exec("BEGIN");
    EXPECT_TRUE(m_database->isInTransaction());
    m_database->exec("COMMIT");
    EXPECT_FALSE(m_database->isInTransaction());
}

TEST(SQLiteDatabaseOpenTest, MissingFolderThrowsWithThePath)
{
    test_support::TemporaryFolder folder;
    // SQLite can create a missing database file but not missing folders, so opening must fail.
    const QString path = folder.filePath("missing/sub/db.sqlite");
    try {
        SQLiteDatabase database(path);
        FAIL() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_EQ(QString::fromUtf8(exception.what()), "unable to open database file; " + path);
    }
}

// Codes 0, 100 and 101 are SQLite's OK, ROW and DONE. An extended code keeps its primary code in
// the low byte: 1555 = 6 * 256 + 19, and 19 is the constraint error.
TEST(SQLiteResultTest, OnlyOkRowAndDoneAreNotErrors)
{
    EXPECT_FALSE(SQLiteResult(0).isError());
    EXPECT_FALSE(SQLiteResult(100).isError());
    EXPECT_FALSE(SQLiteResult(101).isError());
    EXPECT_TRUE(SQLiteResult(101).toString().isEmpty());
    EXPECT_EQ(SQLiteResult(5).toString(), "database is locked");
    // Extended codes read as their primary code's text.
    EXPECT_EQ(SQLiteResult(1555).toString(), "constraint failed");
}

} // namespace
