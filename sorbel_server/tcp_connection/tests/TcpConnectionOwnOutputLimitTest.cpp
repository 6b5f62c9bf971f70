#include "ServerErrorEvent.h"
#include "TcpAnswerBuild.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "TcpTestOutputRoomWaiter.h"
#include "core/Request.h"
#include "diagnostics/ServerHealthRequest.h"
#include "impl/TcpOutputHolding.h"
#include "impl/TcpOutputLedger.h"
#include "impl/TcpSocketWorker.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::Request;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::ServerHealthRequest;
using tcp_connection_impl::TcpOutputHolding;
using tcp_connection_impl::TcpOutputLedger;
using tcp_connection_impl::TcpSocketWorker;
using Reservation = TcpOutputHolding::Reservation;

// A connection's own bound: a message is handed on only while what the connection holds and
// reserves, with the message's reservation, stays within it; it is woken once it has drained
// enough for the message it waits with. Other connections of its peer are not held back by it.
TEST(TcpOutputLedgerOwnBoundTest, AConnectionWaitsForItsOwnDrainAndHoldsBackNoOtherConnection)
{
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {.perPeer = 100000,
        .perAccount = 100000,
        .total = 100000,
        .reservedPerMessage = 100,
        .perConnection = 300});
    const PeerKey peer(QHostAddress(QStringLiteral("192.0.2.1")));
    TcpTestOutputRoomWaiter waiter;
    TcpTestOutputRoomWaiter otherWaiter;
    TcpOutputHolding holding(ledger, peer);
    TcpOutputHolding other(ledger, peer);

    // Two answers of 150 bytes: each request fits with its reservation.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(holding.tryHandOn(&waiter, Reservation::AnswerPage)) << i;
        holding.outputQueued();
        holding.messageProcessed(Reservation::AnswerPage);
        holding.outputTaken(150 * (i + 1));
    }
    EXPECT_EQ(holding.held(), 300);
    // 300 held and 100 reserved would pass 300: it waits. A light message (a ping) reserves
    // nothing and fits as long as the bytes do.
    EXPECT_FALSE(holding.tryHandOn(&waiter, Reservation::AnswerPage));
    EXPECT_TRUE(holding.isWaiting());
    ASSERT_TRUE(other.tryHandOn(&otherWaiter, Reservation::AnswerPage));
    other.handOnCancelled(Reservation::AnswerPage);

    // Drained to 250: not yet room for a page. To 200: woken, and the page goes on.
    holding.report(TcpOutputHolding::Part::Unwritten, 250);
    // A wake is a queued call: whatever the report posted is delivered here.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(waiter.wokenCount, 0);
    EXPECT_TRUE(holding.isWaiting());
    holding.report(TcpOutputHolding::Part::Unwritten, 200);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return waiter.wokenCount == 1; }));
    EXPECT_FALSE(holding.isWaiting());
    ASSERT_TRUE(holding.tryHandOn(&waiter, Reservation::AnswerPage));
    EXPECT_EQ(ledger->totalLoad(), 300);
    // No allowance takes it past its own bound.
    EXPECT_FALSE(holding.tryHandOn(&waiter, Reservation::AnswerPage));
    EXPECT_EQ(ledger->allowanceCount(), 0);
    holding.messageProcessed(Reservation::AnswerPage);
    holding.stopWaiting();
}

// The socket's copies of what it was given ahead are memory like the rest for the peer, the
// account and the server, but a fixed margin beside the connection's own bound.
TEST(TcpOutputLedgerOwnBoundTest, TheSocketsCopiesCountForThePeerAndTheServerButNotInTheOwnBound)
{
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {
        .perPeer = 1000, .perAccount = 1000, .total = 1000, .reservedPerMessage = 100, .perConnection = 300});
    const PeerKey peer(QHostAddress(QStringLiteral("192.0.2.1")));
    TcpTestOutputRoomWaiter waiter;
    TcpOutputHolding holding(ledger, peer);
    holding.setAccount(QStringLiteral("alice"));
    holding.report(TcpOutputHolding::Part::Unwritten, 150);
    holding.report(TcpOutputHolding::Part::SocketCopies, 500);
    EXPECT_EQ(holding.held(), 650);
    EXPECT_EQ(ledger->total(), 650);
    EXPECT_EQ(ledger->byPeer(peer), 650);
    EXPECT_EQ(ledger->byAccount(QStringLiteral("alice")), 650);
    // 150 and a page's 100 fit its own bound of 300, whatever the socket copied.
    ASSERT_TRUE(holding.tryHandOn(&waiter, Reservation::AnswerPage));
    holding.messageProcessed(Reservation::AnswerPage);
    // Past the peer's bound with them: it waits.
    holding.report(TcpOutputHolding::Part::SocketCopies, 900);
    EXPECT_FALSE(holding.tryHandOn(&waiter, Reservation::AnswerPage));
    holding.stopWaiting();
    holding.report(TcpOutputHolding::Part::SocketCopies, 0);
    holding.report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->total(), 0);
    EXPECT_EQ(ledger->entryCount(), 0);
}

// An answer page being built away from the main thread counts in the server's total as a
// reserved page, from before it is built until its own bytes count: connections of other peers
// wait behind it as behind output, and are woken once it has become bytes that fit.
TEST(TcpOutputLedgerOwnBoundTest, TheServerTotalCountsPagesBeingBuilt)
{
    auto ledger = std::make_shared<TcpOutputLedger>(TcpOutputLedger::Bounds {
        .perPeer = 100000, .perAccount = 100000, .total = 250, .reservedPerMessage = 100});
    auto builder
        = std::make_shared<TcpOutputHolding>(ledger, PeerKey(QHostAddress(QStringLiteral("192.0.2.1"))));
    TcpOutputHolding other(ledger, PeerKey(QHostAddress(QStringLiteral("192.0.2.2"))));
    TcpTestOutputRoomWaiter otherWaiter;
    other.report(TcpOutputHolding::Part::Unwritten, 60);

    auto first = std::make_unique<TcpAnswerBuild>(builder);
    auto second = std::make_unique<TcpAnswerBuild>(builder);
    EXPECT_EQ(ledger->total(), 60) << "no byte of them exists yet";
    EXPECT_EQ(ledger->totalLoad(), 260);
    EXPECT_EQ(builder->messagesInFlight(), 2);
    EXPECT_FALSE(other.tryHandOn(&otherWaiter, Reservation::AnswerPage));

    // The first page is sent, then its build ends: its reservation goes on with it to the
    // worker, and ends as its bytes count.
    builder->outputQueued();
    first.reset();
    EXPECT_EQ(ledger->totalLoad(), 260);
    builder->outputTaken(50);
    EXPECT_EQ(ledger->totalLoad(), 210);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return otherWaiter.wokenCount == 1; }));
    ASSERT_TRUE(other.tryHandOn(&otherWaiter, Reservation::AnswerPage));
    other.messageProcessed(Reservation::AnswerPage);

    // A build that ends without a page (its connection went) gives its reservation back.
    second.reset();
    builder->report(TcpOutputHolding::Part::Unwritten, 0);
    EXPECT_EQ(ledger->totalLoad(), 60);
    EXPECT_EQ(builder->messagesInFlight(), 0);
}

// Answers "<request id>:" and padding to every request, as a history request is answered.
struct OwnLimitTestServer
{
    OwnLimitTestServer(const TcpConnectionSettings &settings, qsizetype answerCharacters)
        : pool(settings)
        , receiver(&pool)
        , listener(&pool, 64 * 1024)
    {
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
            [this](TcpConnection *connection) { created.append(connection); });
        QObject::connect(&pool, &TcpConnectionPool::connectionIsAboutToBeDestroyed, &pool,
            [this](TcpConnection *connection) {
                waitsForRoomAtTheEnd = connection->statistics().outputRoomWaitCount.load();
            });
        receiver.onMessage = [answerCharacters](const NetworkMessage &message, TcpConnection *connection) {
            if (!message.isRequest()) {
                return;
            }
            const QString text
                = QString::number(static_cast<const Request &>(message).requestId()) + QLatin1Char(':');
            connection->sendToClientWithDeletion(
                new ServerErrorEvent(text + QString(answerCharacters - text.size(), QLatin1Char('x'))));
        };
    }

    TcpConnectionPool pool;
    TcpTestReceiver receiver;
    TcpTestListener listener;
    QList<TcpConnection *> created;
    qint64 waitsForRoomAtTheEnd = -1;
};

// A TLS client that takes at most a chunk from its socket per tick of its timer (none while
// the timer does not run): a slow reader.
class SlowReader
{
public:
    explicit SlowReader(quint16 port)
        : m_socket(std::make_unique<QSslSocket>())
    {
        m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_socket->isEncrypted(); }, 30000));
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        m_socket->setReadBufferSize(ChunkBytes);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { readChunk(); });
        m_timer.setInterval(10);
    }

    static constexpr qint64 ChunkBytes = 4 * 1024;

    void send(const NetworkMessage &message)
    {
        m_socket->write(tcpTestFrameOf(message));
        m_socket->flush();
    }
    void startReading() { m_timer.start(); }
    // The least time between two chunks taken.
    void setPace(int millisPerChunk) { m_timer.setInterval(millisPerChunk); }
    // The ids of the answers received so far, in order.
    const QList<int> &answerIds() const { return m_answerIds; }
    bool isConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    void readChunk()
    {
        const QByteArray chunk = m_socket->read(ChunkBytes);
        m_bytesRead += chunk.size();
        m_buffer += chunk;
        tcpTestTakeAnswers(&m_buffer, &m_answerIds);
    }

    std::unique_ptr<QSslSocket> m_socket;
    QTimer m_timer;
    QByteArray m_buffer;
    qint64 m_bytesRead = 0;
    QList<int> m_answerIds;
};

constexpr qsizetype AnswerCharacters = 256 * 1024;
constexpr int PipelinedRequests = 24;

// Settings under which one connection's own limit holds eight answers, and its peer, account and
// server bounds (the defaults, 64 MiB and more) hold them all.
TcpConnectionSettings ownLimitTestSettings()
{
    const qint64 answerFrame
        = DataFrame(ServerErrorEvent(QString(AnswerCharacters, QLatin1Char('x'))).toByteArray(false))
              .toByteArray()
              .size();
    TcpConnectionSettings settings = tcpTestSettings();
    settings.reservedOutputPerMessage = TcpSocketWorker::countedFrameSize(answerFrame + 64, true);
    settings.maxPendingOutputSize = 8 * settings.reservedOutputPerMessage;
    return settings;
}

QList<int> requestIds()
{
    QList<int> ids;
    for (int k = 1; k <= PipelinedRequests; ++k) {
        ids.append(k);
    }
    return ids;
}

// A client pipelines more requests than its connection's own limit holds the answers of, and
// reads slowly: the connection stops reading while it holds its limit's worth and goes on as
// its client takes the answers; every answer arrives, in order, and the connection stays open.
// The client says nothing more meanwhile: reading the last answers takes it longer than the
// ping time-out after its last request, and taking them keeps it from being silent.
TEST(TcpConnectionOwnOutputLimitTest, APipeliningSlowReaderIsPausedNeverClosedAndGetsEveryAnswerInOrder)
{
    TcpConnectionSettings settings = ownLimitTestSettings();
    // Far longer than a loaded machine's pauses between two reads. The reader slows down once its
    // last request has gone on, so that taking the eight answers still held (4 MiB, a chunk of
    // 4 KiB at most every 30 ms) lasts more than twice as long: a loaded machine only makes it
    // last longer.
    settings.pingTimeoutInMillis = 12000;
    constexpr int SlowPaceMillisPerChunk = 30;
    test_support::LogCapture log;
    OwnLimitTestServer server(settings, AnswerCharacters);
    SlowReader reader(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));
    for (int k = 1; k <= PipelinedRequests; ++k) {
        reader.send(ServerHealthRequest(k));
    }
    const QPointer<TcpConnection> connection = server.created.value(0);
    ASSERT_FALSE(connection.isNull());
    // Held back by its own output before its client reads anything.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return connection.isNull() || connection->statistics().isWaitingForOutputRoom.load(); },
        60000));
    ASSERT_FALSE(connection.isNull()) << "closed before it waited for its own output";
    EXPECT_LT(server.receiver.requestIdsOf(connection).size(), PipelinedRequests);

    reader.startReading();
    // At the reader's pace, as long as it takes answers, until its last request has gone on.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] {
            return connection.isNull() || !reader.isConnected()
                || server.receiver.requestIdsOf(connection).size() == PipelinedRequests;
        },
        [&] { return reader.bytesRead(); }))
        << reader.answerIds().size() << " answers";
    ASSERT_FALSE(connection.isNull()) << "closed after " << reader.answerIds().size() << " answers";
    ASSERT_TRUE(reader.isConnected()) << "closed after " << reader.answerIds().size() << " answers";
    QElapsedTimer sinceLastRequest;
    sinceLastRequest.start();
    reader.setPace(SlowPaceMillisPerChunk);
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return reader.answerIds().size() == PipelinedRequests || !reader.isConnected(); },
        [&] { return reader.bytesRead(); }))
        << reader.answerIds().size() << " answers";
    EXPECT_EQ(reader.answerIds(), requestIds());
    EXPECT_TRUE(reader.isConnected()) << "closed after " << reader.answerIds().size() << " answers";
    // Taking the answers kept it from being silent past the ping time-out.
    EXPECT_GT(sinceLastRequest.elapsed(), settings.pingTimeoutInMillis);
    ASSERT_EQ(server.pool.connectionCount(), 1);
    ASSERT_FALSE(connection.isNull());
    EXPECT_GE(connection->statistics().outputRoomWaitCount.load(), 1);
    EXPECT_LE(connection->statistics().peakPendingOutputBytes.load(), settings.maxPendingOutputSize);
    EXPECT_FALSE(log.contains(QtCriticalMsg, QStringLiteral("Unable to send networkMessage")));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.outputLedger().total() == 0; }));
    EXPECT_EQ(server.pool.outputLedger().waiterCount(), 0);
}

// A client that pipelines as many requests and takes nothing is paused the same way, and closed
// once it has taken nothing for the stall (ping) time-out; what it held is given back.
TEST(TcpConnectionOwnOutputLimitTest, AClientThatTakesNothingIsClosedAtTheStallTimeOut)
{
    TcpConnectionSettings settings = ownLimitTestSettings();
    // Longer than a loaded machine's pauses between two reads, shorter than reading the eight
    // answers still held after the last request went on (at least 10 s at the reader's pace).
    settings.pingTimeoutInMillis = 5000;
    test_support::LogCapture log;
    OwnLimitTestServer server(settings, AnswerCharacters);
    SlowReader reader(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));
    for (int k = 1; k <= PipelinedRequests; ++k) {
        reader.send(ServerHealthRequest(k));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 0; }, 60000));
    EXPECT_GE(server.waitsForRoomAtTheEnd, 1) << "closed before it waited for its own output";
    EXPECT_LT(server.receiver.messages().size(), PipelinedRequests);
    EXPECT_TRUE(log.contains(QStringLiteral("Ping timeout")));
    EXPECT_FALSE(log.contains(QtCriticalMsg, QStringLiteral("Unable to send networkMessage")));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.outputLedger().total() == 0; }));
    EXPECT_EQ(server.pool.outputLedger().totalLoad(), 0);
    EXPECT_EQ(server.pool.outputLedger().waiterCount(), 0);
}

// What the ledger counts of a connection's output is what it keeps in memory: a large frame its
// client has begun to take stays whole until its last byte has gone, so it counts whole however
// much of it the kernel has taken, and what the socket was given of it is a copy of its own
// (with the TLS record being made of it), which counts beside it, once.
TEST(TcpConnectionOwnOutputLimitTest, AFrameBegunCountsWholeAndTheSocketsCopyBesideIt)
{
    constexpr qsizetype LargeAnswerCharacters = 8 * 1024 * 1024;
    const qint64 answerFrame
        = DataFrame(ServerErrorEvent(QString(LargeAnswerCharacters, QLatin1Char('x'))).toByteArray(false))
              .toByteArray()
              .size();
    TcpConnectionSettings settings = tcpTestSettings();
    settings.reservedOutputPerMessage = TcpSocketWorker::countedFrameSize(answerFrame + 64, true);
    settings.maxPendingOutputSize = 2 * settings.reservedOutputPerMessage;
    OwnLimitTestServer server(settings, LargeAnswerCharacters);
    SlowReader reader(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));
    reader.send(ServerHealthRequest(1));
    const QPointer<TcpConnection> connection = server.created.value(0);
    ASSERT_FALSE(connection.isNull());
    // The client reads nothing: the kernel's buffers take a part of the frame and no more.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return connection.isNull() || connection->statistics().bytesSent.load() >= 128 * 1024; },
        60000));
    ASSERT_FALSE(connection.isNull());
    EXPECT_LT(connection->statistics().bytesSent.load(), answerFrame);
    // The worker reports once its writes of the turn are done (the kernel has taken a part of
    // them then): the count comes to the frame's whole, or never.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return server.pool.outputLedger().total() >= answerFrame;
    })) << "the bytes of a frame begun were let go from the count while the frame stays in memory; counted "
        << server.pool.outputLedger().total() << ", sent " << connection->statistics().bytesSent.load();
    // The kernel's buffers are full: the socket holds what it was given ahead and cannot send.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return server.pool.outputLedger().total() > answerFrame; }, 30000))
        << "the socket's copy of what it was given ahead is not counted beside the frame; counted "
        << server.pool.outputLedger().total() << " for a frame of " << answerFrame;
    // At most its write-ahead, what it has sent of its first chunk (each write is at most a
    // record's worth) and the record buffer.
    EXPECT_LE(server.pool.outputLedger().total(),
        answerFrame + TcpSocketWorker::SocketWriteAhead + 2 * TcpSocketWorker::TlsRecordPayload + 2048);
    EXPECT_LT(connection->statistics().bytesSent.load(), answerFrame);
    // The kernel has taken a part of the frame. The connection's own figure, which its own bound
    // counts, holds the frame whole too: the ledger's total alone would not show it, as the
    // socket's copies are what is held beside it.
    EXPECT_GE(connection->statistics().pendingOutputBytes.load(), answerFrame)
        << "the connection's own figure lets go of the bytes of a frame begun; sent "
        << connection->statistics().bytesSent.load();
    // The socket was handed the frame a record's worth at a time.
    EXPECT_EQ(server.listener.largestSocketWrite(), TcpSocketWorker::TlsRecordPayload)
        << "the socket was not handed the frame a record's worth at a time";
}

} // namespace
