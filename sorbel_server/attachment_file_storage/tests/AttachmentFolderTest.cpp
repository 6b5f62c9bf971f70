/*
 * Checks what the attachment store does with the two-level folders that hold its files. One test
 * deletes an attachment beside different neighbours and looks at which folders remain; the other
 * gives the owner a relative folder and expects reads to work while the writes fail. Both look at
 * the disk as well as at the returned values, since a call could report success and still leave a
 * wrong folder behind.
 */
#include "AttachmentFileStorageFixture.h"

#include "attachment/download/AttachmentChunkRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST_F(AttachmentFileStorageFixture, DeletionRemovesOnlyTheFoldersItEmptied)
{
    const QString root = m_owner->m_folder;
    // Id 1 lies in 3d/a8; the digest of 24685 starts with 3da8 too, that of 391 with 3d only.
    ASSERT_TRUE(store()->attachmentFilePath(24685).startsWith(root + "/3d/a8/"));
    ASSERT_TRUE(store()->attachmentFilePath(391).startsWith(root + "/3d/"));
    ASSERT_FALSE(store()->attachmentFilePath(391).startsWith(root + "/3d/a8/"));
    const QString leaf = root + "/3d/a8";
    const QString upper = root + "/3d";

    // The last three flags tell whether 3d/a8, 3d and the root must survive the deletion of
    // attachment 1; an otherAttachmentId of 0 means no second attachment. With 391 present, a8
    // becomes empty and goes, while 3d still holds the folder of 391 and stays.
    struct Case
    {
        const char *name;
        bool thumbnail;
        bool hiddenFile;
        qint64 otherAttachmentId;
        bool leafStays;
        bool upperStays;
        bool rootStays;
    };
    const Case cases[] = {
        {"lone file", false, false, 0, false, false, false},
        {"thumbnail left", true, false, 0, true, true, true},
        {"hidden file left", false, true, 0, true, true, true},
        {"attachment in the same folder", false, false, 24685, true, true, true},
        {"attachment in the same upper folder", false, false, 391, false, true, true},
        {"attachment elsewhere", false, false, 2, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a root, so nothing left by the case before can keep a folder
        // alive; the write that follows has to create all levels again.
        QDir(root).removeRecursively();
        ASSERT_TRUE(store()->writeAttachmentFile(1, "abc"));
        if (c.thumbnail) {
            ASSERT_TRUE(store()->writeThumbnailFile(1, "png"));
        }
        if (c.hiddenFile)
            m_temp.writeFile("storage/attachments/3d/a8/.hidden", "x");
        if (c.otherAttachmentId != 0) {
            ASSERT_TRUE(store()->writeAttachmentFile(c.otherAttachmentId, "other"));
        }

        EXPECT_TRUE(store()->deleteAttachmentFile(1));
        EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(1)));
        EXPECT_EQ(QFileInfo(leaf).isDir(), c.leafStays);
        EXPECT_EQ(QFileInfo(upper).isDir(), c.upperStays);
        EXPECT_EQ(QFileInfo(root).isDir(), c.rootStays);
        // Deleting the attachment file does not touch its thumbnail, which is why that case keeps
        // all three folders.
        EXPECT_EQ(QFileInfo::exists(thumbnailPath(1)), c.thumbnail);
        if (c.otherAttachmentId != 0) {
            EXPECT_EQ(fileBytes(c.otherAttachmentId), "other");
        }
        // Nothing left to delete is no failure.
        EXPECT_TRUE(store()->deleteAttachmentFile(1));
    }
}

TEST_F(AttachmentFileStorageFixture, RelativeFolderReadsFilesButWritesNothing)
{
    ASSERT_TRUE(store()->writeAttachmentFile(1, "abcdef"));
    ASSERT_TRUE(store()->writeThumbnailFile(1, "png"));
    const QString absoluteFolder = m_owner->m_folder;
    const QString previousCurrent = QDir::currentPath();
    // The relative folder resolves against the current directory, so only from here does it name
    // the same files that were written above.
    ASSERT_TRUE(QDir::setCurrent(m_temp.path()));
    m_owner->m_folder = QStringLiteral("storage/attachments");
    addAttachment(1, 100);
    recordResponses();
    QFile source(m_temp.writeFile("source.bin", "other"));

    // Request 7 asks for 3 bytes of attachment 1 from offset 2, which is "cde" of "abcdef".
    const auto read
        = store()->readAttachmentChunk(client_server_protocol::AttachmentChunkRequest(7, 1, 2, 3));
    EXPECT_EQ(read.error().errorCode(), 0);
    EXPECT_EQ(read.data(), "cde");
    QByteArray thumbnail;
    EXPECT_TRUE(store()->readThumbnailFile(1, &thumbnail));
    EXPECT_EQ(thumbnail, "png");

    // Attachment 1 already has its folder and attachment 2 has none; the write is refused in both
    // cases.
    EXPECT_FALSE(store()->writeAttachmentFile(1, "xyz"));
    EXPECT_FALSE(store()->writeAttachmentFile(2, "xyz"));
    EXPECT_FALSE(store()->writeThumbnailFile(2, "png"));
    EXPECT_FALSE(store()->copyToAttachmentFile(2, &source));
    // The file that the read left open is reopened for the write, which needs its folder.
    appendChunk(8, 1, 6, "ghi");
    EXPECT_EQ(responseErrors(), QList<int> {int(AppendAttachmentChunkError::FileWriteError)});
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Cannot create directory:"));

    // The current directory belongs to the whole process, so it is put back before other tests
    // run.
    ASSERT_TRUE(QDir::setCurrent(previousCurrent));
    m_owner->m_folder = absoluteFolder;
    EXPECT_EQ(fileBytes(1), "abcdef");
    // No folder of attachment 2 (b0/aa) was made.
    EXPECT_EQ(QDir(absoluteFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"3d"});
}
