/*
 * Builds a complete engine over an SQLite file in a temporary folder for each test, and offers
 * helpers to fill, commit, spoil and inspect that database. The engine is the root of ownership;
 * m_storage and m_storageImpl are plain pointers that may be used only while it lives. Rows are
 * added through m_storage, past the engine, and become visible to the queries on m_observer once
 * finishTurn() has seen the turn's transaction end with a COMMIT.
 */
#include "EngineTestFixture.h"

#include "AttachmentDao.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"

#include "test_support/EventLoopWaiter.h"

#include <sqlite3.h>

void EngineTestFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    m_databasePath = m_folder.filePath("storage/database.db");
    createEngine(EngineTimings());
    // Opened after the engine is built, because a read-only connection cannot create the file.
    ASSERT_EQ(
        sqlite3_open_v2(m_databasePath.toUtf8().constData(), &m_observer, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
}

void EngineTestFixture::TearDown()
{
    // Deleting the engine still writes to the database, so it happens while the folder exists.
    // After deleteEngine() there is nothing left to reset.
    m_engine.reset();
    // SQLite accepts a null handle here, as when SetUp() stopped before opening the observer.
    sqlite3_close(m_observer);
}

void EngineTestFixture::createEngine(const EngineTimings &timings)
{
    m_storageImpl = new StorageImpl(m_databasePath);
    m_storageImpl->database()->exec("PRAGMA synchronous = OFF"); // tests need no durability
    m_storage = StorageCache::create(m_storageImpl, nullptr);
    m_engine = std::make_unique<engine_impl::EngineImpl>(m_storage, timings, nullptr);
    m_events.attach(m_engine.get());
}

void EngineTestFixture::deleteEngine()
{
    m_engine.reset();
    m_storage = nullptr;
    m_storageImpl = nullptr;
}

void EngineTestFixture::recreateEngine(const EngineTimings &timings)
{
    // The explicit reset closes the old storage before the new one opens the same file. The
    // assignment in createEngine() alone would delete the old engine only after the new one was
    // built.
    m_engine.reset();
    createEngine(timings);
}

void EngineTestFixture::finishTurn()
{
    // A rollback ends the wait just as a COMMIT does, so this also serves after spoilTurn(). A
    // failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return !m_storageImpl->database()->isInTransaction(); }, 30000));
}

void EngineTestFixture::spoilTurn()
{
    ASSERT_TRUE(m_storageImpl->database()->isInTransaction()) << "no turn to spoil";
    // Created inside the turn, so the rollback takes the tables away again.
    m_storageImpl->database()->exec("CREATE TABLE SPOIL_P (ID INTEGER PRIMARY KEY)");
    m_storageImpl->database()->exec("CREATE TABLE SPOIL_C (ID INTEGER PRIMARY KEY, "
                                    "P INTEGER REFERENCES SPOIL_P(ID) DEFERRABLE INITIALLY DEFERRED)");
    // Row 1 refers to parent 99, which the empty SPOIL_P lacks. The deferred key lets the insert
    // pass and is checked at COMMIT, which then fails; an immediate key would be refused here and
    // leave the turn intact. This needs foreign key enforcement on the storage's connection.
    m_storageImpl->database()->exec("INSERT INTO SPOIL_C VALUES (1, 99)");
}

qint64 EngineTestFixture::committedValue(const QString &sql)
{
    const QStringList rows = committedRows(sql);
    return rows.isEmpty() ? -1 : rows.first().toLongLong();
}

QStringList EngineTestFixture::committedRows(const QString &sql)
{
    QStringList rows;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_observer, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot prepare " << sql.toStdString() << ": " << sqlite3_errmsg(m_observer);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList columns;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            columns.append(
                QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column))));
        rows.append(columns.join('|'));
    }
    // Ends the statement's read as well, so that the next query sees later commits and the
    // observer can be closed.
    sqlite3_finalize(statement);
    return rows;
}

QStringList EngineTestFixture::logLines(QtMsgType type) const
{
    QStringList texts;
    for (const test_support::CapturedLogLine &line : m_log.lines()) {
        if (line.type == type)
            texts.append(line.text);
    }
    return texts;
}

void EngineTestFixture::addUser(qint64 userId, bool isAdmin)
{
    m_storage->userDao()->insertOrReplaceUser(User(userId, QStringLiteral("user%1").arg(userId),
        QStringLiteral("hash"), UserStatus::Active, isAdmin, UserProperties(), 1000, 1000));
}

void EngineTestFixture::addRoom(qint64 roomId, RoomType roomType)
{
    m_storage->roomDao()->insertOrReplaceRoom(
        Room(roomId, roomType, QStringLiteral("room%1").arg(roomId), RoomProperties(), 1000, 1000));
}

void EngineTestFixture::addMember(qint64 userId, qint64 roomId, bool isModerator)
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = isModerator;
    m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
        UserToRoomRelation(userId, roomId, properties));
}

void EngineTestFixture::addTextMessage(
    qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId)
{
    // Times grow with the id: message 5 gets 1005, so a higher id is also newer.
    m_storage->textMessageDao()->insertTextMessage(
        TextMessage(textMessageId, userId, roomId, parentTextMessageId, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("message %1").arg(textMessageId),
            TextMessageProperties(), 1000 + textMessageId, 1000 + textMessageId));
}

Attachment EngineTestFixture::makeAttachment(
    qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize)
{
    return Attachment(attachmentId, textMessageId, roomId,
        AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("file%1.bin").arg(attachmentId),
        fileSize, QByteArray(20, '\x5a'), AttachmentProperties(), 2000, 2000);
}

Attachment EngineTestFixture::addAttachment(
    qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize)
{
    const Attachment attachment = makeAttachment(attachmentId, textMessageId, roomId, fileSize);
    m_storage->attachmentDao()->insertAttachment(attachment);
    return attachment;
}
