#include "listener/TcpHandshakeThread.h"
#include "listener/TcpListener.h"
#include "listener/UndecidedSocketCounter.h"
#include "test_support/EventLoopWaiter.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using HandOverTestPlace = std::shared_ptr<UndecidedSocketCounter::Place>;

// Keeps the descriptors it accepts instead of making sockets of them.
class HandOverTestAcceptor : public QTcpServer
{
public:
    std::vector<qintptr> descriptors;

protected:
    void incomingConnection(qintptr descriptor) override { descriptors.push_back(descriptor); }
};

} // namespace

// A socket whose place among the undecided sockets gives way after it was classified, and whose
// close has already run on its thread when the hand-over comes, is never handed over: it does
// not reach the listener's queue, and the next socket of the same thread is handed over alone.
TEST(TcpListenerHandOverTest, ASocketWhosePlaceGaveWayAfterItsClassificationIsNeverHandedOver)
{
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 1;
    TcpListener listener(
        HostPort(QStringLiteral("127.0.0.1"), 0), QSslCertificate(), QSslKey(), nullptr, settings);
    ASSERT_TRUE(listener.isListening());
    std::vector<std::unique_ptr<QTcpSocket>> handed;
    QObject::connect(&listener, &TcpListener::newHttpConnection, &listener,
        [&handed](QTcpSocket *socket) { handed.emplace_back(socket); });

    const QHostAddress evicted(QStringLiteral("127.0.3.1"));
    const QHostAddress served(QStringLiteral("127.0.3.2"));
    // Room for sixteen sockets in detection, two of them per peer.
    const auto counter = std::make_shared<UndecidedSocketCounter>(16, 2, [] { return qint64(0); });
    std::atomic<int> hookRuns {0};
    TcpProtocolDetector::Setup setup;
    setup.listener = &listener;
    setup.listenerThread = listener.thread();
    setup.undecidedSockets = counter;
    setup.detectionTimeoutMillis = 600000;
    setup.beforeHandOver = [&](QTcpSocket *socket) {
        ++hookRuns;
        if (socket->peerAddress() != evicted)
            return;
        // The pool fills up, the socket's peer holding two (the socket the oldest): another
        // peer's newcomer takes the place of that peer's oldest, whatever it has shown, and the
        // close that this posts runs before the hand-over goes on, as when it came first in the
        // thread's queue.
        using Progress = UndecidedSocketCounter::Progress;
        std::vector<HandOverTestPlace> fillers(15);
        ASSERT_EQ(counter->tryAdmit(evicted, &fillers[0], Progress::PartlyShown),
            UndecidedSocketCounter::Admission::Admitted);
        for (size_t i = 1; i < fillers.size(); ++i) {
            ASSERT_EQ(counter->tryAdmit(QHostAddress(QStringLiteral("127.0.4.%1").arg(i)), &fillers[i],
                          Progress::PartlyShown),
                UndecidedSocketCounter::Admission::Admitted);
        }
        ASSERT_EQ(counter->count(), 16);
        HandOverTestPlace newcomer;
        ASSERT_EQ(counter->tryAdmit(QHostAddress(QStringLiteral("127.0.9.9")), &newcomer),
            UndecidedSocketCounter::Admission::Admitted);
        EXPECT_EQ(counter->evictions(), 1);
        counter->release(*newcomer);
        for (const HandOverTestPlace &filler : fillers)
            counter->release(*filler);
        QCoreApplication::sendPostedEvents();
    };
    auto thread = std::make_unique<TcpHandshakeThread>(setup);

    HandOverTestAcceptor acceptor;
    ASSERT_TRUE(acceptor.listen(QHostAddress::LocalHost));
    const auto connectAndAdopt = [&](const QHostAddress &from) {
        auto client = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(client->bind(from));
        client->connectToHost(QHostAddress::LocalHost, acceptor.serverPort());
        EXPECT_TRUE(client->waitForConnected(60000));
        client->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(client->waitForBytesWritten(60000));
        const size_t before = acceptor.descriptors.size();
        EXPECT_TRUE(acceptor.waitForNewConnection(60000));
        EXPECT_EQ(acceptor.descriptors.size(), before + 1);
        HandOverTestPlace place;
        EXPECT_EQ(counter->tryAdmit(from, &place), UndecidedSocketCounter::Admission::Admitted);
        thread->adopt(acceptor.descriptors.back(), from, std::move(place));
        return client;
    };

    const auto first = connectAndAdopt(evicted);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return first->state() == QAbstractSocket::UnconnectedState; }, 60000));
    const auto second = connectAndAdopt(served);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !handed.empty(); }, 60000));
    // Had the first been offered, it would have come first: the thread offers in order and the
    // listener takes the peers in the order they came.
    ASSERT_EQ(handed.size(), size_t(1));
    EXPECT_EQ(handed.front()->peerAddress(), served);
    EXPECT_EQ(hookRuns.load(), 2);
    EXPECT_EQ(listener.classifiedSocketCount(), 0);
    EXPECT_TRUE(listener.isIdle());
    EXPECT_EQ(counter->count(), 0);
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    thread.reset();
}
