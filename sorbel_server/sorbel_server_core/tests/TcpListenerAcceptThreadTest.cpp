#include "ServerCoreTestSupport.h"
#include "listener/TcpListener.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A blocking client socket from the source address, connected to the port on 127.0.0.1; -1
// when it could not connect. The system completes the connection whether or not the server has
// accepted it.
int acceptThreadTestConnect(const QHostAddress &source, quint16 port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source.toIPv4Address());
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
        || ::connect(descriptor, reinterpret_cast<sockaddr *>(&server), sizeof(server)) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether the server ends the client's connection (end of stream or reset) before the deadline,
// without the calling thread's event loop.
bool acceptThreadTestClosedByServer(int descriptor, const QDeadlineTimer &deadline)
{
    while (true) {
        pollfd watched {descriptor, POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready == 0)
            return false;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        char byte = 0;
        const ssize_t read = ::recv(descriptor, &byte, 1, MSG_DONTWAIT);
        if (read == 0 || (read < 0 && errno == ECONNRESET))
            return true;
        if (read < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
}

} // namespace

// Junk connections are accepted, looked at and closed off the main thread: a flood of them is
// disposed of while the main thread's event loop is held and does not turn once, and nothing of
// it reaches the main thread.
TEST(TcpListenerAcceptThreadTest, JunkFloodIsDisposedOfWhileTheMainThreadIsHeld)
{
    constexpr int Junk = 200;
    // Addresses no other test (nor an earlier run of this one) has used: the lines about peers
    // are limited per address for the whole process.
    static int runs = 0;
    const int run = runs++;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 2;
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    test_support::LogCapture log;
    // Set when the main thread's event loop turns.
    bool hasMainThreadTurned = false;
    QTimer::singleShot(0, listener.get(), [&hasMainThreadTurned] { hasMainThreadTurned = true; });
    const qint64 attemptsBefore = listener->acceptAttempts();

    // Each from an address of its own, so that each logs its line. The main thread is held
    // here until every client has seen its connection closed.
    std::vector<int> clients;
    for (int i = 0; i < Junk; ++i) {
        const QHostAddress source(QStringLiteral("127.60.%1.%2").arg(run).arg(1 + i));
        const int client = acceptThreadTestConnect(source, listener->serverPort());
        ASSERT_GE(client, 0) << i;
        clients.push_back(client);
        EXPECT_EQ(::send(client, "HELLO123", 8, MSG_NOSIGNAL), 8);
    }
    const QDeadlineTimer deadline(60000);
    int closed = 0;
    for (const int client : clients) {
        closed += acceptThreadTestClosedByServer(client, deadline) ? 1 : 0;
        ::close(client);
    }
    EXPECT_EQ(closed, Junk) << "junk connections were left open while the main thread was held";
    EXPECT_FALSE(hasMainThreadTurned);
    EXPECT_GE(listener->acceptAttempts() - attemptsBefore, Junk);
    const QList<test_support::CapturedLogLine> unknown
        = log.linesContaining(QStringLiteral("Unknown protocol on 127.60."));
    EXPECT_EQ(unknown.size(), Junk);
    for (const test_support::CapturedLogLine &line : unknown)
        EXPECT_NE(line.threadId, QThread::currentThreadId()) << line.text.toStdString();
    EXPECT_EQ(listener->undecidedSocketCount(), 0);
    EXPECT_EQ(listener->classifiedSocketCount(), 0);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return hasMainThreadTurned; }));
}

// A listener deleted, or retired, while connections pour in ends its accept thread first: the
// listening socket is closed after it (nothing is accepted any more), and every connection it
// accepted is closed or handed on.
TEST(TcpListenerAcceptThreadTest, ListenerEndsItsAcceptThreadWhileConnectionsPourIn)
{
    for (const bool retire : {false, true}) {
        SCOPED_TRACE(retire ? "retired" : "deleted");
        TcpListenerSettings settings;
        settings.handshakeThreadCount = 1;
        std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        const quint16 port = listener->serverPort();
        std::atomic<bool> stop {false};
        std::atomic<int> connected {0};
        std::thread flood([&] {
            for (int i = 0; !stop.load(); ++i) {
                const QHostAddress source(QStringLiteral("127.0.%1.%2").arg(50 + i % 2).arg(1 + i % 200));
                const int client = acceptThreadTestConnect(source, port);
                if (client < 0)
                    continue;
                ++connected;
                ::send(client, "HELLO123", 8, MSG_NOSIGNAL);
                ::close(client);
            }
        });
        // Not an assertion: the flood's thread is joined below whatever happens.
        EXPECT_TRUE(
            test_support::runEventLoopUntil([&] { return listener->acceptAttempts() >= 100; }, 60000));
        if (retire) {
            bool drained = false;
            QObject::connect(listener.get(), &TcpListener::drained, listener.get(), [&] { drained = true; });
            listener->retire();
            const qint64 attempts = listener->acceptAttempts();
            EXPECT_FALSE(listener->isListening());
            EXPECT_TRUE(test_support::runEventLoopUntil([&] { return drained; }, 60000));
            EXPECT_EQ(listener->acceptAttempts(), attempts);
        }
        listener.reset();
        stop = true;
        flood.join();
        EXPECT_GT(connected.load(), 0);
    }
}
