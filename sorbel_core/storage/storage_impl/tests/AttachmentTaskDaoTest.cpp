/*
 * Tests the tables of upload and download tasks, which hold at most one task per attachment id.
 * The tests write, overwrite, list and delete tasks through the two DAOs, and check that the
 * tables do not affect each other. They also cover the foreign key in both directions: a task
 * needs its attachment, and an attachment cannot be deleted while a task refers to it. SetUp
 * therefore stores one message and three attachments before any task is written.
 */
#include "MessageTablesFixture.h"

#include "exceptions/DataLayerException.h"
#include "test_support/LogCapture.h"

namespace {

class AttachmentTaskDaoTest : public MessageTablesFixture
{
protected:
    void SetUp() override
    {
        MessageTablesFixture::SetUp();
        m_textMessageDao->insertTextMessage(message(1, 1));
        // Tasks may be written for 3, 7 and 9 only. The message above comes first because these
        // attachments refer to it.
        for (const qint64 id : {3, 7, 9})
            m_attachmentDao->insertAttachment(attachment(id, 1, 1));
    }
};

TEST_F(AttachmentTaskDaoTest, UploadTasksAreWrittenOverAndDeleted)
{
    EXPECT_TRUE(m_uploadTaskDao->selectAllAttachmentUploadTasks().isEmpty());
    // The path and state written here are both replaced by the next call for id 7, which must
    // leave one row and not two.
    m_uploadTaskDao->insertOrReplaceAttachmentUploadTask(
        {7, "/tmp/first", AttachmentUploadTaskState::Active});
    m_uploadTaskDao->insertOrReplaceAttachmentUploadTask(
        {7, QString::fromUtf8("/srv/Übertragung/写真.jpg"), AttachmentUploadTaskState::Paused});
    // An empty path is a valid value. Id 3 is also written after 7, which the order of the full
    // list further down relies on.
    m_uploadTaskDao->insertOrReplaceAttachmentUploadTask({3, QString(), AttachmentUploadTaskState::Active});

    const AttachmentUploadTask task = m_uploadTaskDao->selectAttachmentUploadTaskByAttachmentId(7);
    EXPECT_FALSE(task.isNull());
    EXPECT_EQ(task,
        AttachmentUploadTask(
            7, QString::fromUtf8("/srv/Übertragung/写真.jpg"), AttachmentUploadTaskState::Paused));
    // Fixes the number stored for Paused. Changing it would make existing files read back with
    // another state.
    EXPECT_EQ(scalar("SELECT STATE FROM ATTACHMENT_UPLOAD_TASK WHERE ATTACHMENT_ID = 7"), "2");
    // The list comes in order of attachment id: 3 stands before 7 although it was written later.
    EXPECT_EQ(m_uploadTaskDao->selectAllAttachmentUploadTasks(),
        (QList<AttachmentUploadTask> {{3, QString(), AttachmentUploadTaskState::Active}, task}));
    // Attachment 9 exists but has no task, which reads as a null task.
    EXPECT_TRUE(m_uploadTaskDao->selectAttachmentUploadTaskByAttachmentId(9).isNull());

    m_uploadTaskDao->deleteAttachmentUploadTaskByAttachmentId(7);
    // A second delete of the same task is accepted without an exception.
    m_uploadTaskDao->deleteAttachmentUploadTaskByAttachmentId(7);
    EXPECT_TRUE(m_uploadTaskDao->selectAttachmentUploadTaskByAttachmentId(7).isNull());
    EXPECT_EQ(m_uploadTaskDao->selectAllAttachmentUploadTasks().size(), 1);
}

TEST_F(AttachmentTaskDaoTest, DownloadTasksAreWrittenOverAndDeleted)
{
    EXPECT_TRUE(m_downloadTaskDao->selectAllAttachmentDownloadTasks().isEmpty());
    m_downloadTaskDao->insertOrReplaceAttachmentDownloadTask({9, "/a", AttachmentDownloadTaskState::Active});
    m_downloadTaskDao->insertOrReplaceAttachmentDownloadTask({3, "/b", AttachmentDownloadTaskState::Paused});
    // Overwrites the path and the state of task 9, so that two rows remain from three writes.
    m_downloadTaskDao->insertOrReplaceAttachmentDownloadTask(
        {9, "/c", AttachmentDownloadTaskState::Completed});

    EXPECT_EQ(m_downloadTaskDao->selectAttachmentDownloadTaskByAttachmentId(9),
        AttachmentDownloadTask(9, "/c", AttachmentDownloadTaskState::Completed));
    // Ordered by attachment id again, though task 9 was the first one written.
    EXPECT_EQ(m_downloadTaskDao->selectAllAttachmentDownloadTasks(),
        (QList<AttachmentDownloadTask> {{3, "/b", AttachmentDownloadTaskState::Paused},
            {9, "/c", AttachmentDownloadTaskState::Completed}}));
    EXPECT_TRUE(m_downloadTaskDao->selectAttachmentDownloadTaskByAttachmentId(7).isNull());
    m_downloadTaskDao->deleteAttachmentDownloadTaskByAttachmentId(3);
    EXPECT_EQ(m_downloadTaskDao->selectAllAttachmentDownloadTasks().size(), 1);
}

TEST_F(AttachmentTaskDaoTest, UploadAndDownloadTasksAreIndependentAndHoldTheirAttachment)
{
    m_uploadTaskDao->insertOrReplaceAttachmentUploadTask({7, "/up", AttachmentUploadTaskState::Active});
    m_downloadTaskDao->insertOrReplaceAttachmentDownloadTask(
        {7, "/down", AttachmentDownloadTaskState::Active});

    // Both tasks share attachment id 7, so this would show a delete that reaches into the other
    // table.
    m_uploadTaskDao->deleteAttachmentUploadTaskByAttachmentId(7);
    EXPECT_FALSE(m_downloadTaskDao->selectAttachmentDownloadTaskByAttachmentId(7).isNull());

    // The upload task is already gone, so the download task alone is what blocks the delete. The
    // failed delete leaves the attachment in place.
    EXPECT_THROW(m_attachmentDao->deleteAttachmentByAttachmentId(7), DataLayerException);
    EXPECT_FALSE(m_attachmentDao->selectAttachmentByAttachmentId(7).isNull());
    // The order matters: once the last task is removed, the same delete of the attachment
    // succeeds.
    m_downloadTaskDao->deleteAttachmentDownloadTaskByAttachmentId(7);
    m_attachmentDao->deleteAttachmentByAttachmentId(7);
    EXPECT_TRUE(m_attachmentDao->selectAttachmentByAttachmentId(7).isNull());
}

TEST_F(AttachmentTaskDaoTest, TasksNeedAnExistingAttachment)
{
    try {
        // SetUp stores no attachment 42, so the foreign key rejects the task.
        m_uploadTaskDao->insertOrReplaceAttachmentUploadTask({42, "/x", AttachmentUploadTaskState::Active});
        ADD_FAILURE() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_STREQ(exception.what(), "constraint failed");
    }
    EXPECT_THROW(m_downloadTaskDao->insertOrReplaceAttachmentDownloadTask(
                     {42, "/x", AttachmentDownloadTaskState::Active}),
        DataLayerException);
    // The failed writes must leave no row behind in either table.
    EXPECT_TRUE(m_uploadTaskDao->selectAllAttachmentUploadTasks().isEmpty());
    EXPECT_TRUE(m_downloadTaskDao->selectAllAttachmentDownloadTasks().isEmpty());
}

TEST_F(AttachmentTaskDaoTest, AnUnknownStoredStateReadsBackAsActive)
{
    m_uploadTaskDao->insertOrReplaceAttachmentUploadTask({3, "/up", AttachmentUploadTaskState::Paused});
    m_downloadTaskDao->insertOrReplaceAttachmentDownloadTask(
        {3, "/down", AttachmentDownloadTaskState::Paused});
    // One call runs both updates. Tasks start as Paused, so reading Active afterwards can only
    // come from the fallback and not from the value stored before.
    m_database->exec(
        "UPDATE ATTACHMENT_UPLOAD_TASK SET STATE = 0; UPDATE ATTACHMENT_DOWNLOAD_TASK SET STATE = 0");
    test_support::LogCapture log;
    EXPECT_EQ(m_uploadTaskDao->selectAttachmentUploadTaskByAttachmentId(3).state(),
        AttachmentUploadTaskState::Active);
    EXPECT_EQ(m_downloadTaskDao->selectAttachmentDownloadTaskByAttachmentId(3).state(),
        AttachmentDownloadTaskState::Active);
    // One line for each of the two reads, so neither DAO falls back silently.
    EXPECT_EQ(log.linesContaining("Unexpected value:").size(), 2);
}

} // namespace
