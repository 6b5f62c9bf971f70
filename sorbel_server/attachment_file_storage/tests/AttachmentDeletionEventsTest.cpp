/*
 * Runs deletions through the engine on a temporary database and checks which files, thumbnails and
 * folders are left on disk. The parameterised test stores five attachments, runs one deletion from
 * the case table, lets the event loop run until no transaction is open, and compares every
 * attachment with the case's list. The wait matters because files are removed at the commit, not
 * at the call. The last test makes a COMMIT fail through a deferred foreign key, to show that a
 * rollback drops the queued file removals.
 */
#include "AttachmentFileStorageFixture.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "TextMessageEngine.h"
#include "TimeRange.h"
#include "UserEngine.h"

#include "test_support/EventLoopWaiter.h"

#include <QFileInfo>

#include <functional>

// The deletions that the engine announces, each on the same stored content: user 1 wrote
// message 1 (room 1, attachments 11 and 12) and message 3 (room 2, attachment 31); user 2
// wrote message 2 (room 1, later, attachments 21 and 22). Every attachment has a thumbnail,
// and all but attachment 22 a file.
struct AttachmentDeletionCase
{
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits or underscores.
    const char *name;
    std::function<void(Engine *)> deletion;
    // Attachments listed here must lose file, thumbnail and folder; the rest of allAttachmentIds
    // must keep what they had.
    QList<qint64> removedAttachmentIds;
    // Only the user deletion is logged, one line per attachment: 2 for attachments 21 and 22, and
    // 0 in the other cases.
    int deletedFileLines;
};

class AttachmentDeletionEventTest : public AttachmentFileStorageFixture,
                                    public ::testing::WithParamInterface<AttachmentDeletionCase>
{
protected:
    static constexpr qint64 allAttachmentIds[] = {11, 12, 21, 22, 31};

    void SetUp() override
    {
        // The base call already stores user 1, room 1 and message 1, so only the second user, the
        // second room and messages 2 and 3 are added below.
        AttachmentFileStorageFixture::SetUp();
        addUser(2);
        addRoom(2);
        // Created at 5000, outside the range 0 to 2000 that the ChatHistoryCleared case clears;
        // message 1, created at 1000, lies inside it.
        addTextMessage(2, 2, 1, 5000);
        addTextMessage(3, 1, 2, 1000);
        for (const qint64 attachmentId : allAttachmentIds) {
            // The tens digit of an id names its message: 22 / 10 = 2, 31 / 10 = 3.
            const qint64 textMessageId = attachmentId / 10;
            addAttachmentToMessage(attachmentId, textMessageId, textMessageId == 3 ? 2 : 1, 100);
            // With a thumbnail but no file, attachment 22 covers the path where the event handler
            // itself must remove the emptied folders.
            if (attachmentId != 22) {
                ASSERT_TRUE(store()->writeAttachmentFile(attachmentId, "file"));
            }
            ASSERT_TRUE(store()->writeThumbnailFile(attachmentId, "png"));
        }
    }
};

TEST_P(AttachmentDeletionEventTest, RemovesTheFilesThumbnailsAndFoldersOfTheDeletedAttachmentsOnly)
{
    const AttachmentDeletionCase &c = GetParam();
    c.deletion(m_engine.get());
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !m_engine->hasOpenTransaction(); }, 60000));
    for (const qint64 attachmentId : allAttachmentIds) {
        SCOPED_TRACE(attachmentId);
        const QString path = store()->attachmentFilePath(attachmentId);
        if (c.removedAttachmentIds.contains(attachmentId)) {
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(QFileInfo::exists(thumbnailPath(attachmentId)));
            // No two of these attachments share a folder.
            EXPECT_FALSE(QFileInfo::exists(path.left(path.lastIndexOf('/'))));
        } else {
            // fileBytes() gives empty bytes for a missing file, so attachment 22 is compared with
            // "" although it never had one.
            EXPECT_EQ(fileBytes(attachmentId), attachmentId == 22 ? "" : "file");
            EXPECT_TRUE(QFileInfo::exists(thumbnailPath(attachmentId)));
        }
    }
    EXPECT_EQ(m_log.linesContaining("Attachment file deleted for attachmentId:").size(), c.deletedFileLines);
    // Removing emptied folders must stop below the attachments folder, which stays.
    EXPECT_TRUE(QFileInfo(m_owner->m_folder).isDir());
}

INSTANTIATE_TEST_SUITE_P(EngineEvents, AttachmentDeletionEventTest,
    ::testing::Values(AttachmentDeletionCase {"UserDeleted",
                          [](Engine *engine) { engine->userEngine()->deleteUserByUserId(2); }, {21, 22}, 2},
        AttachmentDeletionCase {
            "RoomDeleted", [](Engine *engine) { engine->roomEngine()->deleteRoomByRoomId(2); }, {31}, 0},
        AttachmentDeletionCase {"ChatHistoryCleared",
            [](Engine *engine) { engine->roomEngine()->clearChatHistory(1, TimeRange(0, 2000)); }, {11, 12},
            0},
        AttachmentDeletionCase {"AttachmentDeleted",
            [](Engine *engine) { engine->attachmentEngine()->deleteAttachmentByAttachmentId(12); }, {12}, 0},
        AttachmentDeletionCase {"TextMessageDeleted",
            [](Engine *engine) { engine->textMessageEngine()->deleteTextMessageByTextMessageId(2); },
            {21, 22}, 0},
        AttachmentDeletionCase {"OtherEvents",
            [](Engine *engine) {
                // Updates to an attachment, a message and a room delete no rows, so all five
                // attachments must keep their files.
                engine->attachmentEngine()->updateAttachmentState(
                    11, AttachmentState::UploadFromClientToServerFailed);
                TextMessage message = engine->textMessageEngine()->textMessageByTextMessageId(1);
                message.setText(QStringLiteral("changed"));
                engine->textMessageEngine()->updateTextMessage(message);
                Room room = engine->roomEngine()->roomByRoomId(2);
                room.setRoomName(QStringLiteral("renamed"));
                engine->roomEngine()->updateRoom(room);
            },
            {}, 0}),
    [](const ::testing::TestParamInfo<AttachmentDeletionCase> &info) {
        return std::string(info.param.name);
    });

// Files go only with the COMMIT of the turn that deleted their rows: a rolled-back turn brings
// the rows back, and they must still be downloadable.
TEST_F(AttachmentFileStorageFixture, DeletedAttachmentKeepsItsFilesUntilTheTurnCommits)
{
    addAttachmentToMessage(11, 1, 1, 100);
    addAttachmentToMessage(12, 1, 1, 100);
    for (const qint64 attachmentId : {11, 12}) {
        ASSERT_TRUE(store()->writeAttachmentFile(attachmentId, "file"));
        ASSERT_TRUE(store()->writeThumbnailFile(attachmentId, "png"));
    }
    // The rows added above must be committed first, or the rollback provoked below would take them
    // too.
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !m_engine->hasOpenTransaction(); }, 60000));
    SQLiteDatabase *database = m_storageImpl->database();
    // P stays empty, so a row of C that refers to P 99 breaks the foreign key. As the key is
    // deferred, SQLite accepts the INSERT and reports the violation at COMMIT.
    database->exec("CREATE TABLE P (ID INTEGER PRIMARY KEY)");
    database->exec(
        "CREATE TABLE C (ID INTEGER PRIMARY KEY, P INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED)");
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !m_engine->hasOpenTransaction(); }, 60000));

    m_engine->attachmentEngine()->deleteAttachmentByAttachmentId(11);
    database->exec("INSERT INTO C VALUES (1, 99)"); // only the COMMIT refuses it
    // The event loop has not run since the deletion, so its turn is still open and the file is
    // only queued for removal.
    EXPECT_EQ(fileBytes(11), "file");
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !m_engine->hasOpenTransaction(); }, 60000));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "COMMIT failed"));
    // The rollback has restored the row, which therefore still needs its file and thumbnail.
    EXPECT_FALSE(m_engine->attachmentEngine()->attachmentByAttachmentId(11).isNull());
    EXPECT_EQ(fileBytes(11), "file");
    EXPECT_TRUE(QFileInfo::exists(thumbnailPath(11)));

    // The queue of the lost turn is gone: the next committed deletion removes its own files only.
    m_engine->attachmentEngine()->deleteAttachmentByAttachmentId(12);
    EXPECT_EQ(fileBytes(12), "file");
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !m_engine->hasOpenTransaction(); }, 60000));
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(12)));
    EXPECT_FALSE(QFileInfo::exists(thumbnailPath(12)));
    // Had 11 stayed in the queue after the failed COMMIT, the commit that removed 12 would have
    // removed this file as well.
    EXPECT_EQ(fileBytes(11), "file");
}
