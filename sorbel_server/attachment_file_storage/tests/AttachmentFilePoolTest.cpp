#include "AttachmentFileStorageFixture.h"

#include "attachment/download/AttachmentChunkRequest.h"
#include "test_support/EventLoopWaiter.h"

#include <QFile>

// An open handle keeps reading the file it opened after the name is given to a new file, so the
// bytes read tell whether a read used the pooled handle or opened the file again.
TEST_F(AttachmentFileStorageFixture, PooledFileClosesOnlyAfterAnIdleInterval)
{
    m_owner->m_timings.idleCloseMillis = 1000;
    const QString path = store()->attachmentFilePath(1);
    auto read = [&] {
        return store()
            ->readAttachmentChunk(client_server_protocol::AttachmentChunkRequest(1, 1, 0, 100))
            .data();
    };
    auto replaceFile = [&](const QByteArray &bytes) {
        QFile::remove(path);
        return store()->writeAttachmentFile(1, bytes);
    };
    ASSERT_TRUE(store()->writeAttachmentFile(1, "first"));
    EXPECT_EQ(read(), "first");

    ASSERT_TRUE(replaceFile("second"));
    test_support::runEventLoopFor(800);
    EXPECT_EQ(read(), "first");
    // Every use restarts the interval: 1600 ms after the opening, 800 ms after the last read.
    ASSERT_TRUE(replaceFile("third"));
    test_support::runEventLoopFor(800);
    EXPECT_EQ(read(), "first");

    test_support::runEventLoopFor(1200);
    EXPECT_EQ(read(), "third");
}
