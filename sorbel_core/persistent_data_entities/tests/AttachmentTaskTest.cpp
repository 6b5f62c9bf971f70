/*
 * Checks how the upload and download task types turn integers into states, and how they print. The
 * two state types share the numbers 1 and 2 but part ways at 3, so each number goes through both
 * in turn. Default-made tasks are then set against tasks built from explicit fields, because being
 * null depends on how a task was made and not on the values it holds.
 */
#include <gtest/gtest.h>

#include "AttachmentDownloadTask.h"
#include "AttachmentUploadTask.h"

#include "test_support/LogCapture.h"

TEST(AttachmentTaskTest, StateFromInt)
{
    // One input and what both types make of it. For 3 the upload side falls back to 1 and logs,
    // while the download side keeps 3 and stays silent.
    struct Case
    {
        int number;
        int expectedUpload;
        int expectedDownload;
        bool uploadLogged;
        bool downloadLogged;
    };
    const Case cases[] = {
        {1, 1, 1, false, false},
        {2, 2, 2, false, false},
        {3, 1, 3, true, false},
        {0, 1, 1, true, true},
        {-1, 1, 1, true, true},
        {256, 1, 1, true, true},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        EXPECT_EQ(AttachmentUploadTaskState::fromInt(c.number).intValue(), c.expectedUpload) << c.number;
        EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("Unexpected value: %1").arg(c.number)),
            c.uploadLogged);
        // Both types log the same text for a number, so without this the upload message for 3
        // would be counted as a download message.
        log.clear();
        EXPECT_EQ(AttachmentDownloadTaskState::fromInt(c.number).intValue(), c.expectedDownload) << c.number;
        EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("Unexpected value: %1").arg(c.number)),
            c.downloadLogged);
    }
    EXPECT_EQ(AttachmentDownloadTaskState(AttachmentDownloadTaskState::Completed).name(),
        QStringLiteral("Completed"));
    EXPECT_EQ(AttachmentUploadTaskState(AttachmentUploadTaskState::Paused).name(), QStringLiteral("Paused"));
}

TEST(AttachmentTaskTest, NullAndPrintForms)
{
    const AttachmentDownloadTask nullDownload;
    EXPECT_TRUE(nullDownload.isNull());
    EXPECT_EQ(nullDownload.attachmentId(), 0);
    EXPECT_EQ(nullDownload.state(), AttachmentDownloadTaskState::Active);
    EXPECT_EQ(nullDownload.toString(), QStringLiteral("AttachmentDownloadTask[Null]"));

    const AttachmentUploadTask upload(
        17, QStringLiteral("C:/files/a.bin"), AttachmentUploadTaskState::Active);
    EXPECT_EQ(upload.toString(),
        QStringLiteral("AttachmentUploadTask[m_attachmentId=17, m_filePathName=C:/files/a.bin, "
                       "m_state.name()=Active]"));

    // The null task also reports id 0, yet a task built from fields is not null and prints them.
    const AttachmentDownloadTask zero(0, QString(), AttachmentDownloadTaskState::Completed);
    EXPECT_FALSE(zero.isNull());
    EXPECT_EQ(zero.toString(),
        QStringLiteral("AttachmentDownloadTask[m_attachmentId=0, m_filePathName=, "
                       "m_state.name()=Completed]"));
}
