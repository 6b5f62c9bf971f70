#include "AttachmentFileStorageFixture.h"

#include "attachment/download/AttachmentChunkRequest.h"
#include "impl/AttachmentFilePool.h"
#include "impl/AttachmentFileStorageImpl.h"
#include "test_support/EventLoopWaiter.h"
#include "timers/impl/GreenTimerContext.h"

#include <QElapsedTimer>
#include <QFile>

// An open handle keeps reading the file it opened after the name is given to a new file, so the
// bytes read tell whether a read used the pooled handle or opened the file again.
TEST_F(AttachmentFileStorageFixture, PooledFileClosesOnlyAfterAnIdleInterval)
{
    constexpr qint64 Idle = 60000;
    m_owner->m_timings.idleCloseMillis = Idle;
    const QString path = store()->attachmentFilePath(1);
    auto *pool = static_cast<attachment_file_storage_impl::AttachmentFileStorageImpl *>(store())->filePool();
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
    EXPECT_EQ(pool->idleTimeLeft(1), -1);
    EXPECT_EQ(read(), "first");

    // Within the idle time a read uses the pooled handle.
    ASSERT_TRUE(replaceFile("second"));
    test_support::runEventLoopFor(1000);
    const qint64 leftBeforeUse = pool->idleTimeLeft(1);
    EXPECT_LE(leftBeforeUse, Idle - 1000);
    // Every use restarts the idle time.
    QElapsedTimer sinceUse;
    sinceUse.start();
    EXPECT_EQ(read(), "first");
    EXPECT_GE(pool->idleTimeLeft(1),
        Idle - green_timer_impl::GreenTimerContext::EarlyMilliseconds - sinceUse.elapsed() - 1);

    // Once the file has been idle for its time it is closed, and the next read opens the file
    // that has the name now.
    pool->setIdleCloseMillis(300);
    ASSERT_TRUE(replaceFile("third"));
    EXPECT_EQ(read(), "first");
    EXPECT_LE(pool->idleTimeLeft(1), 300);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool->idleTimeLeft(1) == -1; }));
    EXPECT_FALSE(pool->isAttachmentFileOpen(1));
    EXPECT_EQ(read(), "third");
}
