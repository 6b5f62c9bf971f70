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
    EXPECT_EQ(store()->attachmentFilePath(1), folder + "/3d/a8/9ee273be13437e7ecf760f3fbd4dc0e8d1fe");
    EXPECT_EQ(store(), AttachmentFileStorage::instance(m_owner.get()));
}

TEST_F(AttachmentFileStorageFixture, WholeFilesThumbnailsCopiesAndDeletion)
{
    ASSERT_TRUE(store()->writeAttachmentFile(1, "abc"));
    EXPECT_EQ(fileBytes(1), "abc");
    ASSERT_TRUE(store()->writeThumbnailFile(1, "png"));
    QByteArray thumbnail = "untouched";
    EXPECT_FALSE(store()->readThumbnailFile(2, &thumbnail));
    EXPECT_EQ(thumbnail, "untouched");
    EXPECT_TRUE(store()->readThumbnailFile(1, &thumbnail));
    EXPECT_EQ(thumbnail, "png");

    QFile source(m_temp.writeFile("source.bin", "other"));
    EXPECT_FALSE(store()->copyToAttachmentFile(1, &source));
    EXPECT_EQ(fileBytes(1), "abc");
    EXPECT_TRUE(store()->copyToAttachmentFile(2, &source));
    EXPECT_EQ(fileBytes(2), "other");

    // The thumbnail keeps the folders of attachment 1.
    EXPECT_TRUE(store()->deleteAttachmentFile(1));
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(1)));
    EXPECT_TRUE(QFileInfo(store()->attachmentFilePath(1)).dir().exists());
    EXPECT_TRUE(store()->deleteAttachmentFile(1));
    // A lone file takes its emptied hash folders with it.
    QFile::remove(store()->attachmentFilePath(1) + "_thumb.png");
    store()->deleteAttachmentFile(1);
    EXPECT_TRUE(store()->deleteAttachmentFile(2));
    EXPECT_FALSE(QFileInfo(store()->attachmentFilePath(2)).dir().exists());
}

TEST_F(AttachmentFileStorageFixture, RelativeFolderRefusesWrites)
{
    m_owner->m_folder = QStringLiteral("relative/attachments");
    EXPECT_FALSE(store()->writeAttachmentFile(1, "abc"));
    EXPECT_FALSE(store()->writeThumbnailFile(1, "abc"));
    EXPECT_FALSE(QDir(QStringLiteral("relative")).exists());
}

TEST_F(AttachmentFileStorageFixture, ChunkReads)
{
    ASSERT_TRUE(store()->writeAttachmentFile(1, "0123456789"));
    struct Case { qint64 offset; qint32 length; bool ok; QByteArray data; };
    const Case cases[] = { { 2, 3, true, "234" }, { 8, 5, true, "89" }, { 10, 5, true, "" },
        { -1, 5, false, "" }, { 0, -1, false, "" }, { 0, 8 * 1024 * 1024, false, "" } };
    for (const Case &c : cases) {
        const auto response = store()->readAttachmentChunk(client_server_protocol::AttachmentChunkRequest(7, 1, c.offset, c.length));
        EXPECT_EQ(response.error().errorCode() == 0, c.ok) << c.offset << " " << c.length;
        EXPECT_EQ(response.data(), c.data) << c.offset << " " << c.length;
        EXPECT_EQ(response.requestId(), 7);
    }
}

TEST_F(AttachmentFileStorageFixture, ChunkWritesThroughTheQueue)
{
    struct Case { qint64 fileSize; qint64 offset; qint64 length; AppendAttachmentChunkError error; qint64 sizeAfter; };
    const Case cases[] = {
        { 2000, 0, 100, AppendAttachmentChunkError::NoError, 100 },
        { 2000, 1200, 100, AppendAttachmentChunkError::WrongChunkOffsetError, 1000 },
        { 2000, -1, 100, AppendAttachmentChunkError::FileWriteError, 1000 },
        { 999, 900, 100, AppendAttachmentChunkError::ChunkDataTooLongError, 1000 },
        { 1000 + 1, 900, 100, AppendAttachmentChunkError::NoError, 1000 },
    };
    qint64 id = 10;
    for (const Case &c : cases) {
        addAttachment(id, c.fileSize);
        ASSERT_TRUE(store()->writeAttachmentFile(id, QByteArray(1000, 'a')));
        QList<client_server_protocol::AppendAttachmentChunkResponse> responses;
        auto connection = QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone,
            [&](const client_server_protocol::AppendAttachmentChunkResponse &r) { responses.append(r); });
        store()->appendAttachmentChunk(
            client_server_protocol::AppendAttachmentChunkRequest(int(id), id, c.offset, QByteArray(int(c.length), 'b')));
        QObject::disconnect(connection);
        ASSERT_EQ(responses.size(), 1);
        EXPECT_EQ(responses[0].requestId(), id);
        EXPECT_EQ(responses[0].chunkError(), c.error) << id;
        EXPECT_EQ(fileBytes(id).size(), c.sizeAfter) << id;
        ++id;
    }
}

TEST_F(AttachmentFileStorageFixture, UploadVerifiesTheChecksum)
{
    const QByteArray content(1000, 'z');
    addAttachment(1, 1000, QCryptographicHash::hash(content, QCryptographicHash::Sha1));
    QList<int> errors;
    QObject::connect(store(), &AttachmentFileStorage::appendAttachmentChunkDone,
        [&](const client_server_protocol::AppendAttachmentChunkResponse &r) { errors.append(r.chunkError().value()); });
    for (int i = 0; i < 10; ++i) {
        m_now = i * 100;
        store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(i, 1, i * 100, content.mid(i * 100, 100)));
    }
    EXPECT_EQ(errors, QList<int>(10, 0));
    const QList<QList<qint64>> expected = { { 1, 1, 100 }, { 1, 1, 800 }, { 1, 1, 1000 } };
    EXPECT_EQ(m_owner->m_sent.mid(0, 3), expected);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ReadyForDownloadFromServerToClient; }, 5000));
    // A late chunk cannot rewrite the verified file.
    store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(11, 1, 0, "x"));
    EXPECT_EQ(errors.last(), int(AppendAttachmentChunkError::WrongAttachmentStateError));
    EXPECT_EQ(fileBytes(1), content);
}

TEST_F(AttachmentFileStorageFixture, ChangedByteGivesMismatch)
{
    addAttachment(1, 3, QCryptographicHash::hash("abc", QCryptographicHash::Sha1));
    store()->appendAttachmentChunk(client_server_protocol::AppendAttachmentChunkRequest(1, 1, 0, "abd"));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return stateOf(1) == AttachmentState::ChecksumVerificationOnServerSideMismatch; }, 5000));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "ChecksumVerificationOnServerSideMismatch"));
}

TEST_F(AttachmentFileStorageFixture, DeletionEventsRemoveFilesAndThumbnails)
{
    addAttachment(1, 3);
    ASSERT_TRUE(store()->writeAttachmentFile(1, "abc"));
    ASSERT_TRUE(store()->writeThumbnailFile(1, "png"));
    m_engine->attachmentEngine()->deleteAttachmentByAttachmentId(1);
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(1)));
    EXPECT_FALSE(QFileInfo::exists(store()->attachmentFilePath(1) + "_thumb.png"));
    EXPECT_FALSE(QDir(m_owner->m_folder).exists());
}
