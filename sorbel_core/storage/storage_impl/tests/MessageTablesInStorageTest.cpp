/*
 * Writes a message, an attachment and both kinds of transfer task through the storage, ends the
 * turn, reopens the file and reads them all back. A second view of the database shows when the
 * rows become visible.
 */
#include "StorageTestFixture.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "TextMessageDao.h"

namespace {

class MessageTablesInStorageTest : public StorageTestFixture
{
};

// The storage hands out the message, attachment and task tables; their writes join the turn's
// transaction and survive a reopening of the file.
TEST_F(MessageTablesInStorageTest, WritesCommitWithTheTurnAndSurviveReopening)
{
    // The message below is written by user 2 in room 1, so both must exist first. The attachment
    // then refers to the message, and the tasks to the attachment, which sets the order of the
    // inserts.
    addUsersAndRooms(2, 1);
    const qint64 textMessageId = m_storage->textMessageDao()->nextTextMessageId();
    const TextMessage textMessage(textMessageId, 2, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QString::fromUtf8("Hallo, Welt – ünïcödé"), TextMessageProperties(), 10, 20);
    m_storage->textMessageDao()->insertTextMessage(textMessage);
    const qint64 attachmentId = m_storage->attachmentDao()->nextAttachmentId();
    const Attachment attachment(attachmentId, textMessageId, 1, AttachmentState::Initial, "a.txt", 3,
        QByteArray(20, 'c'), AttachmentProperties(), 11, 21);
    m_storage->attachmentDao()->insertAttachment(attachment);
    const AttachmentUploadTask uploadTask(attachmentId, "/up", AttachmentUploadTaskState::Paused);
    const AttachmentDownloadTask downloadTask(attachmentId, "/down", AttachmentDownloadTaskState::Completed);
    m_storage->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(uploadTask);
    m_storage->attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(downloadTask);
    // Reads 0 although the insert has already run: the row stays inside the open transaction until
    // finishTurn() and counts as 1 only afterwards.
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM TEXT_MESSAGE"), 0);
    finishTurn();
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM TEXT_MESSAGE"), 1);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM ATTACHMENT_DOWNLOAD_TASK"), 1);

    reopenStorage();
    EXPECT_EQ(m_storage->textMessageDao()->selectTextMessageByTextMessageId(textMessageId), textMessage);
    EXPECT_EQ(m_storage->attachmentDao()->selectAttachmentByAttachmentId(attachmentId), attachment);
    EXPECT_EQ(m_storage->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks(), QList {uploadTask});
    EXPECT_EQ(
        m_storage->attachmentDownloadTaskDao()->selectAllAttachmentDownloadTasks(), QList {downloadTask});
    // The next id follows on from the stored rows after reopening: had the message been given id
    // 1, this would yield 2, so an id in use is not handed out again.
    EXPECT_EQ(m_storage->textMessageDao()->nextTextMessageId(), textMessageId + 1);
    EXPECT_EQ(m_storage->attachmentDao()->nextAttachmentId(), attachmentId + 1);
}

} // namespace
