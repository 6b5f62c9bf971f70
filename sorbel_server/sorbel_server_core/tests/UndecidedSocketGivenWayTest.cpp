#include "ServerCoreTestSupport.h"
#include "diagnostics/PeerLogLimiter.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/ThreadNice.h"

#include <QHashFunctions>
#include <QHostAddress>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using GivenWayTestProgress = UndecidedSocketCounter::Progress;

// Calls a function for every message logged while it exists, on the thread that logs it, then
// hands the message on to the handler installed before it. Made before the listener whose lines
// it watches, so that it outlives the listener's threads.
class GivenWayTestLogWatch
{
public:
    explicit GivenWayTestLogWatch(std::function<void(const QString &)> onLine)
    {
        s_onLine = std::move(onLine);
        s_previous = qInstallMessageHandler(&GivenWayTestLogWatch::handle);
    }
    ~GivenWayTestLogWatch()
    {
        qInstallMessageHandler(s_previous);
        s_onLine = nullptr;
    }
    GivenWayTestLogWatch(const GivenWayTestLogWatch &) = delete;
    GivenWayTestLogWatch &operator=(const GivenWayTestLogWatch &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_onLine)
            s_onLine(text);
        if (s_previous)
            s_previous(type, context, text);
    }

    inline static std::function<void(const QString &)> s_onLine;
    inline static QtMessageHandler s_previous = nullptr;
};

// Whether this process holds a socket connected to the client's address and port: the server's
// side of the client's connection.
bool givenWayTestHoldsConnectionOf(const sockaddr_in &client)
{
    DIR *descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return false;
    bool isHeld = false;
    while (const dirent *entry = ::readdir(descriptors)) {
        sockaddr_in peer {};
        socklen_t length = sizeof(peer);
        const int descriptor = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.'
            && ::getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &length) == 0
            && peer.sin_family == AF_INET && peer.sin_port == client.sin_port
            && peer.sin_addr.s_addr == client.sin_addr.s_addr) {
            isHeld = true;
        }
    }
    ::closedir(descriptors);
    return isHeld;
}

// One place in detection, on a clock the test moves; accepting held at a turn when asked.
TcpListenerSettings givenWayTestSettings(int acceptThreads, const std::shared_ptr<std::atomic<qint64>> &now,
    const std::shared_ptr<server_core_test::ThreadHold> &hold)
{
    TcpListenerSettings settings;
    settings.acceptThreadCount = acceptThreads;
    settings.handshakeThreadCount = 1;
    settings.maxUndecidedSockets = 1;
    settings.detectionTimeoutMillis = 600000;
    settings.detectionClock = [now] { return now->load(); };
    settings.beforeAcceptTurn = [hold] { hold->pass(); };
    settings.peerLogLimiter
        = std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {PeerLogLimiter::DefaultExactLines,
            PeerLogLimiter::DefaultIntervalMillis, PeerLogLimiter::DefaultMaxEntries,
            PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
    return settings;
}

// What moves while the listener works.
qint64 givenWayTestProgress(const TcpListener &listener)
{
    return qint64(qHashMulti(0, listener.acceptedConnections(), listener.acceptTurns(),
        listener.undecidedSocketCount(), listener.undecidedSocketCountAt(GivenWayTestProgress::Silent)));
}

} // namespace

// A silent connection waits for its first bytes on the accept thread that took it. When a
// newcomer that this thread admits takes its place (silent past a fifth of the grace), it is
// closed right after that admission, before the thread takes the next connection of its turn:
// a flood's turn does not hold the descriptors of the places it pushed out.
TEST(UndecidedSocketGivenWayTest, APlaceGivenWayOnItsOwnAcceptThreadIsClosedRightAfterTheAdmission)
{
    const auto now = std::make_shared<std::atomic<qint64>>(0);
    const auto hold = std::make_shared<server_core_test::ThreadHold>();
    const QString junkLine = QStringLiteral("Unknown protocol on 127.0.13.3");
    sockaddr_in silentAddress {};
    // Whether the silent connection was still open when the junk after the newcomer was logged:
    // -1 before that.
    std::atomic<int> wasOpenAtJunk {-1};
    GivenWayTestLogWatch watch([&](const QString &text) {
        if (text.contains(junkLine))
            wasOpenAtJunk = givenWayTestHoldsConnectionOf(silentAddress) ? 1 : 0;
    });
    std::unique_ptr<TcpListener> listener
        = server_core_test::loopbackListener(givenWayTestSettings(1, now, hold));
    ASSERT_TRUE(listener->isListening());
    const auto endListener = qScopeGuard([&] {
        hold->release();
        listener.reset();
    });
    const quint16 port = listener->serverPort();
    const auto progress = [&] { return givenWayTestProgress(*listener); };

    const int silent = server_core_test::connectFromAddress(QHostAddress(QStringLiteral("127.0.13.1")), port);
    ASSERT_GE(silent, 0);
    const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    socklen_t length = sizeof(silentAddress);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&silentAddress), &length), 0);
    // Its turn has ended (the accept thread tallies its connections last): the next connection
    // comes with a turn of its own.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            return listener->waitForAcceptedConnections(1, 0)
                && listener->undecidedSocketCountAt(GivenWayTestProgress::Silent) == 1;
        },
        progress))
        << "the silent connection was not admitted";

    // One turn takes the newcomer, then junk whose bytes are there: the newcomer is held in the
    // system's queue until the junk has come.
    hold->holdNext();
    const int newcomer
        = server_core_test::connectFromAddress(QHostAddress(QStringLiteral("127.0.13.2")), port);
    ASSERT_GE(newcomer, 0);
    const auto closeNewcomer = qScopeGuard([newcomer] { ::close(newcomer); });
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing([&] { return hold->isHolding(); }, progress))
        << "no turn of the accept thread for the newcomer";
    const int junk = server_core_test::connectFromAddress(QHostAddress(QStringLiteral("127.0.13.3")), port);
    ASSERT_GE(junk, 0);
    const auto closeJunk = qScopeGuard([junk] { ::close(junk); });
    ASSERT_TRUE(server_core_test::sendAcknowledged(junk, QByteArrayLiteral("HELLO123")));
    // The silent connection has owed its first record for a second: it gives way first.
    now->store(1000);
    hold->release();

    ASSERT_TRUE(
        test_support::runEventLoopWhileProgressing([&] { return wasOpenAtJunk.load() >= 0; }, progress))
        << "the junk after the newcomer was not logged";
    EXPECT_EQ(wasOpenAtJunk.load(), 0)
        << "the silent connection whose place gave way was still open when its accept thread took the next "
           "connection of the turn";
    EXPECT_TRUE(server_core_test::isClosedByServer(silent, QDeadlineTimer(0)))
        << "the silent connection whose place gave way is open";
    EXPECT_EQ(listener->undecidedSocketCount(), 1);
}

// When a newcomer that one accept thread admits takes the place of a silent connection that
// waits on another accept thread, that thread is woken and closes it at once: it does not wait
// for its own next connection or time limit. The first thread a connection wakes is held
// before it accepts, so that the other takes the silent connection (and a poke from a blocked
// address, closed at once); with both waiting again, the newcomer wakes the first one.
TEST(UndecidedSocketGivenWayTest, APlaceGivenWayToAnotherAcceptThreadsAdmissionIsClosedByItsOwnAtOnce)
{
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto now = std::make_shared<std::atomic<qint64>>(0);
        const auto hold = std::make_shared<server_core_test::ThreadHold>();
        TcpListenerSettings settings = givenWayTestSettings(2, now, hold);
        settings.setBlockedAddresses({QStringLiteral("127.0.14.250")});
        std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        const auto endListener = qScopeGuard([&] {
            hold->release();
            listener.reset();
        });
        const quint16 port = listener->serverPort();
        const auto progress = [&] { return givenWayTestProgress(*listener); };
        // The threads name themselves as they start.
        QList<long> acceptThreads;
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] {
                acceptThreads = test_support::threadIdsNamed("TcpAcceptThread");
                return acceptThreads.size() == 2;
            },
            [&] { return qint64(test_support::threadIdsNamed("TcpAcceptThread").size()); }))
            << acceptThreads.size() << " accept threads";
        const auto waitUntilBothWait = [&] {
            for (const long thread : acceptThreads) {
                if (!test_support::waitUntilThreadBlocked(thread))
                    return false;
            }
            return true;
        };
        ASSERT_TRUE(waitUntilBothWait()) << "the accept threads did not come to wait";

        hold->holdNext();
        const int silent
            = server_core_test::connectFromAddress(QHostAddress(QStringLiteral("127.0.14.1")), port);
        ASSERT_GE(silent, 0);
        const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing([&] { return hold->isHolding(); }, progress))
            << "no turn of an accept thread for the silent connection";
        const long first = hold->heldThreadId();
        const int poke
            = server_core_test::connectFromAddress(QHostAddress(QStringLiteral("127.0.14.250")), port);
        ASSERT_GE(poke, 0);
        const auto closePoke = qScopeGuard([poke] { ::close(poke); });
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] {
                return listener->waitForAcceptedConnections(2, 0)
                    && listener->undecidedSocketCountAt(GivenWayTestProgress::Silent) == 1;
            },
            progress))
            << listener->acceptedConnections() << " accepted while one accept thread was held";
        hold->release();
        ASSERT_TRUE(waitUntilBothWait()) << "the accept threads did not come to wait again";

        const qsizetype passesBefore = hold->passes().size();
        // The silent connection has owed its first record for a second: it gives way first.
        now->store(1000);
        const int newcomer
            = server_core_test::connectFromAddress(QHostAddress(QStringLiteral("127.0.14.2")), port);
        ASSERT_GE(newcomer, 0);
        const auto closeNewcomer = qScopeGuard([newcomer] { ::close(newcomer); });
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return listener->acceptedConnections() == 3; }, progress))
            << "the newcomer was not accepted";
        const QList<long> passes = hold->passes().mid(passesBefore);
        ASSERT_FALSE(passes.isEmpty());
        // The first thread watches the listening socket; the other takes a turn only while the first
        // looks behind, which a busy machine can make it look at any moment. The newcomer then came
        // to the silent connection's own thread, which shows nothing here: the case is tried again.
        if (passes.first() != first)
            continue;

        EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return server_core_test::isClosedByServer(silent, QDeadlineTimer(0)); }, progress))
            << "the silent connection whose place gave way to another accept thread's admission was left "
               "open";
        EXPECT_EQ(listener->undecidedSocketCount(), 1);
        return;
    }
    FAIL() << "the newcomer came to the silent connection's own accept thread in each of " << attempts
           << " attempts";
}
