// A fresh connection's first request, decrypted and held by its socket when the socket is handed
// over, is read as its worker starts: it never waits for the tick of the worker thread's timers.

#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/TcpPingRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "timers/impl/GreenTimerContext.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::NetworkMessageType;
using client_server_protocol::TcpPingRequest;
using green_timer_impl::GreenTimerContext;

// The tick of the worker thread's timers while the fresh connection is answered: a first read
// that waits for it fails the test once it comes, and not before.
constexpr int StretchedTickMillis = 30 * 1000;

// Stretches the tick of the thread's timers and returns their scheduler.
GreenTimerContext *stretchTick(QThread *thread)
{
    GreenTimerContext *context = nullptr;
    auto onThread = std::make_unique<QObject>();
    onThread->moveToThread(thread);
    QMetaObject::invokeMethod(
        onThread.get(),
        [&context] {
            context = GreenTimerContext::instance();
            context->setTickMilliseconds(StretchedTickMillis);
        },
        Qt::BlockingQueuedConnection);
    onThread.release()->deleteLater();
    return context;
}

TEST(TcpSocketWorkerFirstReadTest, AFreshConnectionsHeldRequestIsAnsweredBeforeItsWorkersTick)
{
    TcpConnectionSettings settings = tcpTestSettings();
    settings.workerThreadCount = 1;
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    const qint64 pingSize = tcpTestFrameOf(TcpPingRequest(1, 0, 0)).size();
    TcpTestListener listener(&pool, 0, pingSize);

    // The first connection makes the worker thread.
    TcpTestClient first(listener.port());
    first.send(TcpPingRequest(1, 0, 0));
    ASSERT_TRUE(first.waitForPayloads(1));
    ASSERT_EQ(pool.workerThreads().size(), 1);
    GreenTimerContext *context = stretchTick(pool.workerThreads().constFirst());
    ASSERT_NE(context, nullptr);
    const quint64 ticksBefore = context->tickCount();

    // Sent as the client connects: the socket holds the whole request when it is handed over,
    // and no further bytes announce it.
    TcpTestClient client(listener.port());
    client.send(TcpPingRequest(2, 0, 0));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return !client.receivedPayloads().isEmpty() || context->tickCount() != ticksBefore; },
        2 * StretchedTickMillis))
        << "neither answered nor ticked";
    ASSERT_EQ(client.receivedPayloads().size(), 1)
        << "the worker thread's timers ticked before the fresh connection's first request was answered";
    EXPECT_EQ(context->tickCount(), ticksBefore)
        << "the fresh connection's first request was answered only after its worker's tick";
    EXPECT_EQ(tcpTestPayloadType(client.receivedPayloads().first()).type,
        NetworkMessageType(NetworkMessageType::TcpPingResponse).value());
}

} // namespace
