#include "impl/PooledJsonAnswer.h"
#include "HttpResponse.h"
#include "support/ThreadPoolHold.h"
#include "test_support/EventLoopWaiter.h"

#include <QBuffer>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using http_request_processor_impl::PooledJsonAnswer;

QByteArray pooledAnswerBody(HttpResponse *response)
{
    auto *buffer = qobject_cast<QBuffer *>(response->messageBody());
    return buffer == nullptr ? QByteArray() : buffer->data();
}

// A document whose worst case stays within 65,536 bytes is built and sent at once on the main
// thread; a larger one is built on the pool and sent in a later turn; the bytes are the
// builder's either way.
TEST(PooledJsonAnswerTest, SmallDocumentsAreSentAtOnceAndLargeOnesBuiltOnThePool)
{
    struct Case
    {
        const char *name;
        qint64 worstCaseBytes;
        bool isPooled;
    };
    const Case cases[] = {{"at the bound", 65536, false}, {"past the bound", 65537, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse response;
        int readyCount = 0;
        QObject::connect(&response, &HttpResponse::responseReady, [&readyCount] { ++readyCount; });
        std::atomic<QThread *> builtOn = nullptr;
        PooledJsonAnswer::send(&response, c.worstCaseBytes, [&builtOn] {
            builtOn = QThread::currentThread();
            return QByteArray("{\n    \"httpStatusCode\": 200\n}\n");
        });
        EXPECT_EQ(readyCount, c.isPooled ? 0 : 1);
        ASSERT_TRUE(test_support::runEventLoopUntil([&readyCount] { return readyCount > 0; }));
        EXPECT_EQ(builtOn.load() != QThread::currentThread(), c.isPooled);
        EXPECT_EQ(response.statusCode().value(), 200);
        EXPECT_EQ(pooledAnswerBody(&response), QByteArray("{\n    \"httpStatusCode\": 200\n}\n"));
        EXPECT_EQ(readyCount, 1);
    }
}

// A response that goes while its document is built is not written to: the document is dropped.
TEST(PooledJsonAnswerTest, AResponseGoneBeforeTheDocumentIsNotWritten)
{
    http_test::ThreadPoolHold hold;
    auto response = std::make_unique<HttpResponse>();
    std::atomic<bool> isBuilt = false;
    PooledJsonAnswer::send(response.get(), PooledJsonAnswer::InlineBytes + 1, [&isBuilt] {
        isBuilt = true;
        return QByteArray(100000, 'x');
    });
    response.reset();
    hold.release();
    // The task has emitted its document once the pool is idle.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    EXPECT_TRUE(isBuilt);
    // What the finished task queued to the main thread finds no receiver.
    QPointer<QObject> probe(new QObject);
    probe->deleteLater();
    ASSERT_TRUE(test_support::runEventLoopUntil([&probe] { return probe.isNull(); }));
}

} // namespace
