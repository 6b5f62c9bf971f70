#include "OpenFileLimit.h"
#include "ServerCoreTestSupport.h"
#include "listener/TcpAcceptThread.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketBound.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray QueueTestRequest = "GET /flood HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Lowers the soft open-file limit of the test process and puts the previous one back.
class QueueTestFileLimit
{
public:
    QueueTestFileLimit() { ::getrlimit(RLIMIT_NOFILE, &m_saved); }
    ~QueueTestFileLimit() { restore(); }

    bool set(qint64 softLimit)
    {
        rlimit lowered = m_saved;
        lowered.rlim_cur = rlim_t(softLimit);
        return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    void restore() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved {};
};

// The number the next descriptor of the process gets.
int queueTestLowestFreeDescriptor()
{
    const int probe = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (probe >= 0)
        ::close(probe);
    return probe;
}

// What the process needs descriptors for while the test holds it at its open-file limit, made
// to happen before: UndefinedBehaviorSanitizer checks an object's type on the first call
// through a pointer to its class, and reads the vtable through a pipe to see that it may; with
// no descriptor free that probe fails and the check reports a false "invalid vptr". The
// listener's calls while it is out of descriptors are made once here, so that their checks are
// known and need nothing then.
void queueTestCheckTypesBeforeTheLimit()
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        QSocketNotifier notifier(ends[0], QSocketNotifier::Read);
        QSocketNotifier *asTheListenerHoldsIt = &notifier;
        asTheListenerHoldsIt->setEnabled(false);
        asTheListenerHoldsIt->setEnabled(true);
        QTimer timer;
        QTimer *asTheListenerHoldsItsTimer = &timer;
        asTheListenerHoldsItsTimer->start(1000);
        asTheListenerHoldsItsTimer->stop();
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// Holds the listener's accept thread before its turns until it is opened: the connections made
// meanwhile wait in the system's queue, as they do while a busy listener does not accept.
class QueueTestAcceptGate
{
public:
    void pass()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        if (!m_isReached) {
            m_isReached = true;
            m_changed.notify_all();
        }
        m_changed.wait(locker, [this] { return m_isOpen; });
    }
    // Until the accept thread is at the gate: it runs, with all Qt made for it at its start.
    bool waitUntilReached(int timeoutMillis)
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        return m_changed.wait_for(
            locker, std::chrono::milliseconds(timeoutMillis), [this] { return m_isReached; });
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_isOpen = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isOpen = false;
    bool m_isReached = false;
};

// A connection's end at the client, as the server sees it.
QString queueTestPeerKey(const QHostAddress &address, quint16 port)
{
    return address.toString() + QLatin1Char(':') + QString::number(port);
}

class TcpListenerQueueTest : public ::testing::Test
{
protected:
    // Given a listening descriptor, the listener takes it over (with the connections waiting
    // there). It accepts nothing until openAcceptGate.
    void startListener(TcpListenerSettings settings, qintptr listeningDescriptor = -1)
    {
        m_acceptGate = std::make_shared<QueueTestAcceptGate>();
        settings.beforeAcceptTurn = [gate = m_acceptGate] { gate->pass(); };
        // The counts of accept calls and turns below are those of one thread.
        if (settings.acceptThreadCount == 0)
            settings.acceptThreadCount = 1;
        m_listener = std::make_unique<TcpListener>(HostPort(QStringLiteral("127.0.0.1"), 0),
            QSslCertificate(), QSslKey(), nullptr, settings, listeningDescriptor);
        ASSERT_TRUE(m_listener->isListening());
        m_port = m_listener->serverPort();
        QObject::connect(m_listener.get(), &TcpListener::newHttpConnection, m_listener.get(),
            [this](QTcpSocket *socket) { onHanded(socket); });
    }

    void TearDown() override
    {
        m_handed.clear();
        m_clients.clear();
        resetListener();
    }

    void openAcceptGate()
    {
        if (m_acceptGate)
            m_acceptGate->open();
    }

    // Its accept thread may be held at the gate: opened first, so that it can end.
    void resetListener()
    {
        openAcceptGate();
        m_listener.reset();
    }

    virtual void onHanded(QTcpSocket *socket) { m_handed.emplace_back(socket); }

    // A client from the source address that has sent its request and waits for the answer;
    // the listener has not accepted it yet (its accept thread is held at the gate, or the
    // listener's event loop did not turn).
    QTcpSocket *connectClient(const QString &sourceAddress)
    {
        auto client = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(client->bind(QHostAddress(sourceAddress), 0)) << sourceAddress.toStdString();
        client->connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
        EXPECT_TRUE(client->waitForConnected(60000));
        client->write(QueueTestRequest);
        EXPECT_TRUE(client->waitForBytesWritten(60000));
        m_clientKeys.push_back(queueTestPeerKey(client->localAddress(), client->localPort()));
        m_clients.push_back(std::move(client));
        return m_clients.back().get();
    }

    // Flood clients from many source addresses.
    void connectFlood(int count, int subnet)
    {
        for (int i = 0; i < count; ++i)
            connectClient(QStringLiteral("127.0.%1.%2").arg(subnet).arg(1 + i % 8));
    }

    qsizetype disconnectedClientCount() const
    {
        return std::count_if(m_clients.cbegin(), m_clients.cend(),
            [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
    }

    std::shared_ptr<QueueTestAcceptGate> m_acceptGate;
    std::unique_ptr<TcpListener> m_listener;
    // Where the clients connect.
    quint16 m_port = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_clients;
    // Address and port of each client, as the server sees them.
    std::vector<QString> m_clientKeys;
    std::vector<std::unique_ptr<QTcpSocket>> m_handed;
};

// The listener's thread takes nothing while the first hand-over is under way: the classified
// sockets pile up to the cap and every further one is closed at once, not queued.
class TcpListenerClassifiedQueueTest : public TcpListenerQueueTest
{
protected:
    // The flood waits in the system's queue before the accept thread's first turn, and these
    // tests count on all of it being accepted in that turn, before the first hand-over: the
    // accept slice, which a loaded machine can end early, is far away here (the slice has its
    // own test).
    void startListener(TcpListenerSettings settings)
    {
        settings.acceptSliceMillis = 600000;
        TcpListenerQueueTest::startListener(settings);
    }

    void onHanded(QTcpSocket *socket) override
    {
        TcpListenerQueueTest::onHanded(socket);
        if (m_handed.size() != 1)
            return;
        m_closedBeforeFirstTaken = closedWhileClassified();
        // Every connection of the flood is accepted, and decided (queued or closed), before this
        // hand-over ends.
        m_allDecidedWhileBusy = m_listener->waitForAcceptedConnections(qint64(m_clients.size()), 60000)
            && m_listener->waitForUndecidedSocketCount(0, 60000)
            && m_listener->waitForOfferedClassifiedSocketCount(m_listener->classifiedSocketCount(), 60000);
        m_queuedWhileBusy = m_listener->classifiedSocketCount();
    }

    bool m_allDecidedWhileBusy = false;
    // Classified sockets closed before the main thread took the first one.
    qint64 m_closedBeforeFirstTaken = -1;

    qint64 closedWhileClassified() const
    {
        return m_listener->classifiedSocketsRefused() + m_listener->classifiedSocketsEvicted();
    }

    // Waits until every client is decided and the queue is taken.
    bool waitAllDecided(size_t clientCount)
    {
        return test_support::runEventLoopUntil(
            [&] {
                return m_handed.size() + size_t(closedWhileClassified()) == clientCount
                    && m_listener->classifiedSocketCount() == 0;
            },
            60000);
    }

    size_t handedFrom(const QString &address) const
    {
        return size_t(std::count_if(m_handed.cbegin(), m_handed.cend(),
            [&](const auto &socket) { return socket->peerAddress() == QHostAddress(address); }));
    }

    int m_queuedWhileBusy = -1;
};

} // namespace

TEST_F(TcpListenerClassifiedQueueTest, ClassifiedSocketsBeyondTheCapAreClosedAndOthersAreStillServed)
{
    constexpr int FloodSize = 40;
    constexpr int Cap = 4;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 2;
    settings.maxClassifiedSocketsWaiting = Cap;
    startListener(settings);
    test_support::LogCapture log;
    connectFlood(FloodSize, 1);
    openAcceptGate();

    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] {
            return m_handed.size() + closedWhileClassified() == FloodSize
                && m_listener->classifiedSocketCount() == 0;
        },
        60000))
        << m_handed.size() << " handed, " << closedWhileClassified() << " closed";
    // The one being handed over, and the cap that waited behind it; the rest was refused or,
    // from an address that held less than another, took that one's place. The cap counts every
    // classified socket the main thread has not taken: when the whole flood was decided before
    // it took the first one (the handshake threads ran ahead on a loaded machine), the first
    // was one of the cap, and one fewer waited behind it.
    EXPECT_TRUE(m_allDecidedWhileBusy);
    const int waitedBehind = m_closedBeforeFirstTaken == FloodSize - Cap ? Cap - 1 : Cap;
    EXPECT_EQ(m_queuedWhileBusy, waitedBehind)
        << m_closedBeforeFirstTaken << " closed before the first was taken";
    EXPECT_EQ(m_handed.size(), size_t(1 + waitedBehind));
    EXPECT_EQ(closedWhileClassified(), FloodSize - 1 - waitedBehind);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this, waitedBehind] { return disconnectedClientCount() == FloodSize - 1 - waitedBehind; }, 60000));
    // A refusal is told once a minute; a newcomer of an address that held less than another took
    // that one's place without a line (which of the two happens depends on the order in which
    // the handshake threads classify the flood's sockets).
    EXPECT_EQ(log.linesContaining(QStringLiteral("Too many classified connections waiting")).size(),
        m_listener->classifiedSocketsRefused() > 0 ? 1 : 0)
        << m_listener->classifiedSocketsRefused() << " refused, " << m_listener->classifiedSocketsEvicted()
        << " evicted";

    // A request from another address is served.
    m_handed.clear();
    QTcpSocket *other = connectClient(QStringLiteral("127.0.2.1"));
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_handed.size() == 1; }, 60000));
    EXPECT_EQ(m_handed.front()->peerAddress(), QHostAddress(QStringLiteral("127.0.2.1")));
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_handed.front()->bytesAvailable() >= QueueTestRequest.size(); }, 60000));
    EXPECT_EQ(m_handed.front()->readAll(), QueueTestRequest);
    EXPECT_EQ(other->state(), QAbstractSocket::ConnectedState);
}

// The queue of classified sockets is shared among peers: a flood of one address or of eight,
// which the busy listener's thread cannot take, may fill it, but the connections of another
// address that come behind it each take the place of the oldest socket of an address that holds
// the most, wait for their turn and are handed over.
TEST_F(TcpListenerClassifiedQueueTest, ClassifiedQueueIsSharedAmongPeers)
{
    constexpr int Cap = 16;
    const QString other = QStringLiteral("127.0.2.1");
    struct Case
    {
        const char *name;
        int floodAddresses;
        int floodSize;
        // The one handed over first, and what waited behind it: one address holds at most an
        // eighth of the queue (its newest beyond it closed), eight fill it.
        size_t maxFloodHanded;
    };
    for (const Case &c : {Case {"one flooding address", 1, 40, 1 + Cap / 8},
             Case {"queue full of eight addresses", 8, 40, 1 + Cap}}) {
        SCOPED_TRACE(c.name);
        m_handed.clear();
        m_clients.clear();
        m_clientKeys.clear();
        resetListener();
        m_queuedWhileBusy = -1;
        TcpListenerSettings settings;
        settings.handshakeThreadCount = 2;
        settings.maxClassifiedSocketsWaiting = Cap;
        startListener(settings);
        for (int i = 0; i < c.floodSize; ++i)
            connectClient(QStringLiteral("127.0.1.%1").arg(1 + i % c.floodAddresses));
        // Behind the flood: two connections of another address.
        QTcpSocket *first = connectClient(other);
        QTcpSocket *second = connectClient(other);
        openAcceptGate();

        ASSERT_TRUE(waitAllDecided(size_t(c.floodSize + 2)))
            << m_handed.size() << " handed, " << closedWhileClassified() << " closed";
        EXPECT_EQ(handedFrom(other), size_t(2));
        EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
        for (const auto &handed : m_handed) {
            if (handed->peerAddress() != QHostAddress(other))
                continue;
            EXPECT_TRUE(test_support::runEventLoopUntil(
                [&] { return handed->bytesAvailable() >= QueueTestRequest.size(); }, 60000));
            EXPECT_EQ(handed->readAll(), QueueTestRequest);
        }
        // The flood filled the queue behind the one being handed over; a connection of the
        // other address that found it full took the place of the oldest flood socket of an
        // address that held the most, which was closed (with the queue served first come, first
        // served, it was refused instead).
        const size_t floodHanded = m_handed.size() - 2;
        EXPECT_LE(floodHanded, c.maxFloodHanded);
        EXPECT_EQ(size_t(closedWhileClassified()), c.floodSize + 2 - m_handed.size());
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return size_t(disconnectedClientCount()) == c.floodSize + 2 - m_handed.size(); }, 60000));
    }
}

// The waiting classified sockets are taken by peers in turn: a connection of another address
// that comes behind a queued flood is handed over next, not after the whole flood.
TEST_F(TcpListenerClassifiedQueueTest, WaitingSocketsAreTakenByPeersInTurn)
{
    constexpr int FloodSize = 20;
    // One peer holds at most an eighth of the queue: room for the whole flood.
    constexpr int Cap = 8 * FloodSize;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 2;
    settings.maxClassifiedSocketsWaiting = Cap;
    startListener(settings);
    for (int i = 0; i < FloodSize; ++i)
        connectClient(QStringLiteral("127.0.1.1"));
    connectClient(QStringLiteral("127.0.2.1"));
    openAcceptGate();

    ASSERT_TRUE(waitAllDecided(FloodSize + 1))
        << m_handed.size() << " handed, " << closedWhileClassified() << " closed";
    EXPECT_TRUE(m_allDecidedWhileBusy);
    // The whole flood waited (the queue had room) while the first was handed over.
    ASSERT_EQ(m_handed.size(), size_t(FloodSize + 1));
    const auto other = std::find_if(m_handed.cbegin(), m_handed.cend(), [](const auto &socket) {
        return socket->peerAddress() == QHostAddress(QStringLiteral("127.0.2.1"));
    });
    ASSERT_NE(other, m_handed.cend());
    // The first, then at most one more of the flood before the other address's turn.
    EXPECT_LE(other - m_handed.cbegin(), 2);
}

// Every connection the system has queued when the accept thread's turn comes is taken in that
// turn, not a small batch of it, as long as the turn's slice of time lasts: a flood would
// otherwise keep the system's queue full and every other peer's connection waiting for a place
// in it. Past the slice the rest waits for the next turn, so that the thread looks between turns
// whether it is to end: with no slice at all, a turn takes one connection, and the others are
// taken in the turns that follow. The connections wait in the queue of a listening socket that
// the listener takes over.
TEST_F(TcpListenerQueueTest, OneTurnTakesEveryQueuedConnectionWithinItsSlice)
{
    // More than a fixed batch of 256 a turn; from 24 addresses, within their shares of the
    // sockets in detection.
    constexpr int Waiting = 600;
    struct Case
    {
        const char *name;
        qint64 sliceMillis;
        // Accept calls and turns until every connection is taken.
        int attempts;
        int turns;
    };
    const Case cases[] = {
        // Each waiting connection and the call that found none left, in one turn.
        {"a slice long enough for them all", 600000, Waiting + 1, 1},
        {"no slice", 0, Waiting, Waiting},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        m_clientKeys.clear();
        const int waitingRoom = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(waitingRoom, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(::bind(waitingRoom, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(waitingRoom, 4096), 0);
        ASSERT_EQ(::getsockname(waitingRoom, reinterpret_cast<sockaddr *>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        for (int i = 0; i < Waiting; ++i)
            connectClient(QStringLiteral("127.0.5.%1").arg(1 + i % 24));

        TcpListenerSettings settings;
        settings.handshakeThreadCount = 1;
        settings.acceptSliceMillis = c.sliceMillis;
        startListener(settings, waitingRoom);
        openAcceptGate();
        // And each is served.
        EXPECT_TRUE(
            test_support::runEventLoopUntil([this] { return m_handed.size() == size_t(Waiting); }, 60000))
            << m_handed.size() << " handed";
        EXPECT_EQ(m_listener->acceptAttempts(), c.attempts);
        EXPECT_EQ(m_listener->acceptTurns(), c.turns);
    }
}

// The turns read the open-file limit again once per period, not each time: a limit lowered
// while the listener accepts holds from the next reading on, and accepting pauses within the
// reserve below it. One silent connection at a time until it does.
TEST_F(TcpListenerQueueTest, ALimitLoweredWhileAcceptingHoldsFromItsNextReading)
{
    constexpr int Reserve = 1000;
    // Each try holds two descriptors (the client's and the server's): they stay well below the
    // lowered limit.
    constexpr int MostTries = 300;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.descriptorReserve = Reserve;
    settings.acceptBackOffMillis = 50;
    settings.openFileLimitLookMillis = 20;
    startListener(settings);
    openAcceptGate();
    std::vector<int> clients;
    const auto connectSilent = [&](int i) {
        clients.push_back(server_core_test::connectFromAddress(
            QHostAddress(QStringLiteral("127.0.9.%1").arg(1 + i % 8)), m_port));
        return clients.back() >= 0;
    };
    ASSERT_TRUE(connectSilent(0));
    ASSERT_TRUE(m_listener->waitForAcceptedConnections(1, 60000));

    test_support::LogCapture log;
    QueueTestFileLimit limit;
    ASSERT_TRUE(limit.set(queueTestLowestFreeDescriptor() + 2 + Reserve));
    int tries = 0;
    while (m_listener->acceptBackOffs() == 0 && tries < MostTries) {
        ++tries;
        ASSERT_TRUE(connectSilent(tries));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] {
                return m_listener->acceptedConnections() == tries + 1 || m_listener->acceptBackOffs() > 0;
            },
            60000))
            << "connection " << tries << " was neither accepted nor refused";
    }
    ASSERT_GE(m_listener->acceptBackOffs(), 1)
        << "the lowered limit was not read again in " << tries << " turns";
    // The line follows the count.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return log.linesContaining(QStringLiteral("is left; accepting pauses")).size() == 1; }, 60000));
    limit.restore();
    for (const int client : clients)
        ::close(client);
}

// Accepting stops while the process is within its descriptor reserve: a flood held open by
// the server does not use the descriptors below the open-file limit; once descriptors are free
// again, accepting goes on and a request from another address is served.
TEST_F(TcpListenerQueueTest, AcceptingStopsWithinTheDescriptorReserve)
{
    constexpr int FloodSize = 30;
    constexpr int Reserve = 100;
    // Descriptors the listener may use above the lowest free one when the flood is in.
    constexpr int Usable = 10;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.descriptorReserve = Reserve;
    settings.acceptBackOffMillis = 50;
    startListener(settings);
    connectFlood(FloodSize, 3);

    QueueTestFileLimit limit;
    const int threshold = queueTestLowestFreeDescriptor() + Usable;
    ASSERT_TRUE(limit.set(threshold + Reserve));
    test_support::LogCapture log;
    openAcceptGate();
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] {
            return m_listener->acceptBackOffs() >= 3 && m_listener->undecidedSocketCount() == 0
                && m_listener->classifiedSocketCount() == 0;
        },
        60000))
        << m_handed.size() << " handed, " << m_listener->acceptBackOffs() << " back-offs";
    // Nothing the listener took lies within the reserve; the rest of the flood waits.
    EXPECT_FALSE(m_handed.empty());
    EXPECT_LT(m_handed.size(), size_t(FloodSize - 1));
    for (const auto &handed : m_handed)
        EXPECT_LT(handed->socketDescriptor(), threshold);
    EXPECT_EQ(log.linesContaining(QStringLiteral("is left; accepting pauses")).size(), 1);

    // Descriptors free again: the waiting flood and a new client of another address are served.
    QSet<QString> handedPorts;
    for (const auto &handed : m_handed)
        handedPorts.insert(queueTestPeerKey(handed->peerAddress(), handed->peerPort()));
    limit.restore();
    m_handed.clear();
    QObject::disconnect(m_listener.get(), &TcpListener::newHttpConnection, nullptr, nullptr);
    bool otherServed = false;
    QObject::connect(
        m_listener.get(), &TcpListener::newHttpConnection, m_listener.get(), [&](QTcpSocket *socket) {
            handedPorts.insert(queueTestPeerKey(socket->peerAddress(), socket->peerPort()));
            otherServed = otherServed || socket->peerAddress() == QHostAddress(QStringLiteral("127.0.2.1"));
            socket->deleteLater();
        });
    connectClient(QStringLiteral("127.0.2.1"));
    // Each client of the flood was served, or closed when it showed the reserve.
    const auto neverServed = [&] {
        return std::count_if(m_clientKeys.cbegin(), m_clientKeys.cend(),
            [&](const QString &key) { return !handedPorts.contains(key); });
    };
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            for (size_t i = 0; i < m_clients.size(); ++i) {
                if (!handedPorts.contains(m_clientKeys[i])
                    && m_clients[i]->state() != QAbstractSocket::UnconnectedState)
                    return false;
            }
            return otherServed;
        },
        60000))
        << neverServed() << " not served";
    EXPECT_GE(neverServed(), 1);
    EXPECT_LE(neverServed(), m_listener->acceptBackOffs());
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Accepting connections again")));
}

// The default bound of sockets in detection follows the descriptors the process has left below
// its reserve as the listener starts: silent connections beyond it give way to newcomers, the one
// silent longest first, so that a request that comes behind more silent connections than those
// descriptors hold is served long before their time limit. A bound the descriptors could not hold
// was never reached: accepting paused at the reserve with every silent connection in its place,
// and the request waited in the system's queue behind them.
TEST_F(TcpListenerQueueTest, SilentConnectionsBeyondWhatTheDescriptorsHoldGiveWayToANewcomer)
{
    constexpr int Silent = 40;
    constexpr int Reserve = 100;
    // Descriptors below the reserve once every client is connected.
    constexpr int Free = 20;
    // A listening socket of the test's, so that every client waits in its queue before the
    // listener starts under the limit: the silent ones first, each from an address of its own,
    // then the request.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 4096), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
    std::vector<int> silent;
    for (int i = 0; i < Silent; ++i) {
        silent.push_back(server_core_test::connectFromAddress(
            QHostAddress(QStringLiteral("127.0.7.%1").arg(1 + i)), m_port));
        ASSERT_GE(silent.back(), 0) << i;
    }
    connectClient(QStringLiteral("127.0.8.1"));

    QueueTestFileLimit limit;
    ASSERT_TRUE(limit.set(queueTestLowestFreeDescriptor() + Free + Reserve));
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.descriptorReserve = Reserve;
    settings.acceptBackOffMillis = 50;
    // Far beyond the test: no silent connection is closed for its time limit.
    settings.detectionTimeoutMillis = 3600000;
    startListener(settings, listening);
    const int bound = m_listener->maxUndecidedSockets();
    openAcceptGate();
    const bool isServed = test_support::runEventLoopUntil([this] { return !m_handed.empty(); }, 60000);
    const int keptSilent = m_listener->undecidedSocketCountAt(UndecidedSocketCounter::Progress::Silent);
    limit.restore();
    EXPECT_LE(bound, Free / 2) << "the bound of sockets in detection";
    ASSERT_TRUE(isServed) << "the request waited behind " << Silent << " silent connections, "
                          << m_listener->acceptBackOffs() << " back-offs, a bound of " << bound;
    EXPECT_EQ(m_handed.front()->peerAddress(), QHostAddress(QStringLiteral("127.0.8.1")));
    EXPECT_EQ(m_listener->acceptBackOffs(), 0);
    EXPECT_GE(keptSilent, 1);
    EXPECT_LT(keptSilent, Silent);
    // The oldest gave way, the newest kept its place.
    EXPECT_TRUE(server_core_test::isClosedByServer(silent.front(), QDeadlineTimer(60000)))
        << "the connection silent longest kept its place";
    EXPECT_FALSE(server_core_test::isClosedByServer(silent.back(), QDeadlineTimer(0)))
        << "the newest silent connection gave way";
    for (const int client : silent)
        ::close(client);
}

// Out of descriptors, accepting pauses and looks again after a back-off: the failures cost a
// bounded number of accept calls and one log line, and accepting resumes once descriptors are
// free.
TEST_F(TcpListenerQueueTest, OutOfDescriptorsAcceptingBacksOffAndResumes)
{
    constexpr int ClientCount = 5;
    constexpr int BackOffs = 5;
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.descriptorReserve = 0;
    settings.acceptBackOffMillis = 20;
    startListener(settings);
    connectFlood(ClientCount, 4);

    test_support::LogCapture log;
    queueTestCheckTypesBeforeTheLimit();
    // The accept thread makes its event dispatcher (descriptors of its own) as it starts, which
    // a loaded machine can put off past the start of the listener: it must have started before
    // no descriptor is free, or the dispatcher cannot be made and the process aborts.
    ASSERT_TRUE(m_acceptGate->waitUntilReached(60000));
    QueueTestFileLimit limit;
    // No descriptor is free below the limit: the clients are connected and the listener holds
    // what it needs, and nothing of the test opens a descriptor until the limit is back.
    ASSERT_TRUE(limit.set(queueTestLowestFreeDescriptor()));
    openAcceptGate();
    const bool backedOff = test_support::runEventLoopUntil(
        [this] { return m_listener->acceptBackOffs() >= BackOffs || m_listener->acceptAttempts() >= 1000; },
        60000);
    const qint64 attempts = m_listener->acceptAttempts();
    const int backOffs = m_listener->acceptBackOffs();
    const qint64 handedMeanwhile = qint64(m_handed.size());
    limit.restore();
    ASSERT_TRUE(backedOff);
    EXPECT_GE(backOffs, BackOffs);
    // The first failure pauses accepting; each later look costs no accept call. A descriptor
    // that another thread of the test process closes meanwhile (a lingering socket of an
    // earlier test) lets one connection through, and the next accept fails and pauses again:
    // at most two calls per connection taken, never a spin.
    EXPECT_LE(attempts, 1 + 2 * handedMeanwhile);
    EXPECT_LE(handedMeanwhile, ClientCount);
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Cannot accept connections: Too many open files")).size(), 1);

    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_handed.size() == ClientCount; }, 60000));
    EXPECT_EQ(disconnectedClientCount(), 0);
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Accepting connections again")));
}

// The reserve in force below an open-file limit: the automatic one is 256, or a quarter of a
// limit below 1,024; a configured one is kept while it is below the limit, and is a quarter of
// it when it would leave nothing to accept with.
TEST(TcpListenerDescriptorReserveTest, TheReserveIsScaledDownBelowALowLimit)
{
    constexpr int Automatic = TcpAcceptThread::AutomaticDescriptorReserve;
    struct Case
    {
        int configured;
        qint64 limit;
        int reserve;
    };
    const std::vector<Case> cases = {
        {Automatic, 1048576, 256},
        {Automatic, 1024, 256},
        {Automatic, 1000, 250},
        {Automatic, 255, 63},
        {Automatic, 100, 25},
        {Automatic, 3, 0},
        {Automatic, -1, 0},
        {100, 130, 100},
        {0, 100, 0},
        {256, 256, 64},
        {256, 200, 50},
        {300, 1024, 300},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TcpAcceptThread::descriptorReserveFor(c.configured, c.limit), c.reserve)
            << c.configured << " below " << c.limit;
    }
}

// The default bound of sockets in detection follows the machine: half the descriptors below the
// open-file limit that its reserve and those the process holds already leave, and no more than a
// share of the memory at what a place costs in its handshake; whichever can be read, at least one place. A
// listener under a limit of 1,024 takes it unless its settings give their own.
TEST(TcpListenerDescriptorReserveTest, TheDefaultPoolFollowsTheDescriptorsAndTheMemory)
{
    constexpr qint64 GiB = 1LL << 30;
    struct Case
    {
        const char *name;
        qint64 limit;
        int reserve;
        qint64 held;
        qint64 memory;
        int bound;
    };
    const std::vector<Case> cases = {
        {"half the descriptors the reserve leaves", 20000, 256, 0, 64 * GiB, 9872},
        {"and the process holds", 20000, 256, 32, 64 * GiB, 9856},
        {"under a low limit", 1024, 256, 32, 64 * GiB, 368},
        {"under a limit of 64", 64, 16, 31, 64 * GiB, 8},
        {"the process holds all the reserve leaves", 64, 16, 48, 64 * GiB, 1},
        {"the memory of a small machine", 1048576, 256, 32, GiB, 1024},
        {"an unknown limit: the memory alone", -1, 0, 32, GiB, 1024},
        {"an unknown memory: the descriptors alone", 20000, 256, 32, -1, 9856},
        {"neither known", -1, 0, 32, -1, UndecidedSocketBound::UnknownMachineBound},
        {"at least one place", 64, 16, 0, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UndecidedSocketBound::boundFor(c.limit, c.reserve, c.held, c.memory), c.bound) << c.name;

    ASSERT_GE(UndecidedSocketBound::machineMemoryBytes(), GiB) << "the machine's memory cannot be read";
    QueueTestFileLimit limit;
    ASSERT_TRUE(limit.set(1024));
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.acceptThreadCount = 1;
    const int held = queueTestLowestFreeDescriptor();
    ASSERT_LT(held, 700) << "the test process holds too many descriptors for a limit of 1,024";
    // The listener's own: its handshake thread's event loop, its accept thread's wait, wake and
    // event loop, and the listening socket.
    EXPECT_EQ(UndecidedSocketBound::listenerDescriptors(1, 1), 5);
    EXPECT_EQ(UndecidedSocketBound::listenerDescriptors(8, 4), 22);
    EXPECT_EQ(server_core_test::loopbackListener(settings)->maxUndecidedSockets(),
        (1024 - 256 - held - UndecidedSocketBound::listenerDescriptors(1, 1)) / 2);
    settings.maxUndecidedSockets = 5000;
    EXPECT_EQ(server_core_test::loopbackListener(settings)->maxUndecidedSockets(), 5000);
}

// Under a low open-file limit the listener says as it starts that its reserve is a quarter of
// the limit, and accepting stops within that reserve: nothing it takes lies there.
TEST_F(TcpListenerQueueTest, ALowOpenFileLimitScalesTheDescriptorReserveDown)
{
    constexpr int FloodSize = 40;
    // Descriptors the listener may use above the lowest free one when the flood is in: its own
    // threads' and the connections it takes.
    constexpr int Usable = 24;
    // A listening socket of the test's, so that the flood waits in its queue before the
    // listener starts under the limit.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 4096), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr *>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
    connectFlood(FloodSize, 6);

    QueueTestFileLimit limit;
    // The limit whose quarter leaves about Usable descriptors above the lowest free one.
    const qint64 fileLimit = (qint64(queueTestLowestFreeDescriptor() + Usable) * 4 + 2) / 3;
    const qint64 threshold = fileLimit - fileLimit / 4;
    if (fileLimit >= 1024)
        GTEST_SKIP() << "the test process holds too many descriptors for a limit below 1,024";
    test_support::LogCapture log;
    ASSERT_TRUE(limit.set(fileLimit));
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    settings.acceptBackOffMillis = 50;
    // Room in detection for the whole flood: the descriptors run out first.
    settings.maxUndecidedSockets = 1000;
    startListener(settings, listening);
    EXPECT_EQ(log.linesContaining(
                     QStringLiteral("The open-file limit of %1 leaves a reserve of %2 file descriptors")
                         .arg(fileLimit)
                         .arg(fileLimit / 4))
                  .size(),
        1);
    openAcceptGate();
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] {
            return m_listener->acceptBackOffs() >= 3 && m_listener->undecidedSocketCount() == 0
                && m_listener->classifiedSocketCount() == 0;
        },
        60000))
        << m_handed.size() << " handed, " << m_listener->acceptBackOffs() << " back-offs";
    EXPECT_FALSE(m_handed.empty());
    EXPECT_LT(m_handed.size(), size_t(FloodSize));
    for (const auto &handed : m_handed)
        EXPECT_LT(handed->socketDescriptor(), threshold);
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Only the reserve of %1 file descriptors").arg(fileLimit / 4))
            .size(),
        1);
}
