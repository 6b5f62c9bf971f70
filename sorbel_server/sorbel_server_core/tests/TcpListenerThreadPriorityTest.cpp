#include "ServerCoreTestSupport.h"
#include "concurrency/ThreadPriority.h"
#include "listener/TcpListener.h"
#include "listener/TcpListenerSettings.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/ThreadNice.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

// When cores are short, the thread that accepts connections stands where the main thread does,
// and the handshake threads give way to both, as the socket workers do, but stand above work
// done for one peer: a storm of new connections' handshakes cannot starve the threads that every
// client needs, nor a flood of page builds the handshakes.
TEST(TcpListenerThreadPriorityTest, HandshakeThreadsGiveWayAndTheAcceptThreadDoesNot)
{
    int mainNice = 0;
    ASSERT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &mainNice));
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 2;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());

    // The kernel's names of the threads: their object names, cut to 15 characters.
    QList<long> acceptThreads;
    ASSERT_TRUE(test_support::runEventLoopUntil([&acceptThreads] {
        acceptThreads = test_support::threadIdsNamed("TcpAcceptThread");
        return !acceptThreads.isEmpty();
    })) << "no accept thread";
    for (const long threadId : acceptThreads) {
        int nice = 0;
        ASSERT_TRUE(test_support::readThreadNice(threadId, &nice));
        EXPECT_EQ(nice, mainNice) << "accept thread " << threadId;
    }
    // Each handshake thread moves down before the listener is built, by one step, as far as the
    // lowest nice value lets it: a process started at nice 18 or 19 has no room for the steps
    // between the levels, so these are compared as steps, and the threads as far as the room
    // goes (they stand where the main thread does at 19, and can stand nowhere lower).
    const QList<long> handshakeThreads = test_support::threadIdsNamed("TcpHandshakeThr");
    ASSERT_GE(handshakeThreads.size(), 2);
    constexpr int LowestNice = 19;
    const int steps = ThreadPriority::niceStepsOf(ThreadPriority::Level::SharedTraffic);
    EXPECT_GT(steps, ThreadPriority::niceStepsOf(ThreadPriority::Level::Interactive))
        << "the handshake threads do not give way to the main thread";
    EXPECT_LT(steps, ThreadPriority::niceStepsOf(ThreadPriority::Level::PeerWork))
        << "the small pages' builds do not stand below the handshakes";
    const int expected = qMin(LowestNice, mainNice + steps);
    if (expected == mainNice) {
        std::cout << "At nice " << mainNice
                  << " no thread can stand below the main thread: only that the handshake threads stand "
                     "there is compared\n";
    }
    for (const long threadId : handshakeThreads) {
        int nice = 0;
        ASSERT_TRUE(test_support::readThreadNice(threadId, &nice));
        EXPECT_EQ(nice, expected) << "handshake thread " << threadId << ", the main thread at " << mainNice;
    }
    int mainNiceAfter = 0;
    ASSERT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &mainNiceAfter));
    EXPECT_EQ(mainNiceAfter, mainNice) << "the main thread moved";
}
