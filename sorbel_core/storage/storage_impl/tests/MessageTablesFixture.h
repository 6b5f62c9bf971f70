/*
 * Builds in SetUp a fresh SQLite file in a temporary folder, puts a statement cache, an id counter
 * and a context on top of it, fills the user and room tables, and then constructs four DAOs over
 * the one context. Because the DAOs share a single connection, a test can write through one of
 * them and look at the result through another, through raw SQL or through a statement trace.
 * Static factories make messages and attachments with default values, so a test names just the
 * fields it cares about. TearDown takes the chain apart from the top down, since the upper objects
 * were given raw pointers to the lower ones.
 */
#pragma once

#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "impl/AttachmentDaoImpl.h"
#include "impl/AttachmentDownloadTaskDaoImpl.h"
#include "impl/AttachmentUploadTaskDaoImpl.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/StatementCache.h"
#include "impl/TextMessageDaoImpl.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>

// The message, attachment and task tables over a fresh database with foreign keys on, next to
// the user, room and membership tables they refer to. Users 1 to 3 and rooms 1 to 3 exist;
// user 1 is a member of rooms 1 and 2, user 2 of room 1.
class MessageTablesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, which copes because reset() on an empty unique_ptr does nothing.
        ASSERT_TRUE(m_folder.isValid());
        m_database = std::make_unique<SQLiteDatabase>(m_folder.filePath("storage.db"));
        m_database->exec("PRAGMA foreign_keys = ON");
        // Nothing here must survive a power cut; without syncs the fixture is built in milliseconds.
        m_database->exec("PRAGMA synchronous = OFF");
        // The raw pointers passed along here fix the order: database, cache, counter, context, and
        // the DAOs last.
        m_statementCache = std::make_unique<storage_impl::StatementCache>(m_database.get());
        m_idCounter = std::make_unique<storage_impl::IdCounter>(m_statementCache.get());
        m_daoContext = std::make_unique<storage_impl::DaoContext>(m_statementCache.get(), m_idCounter.get());
        m_database->exec(
            "CREATE TABLE IF NOT EXISTS USER (USER_ID INTEGER PRIMARY KEY, USER_NAME TEXT UNIQUE NOT "
            "NULL, PASSWORD_HASH TEXT NOT NULL, ACCOUNT_STATUS INTEGER NOT NULL, IS_ADMIN INTEGER NOT "
            "NULL, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS "
            "INTEGER NOT NULL)");
        m_database->exec(
            "CREATE TABLE IF NOT EXISTS ROOM (ROOM_ID INTEGER PRIMARY KEY, ROOM_TYPE INTEGER NOT "
            "NULL, ROOM_NAME TEXT, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, "
            "LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)");
        m_database->exec(
            "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (USER_ID INTEGER NOT NULL, ROOM_ID "
            "INTEGER NOT NULL, PROPERTIES BLOB, PRIMARY KEY (USER_ID, ROOM_ID), FOREIGN KEY "
            "(USER_ID) REFERENCES USER (USER_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))");
        m_database->exec("CREATE INDEX IF NOT EXISTS IDX_USER_TO_ROOM_RELATION_USER_ID ON "
                         "USER_TO_ROOM_RELATION(USER_ID)");
        m_database->exec("CREATE INDEX IF NOT EXISTS IDX_USER_TO_ROOM_RELATION_ROOM_ID ON "
                         "USER_TO_ROOM_RELATION(ROOM_ID)");
        // arg() replaces each %1 in the text, so id 2 gives (2, 'user2', 'hash', ...). The number
        // in the name also keeps USER_NAME unique.
        for (int id = 1; id <= 3; ++id) {
            m_database->exec(
                QStringLiteral("INSERT INTO USER VALUES (%1, 'user%1', 'hash', 0, 0, x'', 1, 1)").arg(id));
            m_database->exec(QStringLiteral("INSERT INTO ROOM VALUES (%1, 1, 'room%1', x'', 1, 1)").arg(id));
        }
        // Comes after the users and rooms because the foreign keys are enforced by now. User 3
        // stays in no room and room 3 has no members.
        m_database->exec("INSERT INTO USER_TO_ROOM_RELATION VALUES (1, 1, x''), (1, 2, x''), (2, 1, x'')");
        m_textMessageDao = std::make_unique<storage_impl::TextMessageDaoImpl>(m_daoContext.get());
        m_attachmentDao = std::make_unique<storage_impl::AttachmentDaoImpl>(m_daoContext.get());
        m_uploadTaskDao = std::make_unique<storage_impl::AttachmentUploadTaskDaoImpl>(m_daoContext.get());
        m_downloadTaskDao = std::make_unique<storage_impl::AttachmentDownloadTaskDaoImpl>(m_daoContext.get());
    }

    void TearDown() override
    {
        // Exact reverse of SetUp: a SQLite connection has to outlive the statements prepared on
        // it, so the cache goes before the database. The folder is a plain member and lasts until
        // the fixture itself is destroyed, after the file is closed.
        m_downloadTaskDao.reset();
        m_uploadTaskDao.reset();
        m_attachmentDao.reset();
        m_textMessageDao.reset();
        m_daoContext.reset();
        m_idCounter.reset();
        m_statementCache.reset();
        m_database.reset();
    }

    // The parameters are ordered by how often a test sets them, room before user, while the
    // constructor takes the user first. Both are qint64, so a swapped pair would compile
    // unnoticed.
    static TextMessage message(qint64 id, qint64 roomId, qint64 parentId = 0, qint64 userId = 1,
        qint64 createdUtcMillis = 1000, qint64 lastModifiedUtcMillis = 1000, const QString &text = "text",
        const TextMessageProperties &properties = TextMessageProperties(),
        const TextMessageType &type = TextMessageType::Regular)
    {
        return TextMessage(id, userId, roomId, parentId, type, TextMarkupType::TextMarkdown, text, properties,
            createdUtcMillis, lastModifiedUtcMillis);
    }

    // The creation time of 1500 and the default modification time of 2000 both differ from the
    // 1000 that message() uses, so a timestamp taken from the wrong object shows up.
    static Attachment attachment(
        qint64 id, qint64 textMessageId, qint64 roomId, qint64 lastModifiedUtcMillis = 2000)
    {
        AttachmentProperties properties;
        properties.m_hasThumbnail = true;
        return Attachment(id, textMessageId, roomId, AttachmentState::ReadyForDownloadFromServerToClient,
            "file.bin", 1234, QByteArray(20, '\x5a'), properties, 1500, lastModifiedUtcMillis);
    }

    // Inserts messages of room 1 with the given ids, top-level unless a parent is given.
    void insertMessages(const QList<qint64> &ids, qint64 roomId = 1, qint64 parentId = 0)
    {
        for (const qint64 id : ids)
            m_textMessageDao->insertTextMessage(message(id, roomId, parentId));
    }

    // The first column of the first row of a statement, as text.
    QString scalar(const QString &sql)
    {
        // A result without rows gives a null QString. The statement must be stepped with nextRow()
        // before its column can be read.
        SQLiteStatementWrapper statement(sql, m_database.get());
        return statement.nextRow() ? statement.readString() : QString();
    }

    // The texts of the statements that the operation runs on the message and attachment tables.
    QStringList tracedStatements(const std::function<void()> &operation)
    {
        QStringList statements;
        // Captures nothing, so that it converts to the plain function pointer SQLite expects; the
        // list travels through the context pointer instead. sqlite3_sql returns the text as
        // prepared, with its placeholders unfilled.
        const auto collect = [](unsigned, void *context, void *statement, void *) {
            const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
            if (sql.contains("TEXT_MESSAGE") || sql.contains("ATTACHMENT"))
                static_cast<QStringList *>(context)->append(sql);
            return 0;
        };
        // A connection has one trace callback, so this replaces any earlier one.
        sqlite3_trace_v2(m_database->handle(), SQLITE_TRACE_STMT, collect, &statements);
        operation();
        // Takes the callback off before the local list it points to goes away.
        sqlite3_trace_v2(m_database->handle(), 0, nullptr, nullptr);
        return statements;
    }

    static FlatSet<qint64> ids(const TextMessageSet &textMessages) { return textMessages.textMessageIds(); }

    // Declared in the order of construction, so the implicit destruction would also run from the
    // DAOs down to the folder.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<SQLiteDatabase> m_database;
    std::unique_ptr<storage_impl::StatementCache> m_statementCache;
    std::unique_ptr<storage_impl::IdCounter> m_idCounter;
    std::unique_ptr<storage_impl::DaoContext> m_daoContext;
    std::unique_ptr<storage_impl::TextMessageDaoImpl> m_textMessageDao;
    std::unique_ptr<storage_impl::AttachmentDaoImpl> m_attachmentDao;
    std::unique_ptr<storage_impl::AttachmentUploadTaskDaoImpl> m_uploadTaskDao;
    std::unique_ptr<storage_impl::AttachmentDownloadTaskDaoImpl> m_downloadTaskDao;
};
