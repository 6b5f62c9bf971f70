#include "ServerCoreTestSupport.h"
#include "diagnostics/PeerLogLimiter.h"
#include "listener/TcpListener.h"
#include "prime/HostPort.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How many of the clients' connections the server ends (end of stream or reset), without the
// calling thread's event loop. The wait goes on while connections keep ending: it gives up
// only when none has ended for the idle time-out, so however long a loaded machine takes for
// thousands, only a server that stops closing them ends it.
int acceptThreadTestCountClosedByServer(const std::vector<int> &clients, int idleTimeoutMillis = 30000)
{
    std::vector<pollfd> open;
    for (const int client : clients)
        open.push_back(pollfd {client, POLLIN, 0});
    int closed = 0;
    QDeadlineTimer idle(idleTimeoutMillis);
    while (!open.empty() && !idle.hasExpired()) {
        const int ready
            = ::poll(open.data(), nfds_t(open.size()), int(qMin<qint64>(idle.remainingTime(), 100)));
        if (ready <= 0)
            continue;
        for (auto it = open.begin(); it != open.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            it->revents = 0;
            char byte = 0;
            const ssize_t read = ::recv(it->fd, &byte, 1, MSG_DONTWAIT);
            if (read == 0 || (read < 0 && errno == ECONNRESET)) {
                ++closed;
                idle.setRemainingTime(idleTimeoutMillis);
                it = open.erase(it);
            } else if (read < 0 && errno != EAGAIN && errno != EINTR) {
                // Neither open nor closed by the server: left as it is.
                it = open.erase(it);
            } else {
                ++it;
            }
        }
    }
    return closed;
}

// The process's policy for lines about peers, in a table of the test's own.
std::shared_ptr<PeerLogLimiter> acceptThreadTestOwnLogTable()
{
    return std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {PeerLogLimiter::DefaultExactLines,
        PeerLogLimiter::DefaultIntervalMillis, PeerLogLimiter::DefaultMaxEntries,
        PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
}

// Holds the first turn of the accept threads until released (the listener's end releases it
// too, when settings come through hold()).
class AcceptTurnHold
{
public:
    void hold(TcpListenerSettings *settings)
    {
        settings->beforeAcceptTurn = [this] {
            std::unique_lock<std::mutex> locker(m_mutex);
            if (m_isHeld)
                return;
            m_isHeld = true;
            m_changed.notify_all();
            m_changed.wait(locker, [this] { return m_isReleased; });
        };
        settings->onAcceptingEnds = [this] { release(); };
    }
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        return m_changed.wait_for(locker, std::chrono::seconds(60), [this] { return m_isHeld; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_isReleased = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isHeld = false;
    bool m_isReleased = false;
};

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
    // A table of lines about peers of its own: the process's logs at most its size a minute,
    // which repeated runs of the tests of one process within a minute would use up.
    settings.peerLogLimiter = acceptThreadTestOwnLogTable();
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
        const int client = server_core_test::connectFromAddress(source, listener->serverPort());
        ASSERT_GE(client, 0) << i;
        clients.push_back(client);
        EXPECT_EQ(::send(client, "HELLO123", 8, MSG_NOSIGNAL), 8);
    }
    const int closed = acceptThreadTestCountClosedByServer(clients);
    for (const int client : clients)
        ::close(client);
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

// Accepting goes on while one accept thread cannot take its turn, as a thread of a busy machine
// waits for its share of a core: the listener has more than one, and a connection wakes one that
// waits. With one thread alone, a flood that it fell behind kept the system's queue full and
// honest clients' connections were dropped there.
TEST(TcpListenerAcceptThreadTest, ConnectionsAreAcceptedWhileOneAcceptThreadIsHeld)
{
    constexpr int Junk = 20;
    static int runs = 0;
    const int run = runs++;
    AcceptTurnHold turnHold;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    // Two, whatever the processors: one is held, the other accepts.
    settings.acceptThreadCount = 2;
    settings.peerLogLimiter = acceptThreadTestOwnLogTable();
    // The first turn is held until the listener ends.
    turnHold.hold(&settings);
    std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());

    // The first connection wakes a thread, whose turn is held.
    const int first = server_core_test::connectFromAddress(
        QHostAddress(QStringLiteral("127.61.%1.1").arg(run)), listener->serverPort());
    ASSERT_GE(first, 0);
    ASSERT_TRUE(turnHold.waitUntilHeld()) << "no accept thread took a turn for the first connection";
    // Junk from other addresses is still accepted and closed; each close starts the bound of
    // the wait for the next one anew.
    std::vector<int> clients;
    for (int i = 0; i < Junk; ++i) {
        const int client = server_core_test::connectFromAddress(
            QHostAddress(QStringLiteral("127.61.%1.%2").arg(run).arg(2 + i)), listener->serverPort());
        ASSERT_GE(client, 0) << i;
        EXPECT_EQ(::send(client, "HELLO123", 8, MSG_NOSIGNAL), 8);
        clients.push_back(client);
    }
    int closed = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
        // Once one has waited in vain, the rest are not waited for.
        if (closed == int(i) && server_core_test::isClosedByServer(clients[i], QDeadlineTimer(30000)))
            ++closed;
        ::close(clients[i]);
    }
    EXPECT_EQ(closed, Junk) << "connections waited in the system's queue while one accept thread was held";
    ::close(first);
    turnHold.release();
    listener.reset();
}

// The first accept thread alone waits for the listening socket; the others stand by and take no
// turn while it is away for less than their look period, so that a connection wakes one thread,
// not each idle one the moment it comes, before its bytes (and again for them). Held here while
// junk connections queue, the first thread then takes them all; with the others still waiting
// for the listening socket, they would have taken them meanwhile.
TEST(TcpListenerAcceptThreadTest, OtherAcceptThreadsTakeNoTurnWhileTheFirstIsAwayBriefly)
{
    constexpr int Junk = 20;
    static int runs = 0;
    const int run = runs++;
    AcceptTurnHold turnHold;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.acceptThreadCount = 4;
    // Longer than the test: the first thread is never behind for the others.
    settings.acceptStandbyLookMillis = 3600000;
    // So is the slice: a turn that a loaded machine ends at its slice leaves a queue, which calls
    // another thread in at once (1 run in 40 at load 25, with the lines about the junk).
    settings.acceptSliceMillis = 600000;
    settings.peerLogLimiter = acceptThreadTestOwnLogTable();
    turnHold.hold(&settings);
    // The threads that took turns.
    std::mutex turnsMutex;
    std::set<std::thread::id> turnThreads;
    settings.beforeAcceptTurn = [held = settings.beforeAcceptTurn, &turnsMutex, &turnThreads] {
        {
            std::lock_guard<std::mutex> locker(turnsMutex);
            turnThreads.insert(std::this_thread::get_id());
        }
        held();
    };
    std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());

    std::vector<int> clients;
    for (int i = 0; i < Junk; ++i) {
        const int client = server_core_test::connectFromAddress(
            QHostAddress(QStringLiteral("127.63.%1.%2").arg(run).arg(1 + i)), listener->serverPort());
        ASSERT_GE(client, 0) << i;
        EXPECT_EQ(::send(client, "HELLO123", 8, MSG_NOSIGNAL), 8);
        clients.push_back(client);
        if (i == 0)
            ASSERT_TRUE(turnHold.waitUntilHeld()) << "no accept thread took a turn for the first connection";
    }
    turnHold.release();
    EXPECT_EQ(acceptThreadTestCountClosedByServer(clients), Junk);
    for (const int client : clients)
        ::close(client);
    listener.reset();
    EXPECT_EQ(turnThreads.size(), size_t(1)) << "the other accept threads took turns while the first kept up";
}

// A turn that ends at its bounds leaves connections waiting: one of the other accept threads
// takes a turn at once, however long their look period. Each turn here takes one connection
// (no slice), from a queue that waited before the listener took the listening socket over; the
// first thread's second turn waits until another thread has taken one.
TEST(TcpListenerAcceptThreadTest, ATurnEndedAtItsBoundsCallsAnotherAcceptThreadIn)
{
    constexpr int Junk = 40;
    static int runs = 0;
    const int run = runs++;
    const int waitingRoom = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(waitingRoom, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(waitingRoom, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(waitingRoom, 4096), 0);
    ASSERT_EQ(::getsockname(waitingRoom, reinterpret_cast<sockaddr *>(&address), &length), 0);
    std::vector<int> clients;
    for (int i = 0; i < Junk; ++i) {
        const int client = server_core_test::connectFromAddress(
            QHostAddress(QStringLiteral("127.64.%1.%2").arg(run).arg(1 + i)), ntohs(address.sin_port));
        ASSERT_GE(client, 0) << i;
        EXPECT_EQ(::send(client, "HELLO123", 8, MSG_NOSIGNAL), 8);
        clients.push_back(client);
    }

    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.acceptThreadCount = 2;
    settings.acceptSliceMillis = 0;
    // Longer than the test: only the queue calls the other thread in.
    settings.acceptStandbyLookMillis = 3600000;
    settings.peerLogLimiter = acceptThreadTestOwnLogTable();
    std::mutex turnsMutex;
    std::condition_variable turnsChanged;
    std::vector<std::thread::id> turnThreads;
    const auto otherThreadTurns = [&turnThreads] {
        return std::count_if(turnThreads.cbegin(), turnThreads.cend(),
            [&turnThreads](const std::thread::id &id) { return id != turnThreads.front(); });
    };
    settings.beforeAcceptTurn = [&] {
        std::unique_lock<std::mutex> locker(turnsMutex);
        turnThreads.push_back(std::this_thread::get_id());
        turnsChanged.notify_all();
        if (turnThreads.size() == 2 && turnThreads.back() == turnThreads.front()) {
            turnsChanged.wait_for(locker, std::chrono::seconds(60), [&] { return otherThreadTurns() > 0; });
        }
    };
    std::unique_ptr<TcpListener> listener
        = std::make_unique<TcpListener>(HostPort(QStringLiteral("127.0.0.1"), 0), QSslCertificate(),
            QSslKey(), nullptr, settings, waitingRoom);
    ASSERT_TRUE(listener->isListening());
    EXPECT_EQ(acceptThreadTestCountClosedByServer(clients), Junk);
    for (const int client : clients)
        ::close(client);
    listener.reset();
    EXPECT_GE(otherThreadTurns(), 1) << "no other accept thread took a turn while a queue waited";
}

// A connection its peer resets while it waits in the system's queue is still accepted, with
// its peer's address, but reading it fails as though nothing had come: it is closed at once and
// said so, and holds no place in detection.
TEST(TcpListenerAcceptThreadTest, ConnectionResetBeforeItIsTakenIsClosedAndTold)
{
    static int runs = 0;
    const int run = runs++;
    AcceptTurnHold turnHold;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.acceptThreadCount = 1;
    settings.peerLogLimiter = acceptThreadTestOwnLogTable();
    // The turn is held until the peer has reset its connection.
    turnHold.hold(&settings);
    test_support::LogCapture log;
    std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());

    const int client = server_core_test::connectFromAddress(
        QHostAddress(QStringLiteral("127.62.%1.1").arg(run)), listener->serverPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(turnHold.waitUntilHeld()) << "no accept thread took a turn for the connection";
    // Closed with no time to linger: the reset reaches the server's end over loopback before
    // close returns.
    const linger reset {1, 0};
    ASSERT_EQ(::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset)), 0);
    ::close(client);
    turnHold.release();

    ASSERT_TRUE(listener->waitForAcceptedConnections(1, 60000)) << "the reset connection was not accepted";
    EXPECT_EQ(log.linesContaining(QStringLiteral("whose peer has gone")).size(), 1)
        << "a connection reset before it was taken was not told";
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Unknown protocol on")).isEmpty());
    EXPECT_EQ(listener->undecidedSocketCount(), 0) << "a reset connection holds a place in detection";
    listener.reset();
}

// A listener deleted, or retired, while connections pour in ends its accept thread first: the
// listening socket is closed after it (nothing is accepted any more), and every connection it
// accepted is closed or handed on. Deleted, it closes what it still held: the flood's connections
// have sent too little for a decision, and none is left open (one the system queued and nobody
// took is reset as the listening socket closes).
TEST(TcpListenerAcceptThreadTest, ListenerEndsItsAcceptThreadWhileConnectionsPourIn)
{
    // Enough for the flood to be under way at the end, few enough for the test's descriptors.
    constexpr int MaxHeldClients = 2000;
    // How long the wait for a held turn lasts without a connection made or accepted, and how
    // long a held turn waits for the end to begin: only a failing wait lasts either.
    constexpr int IdleTimeoutMillis = 30000;
    constexpr int HeldTurnTimeoutMillis = 60000;
    for (const bool retire : {false, true}) {
        SCOPED_TRACE(retire ? "retired" : "deleted");
        test_support::LogCapture log;
        TcpListenerSettings settings;
        settings.handshakeThreadCount = 1;
        // Nothing is closed for its silence while the test runs: what is closed, the end closed.
        settings.detectionTimeoutMillis = retire ? settings.detectionTimeoutMillis : 600000;
        // Every turn of the accept thread finds the listening socket still listening, and none
        // comes after the listener has gone. As the listener ends, a turn is under way: it is
        // held until the accept thread has been told to end, and the socket must still be
        // listening then (the listener closes it only once the thread has ended).
        std::atomic<int> listeningDescriptor {-1};
        std::atomic<bool> isListenerGone {false};
        std::atomic<int> turnsWithoutListeningSocket {0};
        // Under endMutex: whether the next turn is to be held, whether one is, whether the
        // listener's end has begun (its accept thread told to end), and whether the held turn
        // gave up waiting for it.
        std::mutex endMutex;
        std::condition_variable endChanged;
        bool isEnding = false;
        bool isTurnHeld = false;
        bool hasEndBegun = false;
        bool hasHeldTurnGivenUp = false;
        settings.beforeAcceptTurn = [&] {
            const auto isListening = [descriptor = listeningDescriptor.load()] {
                int isAccepting = 0;
                socklen_t size = sizeof(isAccepting);
                return descriptor < 0
                    || (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &isAccepting, &size) == 0
                        && isAccepting == 1);
            };
            {
                std::unique_lock<std::mutex> locker(endMutex);
                if (isEnding && !isTurnHeld) {
                    isTurnHeld = true;
                    endChanged.notify_all();
                    hasHeldTurnGivenUp = !endChanged.wait_for(locker,
                        std::chrono::milliseconds(HeldTurnTimeoutMillis), [&] { return hasEndBegun; });
                }
            }
            if (isListenerGone.load() || !isListening())
                ++turnsWithoutListeningSocket;
        };
        settings.onAcceptingEnds = [&] {
            {
                std::lock_guard<std::mutex> locker(endMutex);
                hasEndBegun = true;
            }
            endChanged.notify_all();
        };
        std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        listeningDescriptor = int(listener->socketDescriptor());
        const quint16 port = listener->serverPort();
        std::atomic<bool> stop {false};
        std::atomic<int> connected {0};
        // Ends the listener (retires or deletes it) while a turn is held. Every turn that starts
        // once the end is asked for is held before it counts: a second turn counted without
        // one held is a turn that went by without the hook. The wait gives up only when the
        // accept thread makes no turn for the idle time-out (the flood's own connections do
        // not count: they come whether or not the listener moves).
        const auto endWhileATurnIsHeld = [&](const std::function<void()> &end) {
            std::unique_lock<std::mutex> locker(endMutex);
            isEnding = true;
            const qint64 turnsAtStart = listener->acceptTurns();
            qint64 lastTurns = turnsAtStart;
            QDeadlineTimer idle(IdleTimeoutMillis);
            bool hasTurnPassedUnheld = false;
            while (!isTurnHeld) {
                const qint64 turns = listener->acceptTurns();
                if (turns >= turnsAtStart + 2 && !isTurnHeld) {
                    lastTurns = turns;
                    hasTurnPassedUnheld = true;
                    break;
                }
                if (turns != lastTurns) {
                    lastTurns = turns;
                    idle.setRemainingTime(IdleTimeoutMillis);
                } else if (idle.hasExpired()) {
                    break;
                }
                endChanged.wait_for(locker, std::chrono::milliseconds(10));
            }
            const bool wasTurnHeld = isTurnHeld;
            locker.unlock();
            EXPECT_FALSE(hasTurnPassedUnheld) << lastTurns - turnsAtStart
                                              << " turns of the accept thread were counted once the end was "
                                                 "asked for, none held by the turn hook";
            EXPECT_TRUE(wasTurnHeld || hasTurnPassedUnheld)
                << "the accept thread made no turn for " << IdleTimeoutMillis
                << " ms while connections poured in";
            end();
        };
        // Deleted: the connections stay open on the flood's side, having sent too little for a
        // decision; retired: junk, closed at once.
        std::vector<int> heldClients;
        std::thread flood([&] {
            for (int i = 0; !stop.load(); ++i) {
                const QHostAddress source(QStringLiteral("127.0.%1.%2").arg(50 + i % 2).arg(1 + i % 200));
                const int client = server_core_test::connectFromAddress(source, port);
                if (client < 0)
                    continue;
                ++connected;
                if (retire || heldClients.size() >= size_t(MaxHeldClients)) {
                    ::send(client, "HELLO123", 8, MSG_NOSIGNAL);
                    ::close(client);
                    continue;
                }
                // Silent, or the start of a TLS record: either waits for more.
                if (i % 2 == 1)
                    ::send(client, "\x16\x03\x01", 3, MSG_NOSIGNAL);
                heldClients.push_back(client);
            }
        });
        // Not an assertion: the flood's thread is joined below whatever happens.
        EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return listener->acceptAttempts() >= 100; }, [&] { return listener->acceptAttempts(); }))
            << "the accept thread stopped at " << listener->acceptAttempts() << " accept calls";
        if (retire) {
            bool drained = false;
            QObject::connect(listener.get(), &TcpListener::drained, listener.get(), [&] { drained = true; });
            endWhileATurnIsHeld([&] { listener->retire(); });
            const qint64 attempts = listener->acceptAttempts();
            EXPECT_FALSE(listener->isListening());
            EXPECT_TRUE(test_support::runEventLoopUntil([&] { return drained; }, 60000));
            EXPECT_EQ(listener->acceptAttempts(), attempts);
        }
        if (retire)
            listener.reset();
        else
            endWhileATurnIsHeld([&] { listener.reset(); });
        isListenerGone = true;
        stop = true;
        flood.join();
        EXPECT_GT(connected.load(), 0);
        EXPECT_FALSE(hasHeldTurnGivenUp)
            << "the held turn of the accept thread was not told that the listener's end had begun";
        EXPECT_EQ(turnsWithoutListeningSocket.load(), 0)
            << "the listening socket was closed while a turn of the accept thread was under way";
        EXPECT_FALSE(log.contains(QStringLiteral("Cannot accept connections")))
            << "the accept thread went on accepting on a closed socket";
        if (!retire) {
            EXPECT_GT(heldClients.size(), 0u);
            // A connection whose handshake the system was completing as the listening socket
            // closed may be dropped on the server's side without a word to the client; a byte
            // sent to it is answered with a reset. It is the first byte of a TLS record, for
            // which anything of the listener still alive would wait.
            for (const int client : heldClients)
                ::send(client, "\x16", 1, MSG_NOSIGNAL);
            const int leftOpen = int(heldClients.size()) - acceptThreadTestCountClosedByServer(heldClients);
            for (const int client : heldClients)
                ::close(client);
            EXPECT_EQ(leftOpen, 0) << "of " << heldClients.size()
                                   << " connections the deleted listener had, some were left open";
        }
    }
}

// A connection that had sent nothing when it was accepted waits for its first bytes on the
// accept thread, as a bare descriptor: bytes that begin no protocol are closed there, and so is
// a peer that leaves or stays silent past the time limit, without ever reaching a handshake
// thread's detection (where a socket object is made for it); a request goes on to detection
// and is handed over. Each client is admitted as a silent socket before it sends anything.
TEST(TcpListenerAcceptThreadTest, WhatComesAfterAcceptDecidesOnTheAcceptThread)
{
    enum class Then { Sends, Leaves, StaysSilent };
    struct Case
    {
        const char *name;
        Then then;
        QByteArray bytes;
        bool handedOver;
        bool logsUnknown;
    };
    const std::vector<Case> cases = {
        {"eight bytes of junk", Then::Sends, QByteArray("HELLO123"), false, true},
        {"one byte of no protocol", Then::Sends, QByteArray("Z"), false, true},
        {"a request head", Then::Sends, QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), true, false},
        {"the peer leaves", Then::Leaves, QByteArray(), false, false},
        {"silent past the time limit", Then::StaysSilent, QByteArray(), false, false},
    };
    // Addresses no other test (nor an earlier run of this one) has used: the lines about peers
    // are limited per address for the whole process.
    static int runs = 0;
    const int run = runs++;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        TcpListenerSettings settings;
        settings.handshakeThreadCount = 1;
        // A table of lines about peers of its own: the process's logs at most its size a minute,
        // which repeated runs of the tests of one process within a minute would use up.
        settings.peerLogLimiter = acceptThreadTestOwnLogTable();
        // Only the silent client meets the limit.
        settings.detectionTimeoutMillis = c.then == Then::StaysSilent ? 200 : 600000;
        const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        std::vector<std::unique_ptr<QTcpSocket>> handed;
        QObject::connect(listener.get(), &TcpListener::newHttpConnection, listener.get(),
            [&handed](QTcpSocket *socket) { handed.emplace_back(socket); });
        test_support::LogCapture log;

        const QString address = QStringLiteral("127.61.%1.%2").arg(run).arg(1 + i);
        const int client
            = server_core_test::connectFromAddress(QHostAddress(address), listener->serverPort());
        ASSERT_GE(client, 0);
        ASSERT_TRUE(listener->waitForAcceptedConnections(1, 60000));
        EXPECT_EQ(listener->undecidedSocketCount(), 1) << "admitted as a silent socket";
        switch (c.then) {
        case Then::Sends:
            EXPECT_EQ(
                ::send(client, c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL), c.bytes.size());
            break;
        case Then::Leaves:
            ::shutdown(client, SHUT_WR);
            break;
        case Then::StaysSilent:
            break;
        }
        if (c.handedOver) {
            EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !handed.empty(); }));
        } else {
            EXPECT_TRUE(server_core_test::isClosedByServer(client, QDeadlineTimer(60000)))
                << "the server did not close the connection";
        }
        ::close(client);
        EXPECT_TRUE(listener->waitForUndecidedSocketCount(0, 60000));
        EXPECT_EQ(listener->connectionsHandedToDetection(), c.handedOver ? 1 : 0);
        EXPECT_EQ(handed.size(), c.handedOver ? 1U : 0U);
        EXPECT_EQ(log.linesContaining(QStringLiteral("Unknown protocol on ") + address).size(),
            c.logsUnknown ? 1 : 0);
    }
}
