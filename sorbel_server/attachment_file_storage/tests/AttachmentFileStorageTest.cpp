/*
 * Exercises the store through its public interface: paths, whole files, thumbnails, chunk reads
 * and chunked uploads. The tests on files work on ids without database rows, while the upload
 * tests first add an attachment, whose announced size and checksum the store checks against. Chunk
 * answers come during the append call and are checked at once, but the checksum result needs the
 * event loop, so those tests wait for the attachment's state to change.
 */
#include "AttachmentFileStorageFixture.h"

#include "AttachmentEngine.h"
#include "test_support/EventLoopWaiter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST_F(AttachmentFileStorageFixture, AttachmentFilePathFollowsTheIdsDigest)
{
    const QString folder = m_owner->m_folder;
    // The 40 hex digits of the digest are split into two folders of 2 digits each and a file name
    // of 36. Files already stored are found by this rule, so a change to it would lose them.
    EXPECT_EQ(store()->attachmentFilePath(1), folder + "/3d/a8/9ee273be13437e7ecf760f3fbd4dc0e8d1fe");
    ASSERT_TRUE(store()->writeThumbnailFile(1, "png"));
    EXPECT_TRUE(QFileInfo(folder + "/3d/a8/9ee273be13437e7ecf760f3fbd4dc0e8d1fe_thumb.png").isFile());
    // Asking again with the same owner gives the same store, not a second one.
    EXPECT_EQ(store(), AttachmentFileStorage::instance(m_owner.get()));
}

TEST_F(AttachmentFileStorageFixture, WholeFilesThumbnailsCopiesAndDeletion)
{
    ASSERT_TRUE(store()->writeAttachmentFile(1, "abc"));
    EXPECT_EQ(fileBytes(1), "abc");
    ASSERT_TRUE(store()->writeThumbnailFile(1, "png"));
    // A marker value: a failed read must leave the caller's bytes alone.
    QByteArray thumbnail = "untouched";
    EXPECT_FALSE(store()->readThumbnailFile(2, &thumbnail));
    EXPECT_EQ(thumbnail, "untouched");
    EXPECT_TRUE(store()->readThumbnailFile(1, &thumbnail));
    EXPECT_EQ(thumbnail, "png");
    // Empty data replaces a file by an empty one.
    EXPECT_TRUE(store()->writeThumbnailFile(1, QByteArray()));
    EXPECT_TRUE(store()->readThumbnailFile(1, &thumbnail));
    EXPECT_EQ(thumbnail, "");
    EXPECT_TRUE(store()->writeAttachmentFile(3, "abc"));
    EXPECT_TRUE(store()->writeAttachmentFile(3, QByteArray()));
    EXPECT_TRUE(QFileInfo(store()->attachmentFilePath(3)).isFile());
    EXPECT_EQ(fileBytes(3), "");

    // This source does not exist, and the failed copy must not leave an empty target behind.
    QFile missing(m_temp.filePath("missing.bin"));
    EXPECT_FALSE(store()->copyToAttachmentFile(4, &missing));
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(4)));
    QFile source(m_temp.writeFile("source.bin", "other"));
    // A copy does not overwrite: attachment 1 already has a file, which keeps its content.
    EXPECT_FALSE(store()->copyToAttachmentFile(1, &source));
    EXPECT_EQ(fileBytes(1), "abc");
    EXPECT_TRUE(store()->copyToAttachmentFile(2, &source));
    EXPECT_EQ(fileBytes(2), "other");

    // The thumbnail keeps the folders of attachment 1.
    EXPECT_TRUE(store()->deleteAttachmentFile(1));
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(1)));
    EXPECT_TRUE(QFileInfo(store()->attachmentFilePath(1)).dir().exists());
    // Deleting a file that is already gone counts as success.
    EXPECT_TRUE(store()->deleteAttachmentFile(1));
    // A lone file takes its emptied hash folders with it.
    QFile::remove(store()->attachmentFilePath(1) + "_thumb.png");
    store()->deleteAttachmentFile(1);
    EXPECT_TRUE(store()->deleteAttachmentFile(2));
    EXPECT_FALSE(QFileInfo(store()->attachmentFilePath(2)).dir().exists());
}

TEST_F(AttachmentFileStorageFixture, ChunkReads)
{
    ASSERT_TRUE(store()->writeAttachmentFile(1, "0123456789"));
    struct Case
    {
        qint64 offset;
        qint32 length;
        bool ok;
        QByteArray data;
    };
    // A read past the end is cut short: offset 8 with length 5 gives the last two bytes, and
    // offset 10, exactly the end, gives empty data without an error. Negative offsets and lengths
    // are refused. The longest accepted length is 8 MiB - 4096 = 8384512 bytes, even for a file of
    // 10 bytes; one byte more is refused.
    const Case cases[]
        = {{2, 3, true, "234"}, {8, 5, true, "89"}, {10, 5, true, ""}, {-1, 5, false, ""}, {0, -1, false, ""},
            {0, 8 * 1024 * 1024 - 4096, true, "0123456789"}, {0, 8 * 1024 * 1024 - 4095, false, ""}};
    for (const Case &c : cases) {
        const auto response = store()->readAttachmentChunk(
            client_server_protocol::AttachmentChunkRequest(7, 1, c.offset, c.length));
        EXPECT_EQ(response.error().errorCode() == 0, c.ok) << c.offset << " " << c.length;
        EXPECT_EQ(response.data(), c.data) << c.offset << " " << c.length;
        // The request id comes back in refusals too, so a client can match them.
        EXPECT_EQ(response.requestId(), 7);
    }
}

TEST_F(AttachmentFileStorageFixture, ChunkWritesThroughTheQueue)
{
    struct Case
    {
        qint64 sizeBefore;
        qint64 announcedSize;
        qint64 offset;
        int length;
        AppendAttachmentChunkError error;
        qint64 sizeAfter;
    };
    // A chunk may end exactly at the announced size: 900 + 100 fits 1000 but not 999. An offset
    // beyond the current end, 1200 in a file of 1000, would leave a gap and is refused. An empty
    // chunk at the end succeeds and changes nothing.
    const Case cases[] = {
        // An earlier offset replaces everything from there on.
        {1000, 2000, 0, 100, AppendAttachmentChunkError::NoError, 100},
        {1000, 2000, 1200, 100, AppendAttachmentChunkError::WrongChunkOffsetError, 1000},
        {1000, 2000, -1, 100, AppendAttachmentChunkError::FileWriteError, 1000},
        {900, 999, 900, 100, AppendAttachmentChunkError::ChunkDataTooLongError, 900},
        {900, 1000, 900, 100, AppendAttachmentChunkError::NoError, 1000},
        // A refused chunk truncates nothing.
        {1000, 999, 900, 100, AppendAttachmentChunkError::ChunkDataTooLongError, 1000},
        {1000, 2000, 1000, 0, AppendAttachmentChunkError::NoError, 1000},
    };
    recordResponses();
    qint64 id = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(id);
        // Each case gets a new id, so no state of an earlier upload carries over.
        addAttachment(id, c.announcedSize);
        ASSERT_TRUE(store()->writeAttachmentFile(id, QByteArray(int(c.sizeBefore), 'a')));
        m_responses.clear();
        appendChunk(qint32(id), id, c.offset, QByteArray(c.length, 'b'));
        // No event loop runs between the append and this check, so the answer must have come
        // within the call.
        ASSERT_EQ(m_responses.size(), 1);
        EXPECT_EQ(m_responses[0].requestId(), id);
        EXPECT_EQ(m_responses[0].chunkError(), c.error);
        EXPECT_EQ(fileBytes(id).size(), c.sizeAfter);
        ++id;
    }
}

TEST_F(AttachmentFileStorageFixture, UploadVerifiesTheChecksum)
{
    const QByteArray content(1000, 'z');
    addAttachment(1, 1000, QCryptographicHash::hash(content, QCryptographicHash::Sha1));
    QList<int> errors;
    QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone,
        [&](const client_server_protocol::AppendAttachmentChunkResponse &r) {
            errors.append(r.chunkError().value());
        });
    for (int i = 0; i < 10; ++i) {
        // The clock moves before each append, so chunk i arrives at i * 100 ms and brings the
        // total to (i + 1) * 100 bytes.
        m_now = i * 100;
        store()->appendAttachmentChunk(
            client_server_protocol::AppendAttachmentChunkRequest(i, 1, i * 100, content.mid(i * 100, 100)));
    }
    EXPECT_EQ(errors, QList<int>(10, 0));
    // Each entry is room, attachment, bytes done. The first chunk is announced at 0 ms, the next
    // event comes at 700 ms with 800 bytes, and none at 600 ms. The last chunk follows only 200 ms
    // later, at 900 ms, yet is announced because it completes the upload.
    const QList<QList<qint64>> expected = {{1, 1, 100}, {1, 1, 800}, {1, 1, 1000}};
    EXPECT_EQ(m_owner->m_sent.mid(0, 3), expected);
    // Verification ends after the last chunk has been answered, so the new state has to be
    // awaited.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ReadyForDownloadFromServerToClient; }, 60000));
    // A late chunk cannot rewrite the verified file.
    store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(11, 1, 0, "x"));
    EXPECT_EQ(errors.last(), int(AppendAttachmentChunkError::WrongAttachmentStateError));
    EXPECT_EQ(fileBytes(1), content);
}

TEST_F(AttachmentFileStorageFixture, ChangedByteGivesMismatch)
{
    // The announced size of 3 matches the data sent, so the chunk is accepted and only the digest
    // can reveal the changed last byte.
    addAttachment(1, 3, QCryptographicHash::hash("abc", QCryptographicHash::Sha1));
    store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(1, 1, 0, "abd"));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ChecksumVerificationOnServerSideMismatch; }, 60000));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "ChecksumVerificationOnServerSideMismatch"));
}
