#include "concurrency/ThreadPriority.h"
#include "impl/TcpSocketWorkerThreadSet.h"
#include "test_support/ThreadNice.h"

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct WorkerThreadSeen
{
    QSemaphore ran;
    long threadId = 0;
    int nice = 0;
    bool isRead = false;
};

} // namespace

// The socket worker threads carry every client's bytes beside a flood's: they stand a step
// below the main thread, which every client needs too, and above the bulk of single peers.
TEST(TcpSocketWorkerThreadPriorityTest, WorkerThreadsStandAStepBelowTheMainThread)
{
    int mainNice = 0;
    ASSERT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &mainNice));
    const int expected
        = qMin(19, mainNice + ThreadPriority::niceStepsOf(ThreadPriority::Level::SharedTraffic));
    ASSERT_GT(expected, mainNice);
    ASSERT_LT(ThreadPriority::niceStepsOf(ThreadPriority::Level::SharedTraffic),
        ThreadPriority::niceStepsOf(ThreadPriority::Level::Bulk));

    tcp_connection_impl::TcpSocketWorkerThreadSet threads(2);
    for (QThread *thread : threads.threads()) {
        // A call run by the thread's event loop, which the thread enters once it is set up.
        auto seen = std::make_shared<WorkerThreadSeen>();
        auto *probe = new QObject;
        probe->moveToThread(thread);
        QMetaObject::invokeMethod(
            probe,
            [seen, probe] {
                seen->threadId = test_support::currentThreadId();
                seen->isRead = test_support::readThreadNice(seen->threadId, &seen->nice);
                probe->deleteLater();
                seen->ran.release();
            },
            Qt::QueuedConnection);
        ASSERT_TRUE(seen->ran.tryAcquire(1, 30000)) << "the worker thread ran no call";
        ASSERT_TRUE(seen->isRead) << "no nice value in /proc for thread " << seen->threadId;
        EXPECT_NE(seen->threadId, test_support::currentThreadId());
        EXPECT_EQ(seen->nice, expected) << "worker thread " << seen->threadId;
    }
    int mainNiceAfter = 0;
    ASSERT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &mainNiceAfter));
    EXPECT_EQ(mainNiceAfter, mainNice) << "the main thread moved";
}
