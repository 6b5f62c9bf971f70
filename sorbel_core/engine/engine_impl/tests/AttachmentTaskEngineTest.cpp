/*
 * Tests the upload and download tasks of attachments: creation, update, bulk deletion, and the
 * clean-up of completed downloads that lost their file or attachment. A task is identified by its
 * attachment id, so an attachment has at most one task of each kind. The two kinds go through
 * separate engines but end up in the same event recorder and log, so the expected lists mix both
 * in call order. The clean-up is called directly in one test and left to the engine's timer in
 * another.
 */
#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "EngineTestFixture.h"
#include "StorageImpl.h"

#include "test_support/EventLoopWaiter.h"

#include <sqlite3.h>

namespace {

// Users 1, room 10, messages 100 and 101; attachments 901 to 904 on message 100, of 10 bytes.
class AttachmentTaskEngineTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        addUser(1);
        addRoom(10);
        addTextMessage(100, 1, 10);
        for (qint64 attachmentId = 901; attachmentId <= 904; ++attachmentId)
            addAttachment(attachmentId, 100, 10);
    }

    AttachmentUploadTaskEngine *uploads() const { return engine()->attachmentUploadTaskEngine(); }
    AttachmentDownloadTaskEngine *downloads() const { return engine()->attachmentDownloadTaskEngine(); }

    // Removes the attachment's row behind the engine's back (foreign keys off), as a damaged
    // database would hold it, and makes the cache forget it.
    void removeAttachmentRowKeepingItsTasks(qint64 attachmentId)
    {
        // The deletion below uses a second connection, so the rows written so far must be
        // committed before it opens the file.
        finishTurn();
        sqlite3 *connection = nullptr;
        // A failed ASSERT returns from this helper only, not from the test that called it; it
        // keeps the lines below from using a connection that did not open.
        ASSERT_EQ(
            sqlite3_open(engine()->databaseFilePathName().toUtf8().constData(), &connection), SQLITE_OK);
        // SQLite keeps this setting per connection, so the engine's own connection is not
        // affected. It must come before the DELETE, or the foreign key could block the deletion or
        // take the task rows along.
        const QByteArray sql = "PRAGMA foreign_keys = OFF; DELETE FROM ATTACHMENT WHERE ATTACHMENT_ID = "
            + QByteArray::number(attachmentId);
        EXPECT_EQ(sqlite3_exec(connection, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(connection);
        // Without this the engine could still answer with the attachment just removed from the
        // file.
        engine()->clearStorageCache();
    }
};

TEST_F(AttachmentTaskEngineTest, ASecondTaskForTheAttachmentIsRefused)
{
    const AttachmentUploadTask first(901, "/up/first", AttachmentUploadTaskState::Active);
    uploads()->createAttachmentUploadTask(first);
    // Path and state differ from the first task, but the attachment id alone decides. The
    // committed row at the end still holds /up/first.
    uploads()->createAttachmentUploadTask(
        AttachmentUploadTask(901, "/up/second", AttachmentUploadTaskState::Paused));
    uploads()->createAttachmentUploadTask(
        AttachmentUploadTask(999, "/up/none", AttachmentUploadTaskState::Active));
    const AttachmentDownloadTask download(901, "/down/first", AttachmentDownloadTaskState::Active);
    downloads()->createAttachmentDownloadTask(download);
    downloads()->createAttachmentDownloadTask(download);

    // The refusal lines end with the attachment's full text, so the expected lines are built from
    // the stored record.
    const QString attachmentText = engine()->attachmentEngine()->attachmentByAttachmentId(901).toString();
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"AttachmentUploadTask is already created for this attachment: " + attachmentText,
            "Attachment not found by attachmentId= 999",
            "AttachmentDownloadTask is already created for this attachment: " + attachmentText}));
    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "AttachmentUploadTaskCreatedEngineEvent(901)", "AttachmentDownloadTaskCreatedEngineEvent(901)"}));
    EXPECT_EQ(uploads()->attachmentUploadTaskByAttachmentId(901), first);
    finishTurn();
    // The 1 is the stored number of Active, the state of the first task.
    EXPECT_EQ(committedRows("SELECT ATTACHMENT_ID, FILE_PATH_NAME, STATE FROM ATTACHMENT_UPLOAD_TASK"),
        QStringList {"901|/up/first|1"});
}

TEST_F(AttachmentTaskEngineTest, UpdateReplacesAnExistingTaskOnly)
{
    uploads()->createAttachmentUploadTask(
        AttachmentUploadTask(901, "/up/a", AttachmentUploadTaskState::Active));
    uploads()->updateAttachmentUploadTask(
        AttachmentUploadTask(901, "/up/b", AttachmentUploadTaskState::Paused));
    // 902 is an attachment without a task, so the update is refused and does not create one.
    uploads()->updateAttachmentUploadTask(
        AttachmentUploadTask(902, "/up/c", AttachmentUploadTaskState::Paused));
    downloads()->updateAttachmentDownloadTask(
        AttachmentDownloadTask(902, "/down/c", AttachmentDownloadTaskState::Completed));
    downloads()->deleteAttachmentDownloadTaskByAttachmentId(903);

    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"AttachmentUploadTask not found by attachmentId= 902",
            "AttachmentDownloadTask not found by attachmentId= 902",
            "AttachmentDownloadTask not found by attachmentId= 903"}));
    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "AttachmentUploadTaskCreatedEngineEvent(901)", "AttachmentUploadTaskUpdatedEngineEvent(901)"}));
    // The summary names only the id. The full text shows that the event carries the new task and
    // the one it replaced, with both path and state changed.
    EXPECT_EQ(m_events.records().last().text,
        "AttachmentUploadTaskUpdatedEngineEvent[m_attachmentUploadTask="
            + AttachmentUploadTask(901, "/up/b", AttachmentUploadTaskState::Paused).toString()
            + ", m_oldAttachmentUploadTask="
            + AttachmentUploadTask(901, "/up/a", AttachmentUploadTaskState::Active).toString() + "]");
    EXPECT_EQ(uploads()->allAttachmentUploadTasks().size(), 1);
    EXPECT_TRUE(downloads()->allAttachmentDownloadTasks().isEmpty());
}

TEST_F(AttachmentTaskEngineTest, BulkDeletionSkipsAttachmentsWithoutATask)
{
    // 902 is left out on purpose, to have an attachment without tasks in the lists below.
    for (const qint64 attachmentId : {901, 903}) {
        uploads()->createAttachmentUploadTask(
            AttachmentUploadTask(attachmentId, "/up", AttachmentUploadTaskState::Active));
        downloads()->createAttachmentDownloadTask(
            AttachmentDownloadTask(attachmentId, "/down", AttachmentDownloadTaskState::Active));
    }
    // Drops the four creation events so that only the deletions are compared.
    m_events.clear();
    // 902 has no task and 999 is not even an attachment; both are passed over without a Critical
    // line, unlike the single deletion in the test before, which logs one. The upload task of 901
    // is not listed and so survives.
    uploads()->deleteAttachmentUploadTasksByAttachmentIds({902, 903, 999});
    downloads()->deleteAttachmentDownloadTasksByAttachmentIds({901, 902, 903});

    EXPECT_EQ(m_events.summaries(),
        (QStringList {"AttachmentUploadTaskDeletedEngineEvent(903)",
            "AttachmentDownloadTaskDeletedEngineEvent(901)",
            "AttachmentDownloadTaskDeletedEngineEvent(903)"}));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    finishTurn();
    EXPECT_EQ(committedRows("SELECT ATTACHMENT_ID FROM ATTACHMENT_UPLOAD_TASK"), QStringList {"901"});
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ATTACHMENT_DOWNLOAD_TASK"), 0);
}

// Which download tasks the clean-up removes: only completed ones whose file is missing or
// differs in size from its attachment, or whose attachment is gone.
TEST_F(AttachmentTaskEngineTest, DanglingDownloadTasks)
{
    struct Case
    {
        qint64 attachmentId;
        AttachmentDownloadTaskState state;
        int fileSize; // -1: no file
        bool attachmentGone;
        // The expected outcome; the last loop compares it with whether the task can still be
        // found.
        bool dangling;
    };
    // Attachments 901..904 announce 10 bytes; 905..908 are added for the remaining cases.
    const QList<Case> cases {
        {901, AttachmentDownloadTaskState::Active, -1, false, false},
        {902, AttachmentDownloadTaskState::Active, 7, false, false},
        {903, AttachmentDownloadTaskState::Active, 10, false, false},
        {904, AttachmentDownloadTaskState::Active, 10, true, false},
        {905, AttachmentDownloadTaskState::Completed, -1, false, true},
        {906, AttachmentDownloadTaskState::Completed, 7, false, true},
        {907, AttachmentDownloadTaskState::Completed, 10, false, false},
        {908, AttachmentDownloadTaskState::Completed, 10, true, true},
    };
    for (const Case &testCase : cases) {
        // SetUp() adds only 901 to 904, and a task is refused without its attachment.
        if (testCase.attachmentId > 904)
            addAttachment(testCase.attachmentId, 100, 10);
        // The path is set even when no file is written, so a case with size -1 gets a task that
        // points to a missing file.
        QString path = m_folder.filePath(QStringLiteral("downloads/%1.bin").arg(testCase.attachmentId));
        if (testCase.fileSize >= 0)
            path = m_folder.writeFile(QStringLiteral("downloads/%1.bin").arg(testCase.attachmentId),
                QByteArray(testCase.fileSize, 'x'));
        downloads()->createAttachmentDownloadTask(
            AttachmentDownloadTask(testCase.attachmentId, path, testCase.state));
    }
    // The attachments are removed in a loop of their own, after every task is stored, since a task
    // cannot be created once its attachment is gone.
    for (const Case &testCase : cases) {
        if (testCase.attachmentGone)
            removeAttachmentRowKeepingItsTasks(testCase.attachmentId);
    }
    // Creating the tasks left events behind; both recorders are emptied so that only the clean-up
    // is compared.
    m_events.clear();
    m_log.clear();

    downloads()->deleteDanglingAttachmentDownloadTasks();

    // 905 has no file, 906 has 7 bytes where 10 are announced, and 908 has lost its attachment.
    // 907 matches with 10 bytes and stays.
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"AttachmentDownloadTaskDeletedEngineEvent(905)",
            "AttachmentDownloadTaskDeletedEngineEvent(906)",
            "AttachmentDownloadTaskDeletedEngineEvent(908)"}));
    // 904 has lost its attachment too, but its task is Active, so no line is expected for it.
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"\"Attachment not found by attachmentId=908.\""});
    for (const Case &testCase : cases) {
        EXPECT_EQ(downloads()->attachmentDownloadTaskByAttachmentId(testCase.attachmentId).isNull(),
            testCase.dangling)
            << testCase.attachmentId;
    }
    // The downloaded files stay.
    EXPECT_TRUE(QFile::exists(m_folder.filePath("downloads/906.bin")));
}

TEST_F(AttachmentTaskEngineTest, TheTimerRunsTheCleanUp)
{
    EngineTimings timings;
    // A short interval lets the clean-up come round quickly. The engine is recreated to take it
    // over, and downloads() asks engine() on each call, so the lines below reach the new engine.
    timings.danglingTaskCleanUpInterval = std::chrono::milliseconds(50);
    recreateEngine(timings);
    // Completed with no file at its path, which is enough to make the task removable.
    downloads()->createAttachmentDownloadTask(AttachmentDownloadTask(
        901, m_folder.filePath("missing.bin"), AttachmentDownloadTaskState::Completed));
    // Qt timers fire only while an event loop runs, so the test runs one until the task is gone.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this] { return downloads()->attachmentDownloadTaskByAttachmentId(901).isNull(); }, 30000));
    EXPECT_EQ(m_events.summaries().last(), "AttachmentDownloadTaskDeletedEngineEvent(901)");
}

} // namespace
