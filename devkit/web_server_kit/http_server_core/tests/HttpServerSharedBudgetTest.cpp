#include "HttpServerFixture.h"

#include "PeerOutputHolding.h"
#include "PeerOutputLedger.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TlsTestListener.h"

#include <QDir>
#include <QSslServer>
#include <QSslSocket>
#include <QStorageInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qint64 sharedBudgetMiB = 1048576;

// What a raw client has moved: the bytes it has received and those its socket has written.
qint64 sharedBudgetClientMoved(const HttpRawClient &client)
{
    const auto *tls = qobject_cast<const QSslSocket *>(client.socket());
    return client.received().size() - client.socket()->bytesToWrite()
        - (tls ? tls->encryptedBytesToWrite() : 0);
}

class HttpServerSharedBudgetTest : public HttpServerFixture
{
protected:
    // What the server has done: reads of its connections, requests handed on, answers made.
    qint64 serverProgress() const
    {
        return m_serverReads + m_requestCount + m_server->unsentAnswerBytes() + m_server->bodyMemoryInUse();
    }

    // Waits until the client has received the text, for as long as it or the server moves (an
    // answer can wait for the server's other connections); returns what it received.
    QByteArray waitForAnswer(const HttpRawClient &client, const QByteArray &text)
    {
        const bool arrived
            = test_support::runEventLoopWhileProgressing([&] { return client.received().contains(text); },
                [&] { return serverProgress() + sharedBudgetClientMoved(client); });
        EXPECT_TRUE(arrived) << "nothing moved for 30 s while a client waited for \""
                             << text.left(64).toStdString() << "\"; it received " << client.received().size()
                             << " bytes";
        return client.received();
    }

    // Waits until the server has closed the client's connection, for as long as it or the
    // server moves.
    testing::AssertionResult waitClosed(const HttpRawClient &client)
    {
        if (test_support::runEventLoopWhileProgressing(
                [&] { return client.socket()->state() == QAbstractSocket::UnconnectedState; },
                [&] { return serverProgress() + sharedBudgetClientMoved(client); })) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
            << "nothing moved for 30 s while a client waited for its connection "
               "to be closed; it received "
            << client.received().size() << " bytes";
    }
};

QHostAddress sharedBudgetPeer(int index)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(index + 2));
}

QByteArray sharedBudgetUpload(const QByteArray &content)
{
    const QByteArray body = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\n"
        + content + "\r\n--B--\r\n";
    return "POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Listens on loopback and hands each connection to the server with a small send buffer, so
// that the kernel takes little of the answers; keeps the server's sockets to see what they
// hold unread.
class SharedBudgetListener
{
public:
    bool listen(HttpServer *server)
    {
        m_listener.setSslConfiguration(httpTestTlsConfiguration());
        test_support::keepSlowHandshakes(&m_listener);
        QObject::connect(&m_listener, &QSslServer::pendingConnectionAvailable, &m_listener, [this, server] {
            while (m_listener.hasPendingConnections()) {
                QTcpSocket *socket = m_listener.nextPendingConnection();
                socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8192);
                m_sockets.append(socket);
                server->handleIncomingConnection(socket);
            }
        });
        return m_listener.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_listener.serverPort(); }
    const QList<QPointer<QTcpSocket>> &sockets() const { return m_sockets; }

private:
    QSslServer m_listener;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// A TLS client that takes little of the answers until it reads: small buffers of its own.
// It connects from the local address when one is given; startSlowReader does not wait for
// the handshake.
void startSlowReader(QSslSocket *client, quint16 port, const QHostAddress &localAddress = QHostAddress())
{
    client->setPeerVerifyMode(QSslSocket::VerifyNone);
    client->setReadBufferSize(4096);
    if (!localAddress.isNull()) {
        client->bind(localAddress);
    }
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8192);
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
}

bool connectSlowReader(QSslSocket *client, quint16 port, const QHostAddress &localAddress = QHostAddress())
{
    startSlowReader(client, port, localAddress);
    return test_support::runEventLoopUntil([client] { return client->isEncrypted(); });
}

// Lets the clients read until each has its answers, the last one ending with its body, for as
// long as bytes arrive.
bool readAnswers(const std::vector<QSslSocket *> &clients, int count,
    const std::function<QByteArray(size_t)> &lastBody, std::vector<QByteArray> *received)
{
    received->resize(clients.size());
    for (QSslSocket *client : clients) {
        client->setReadBufferSize(0);
    }
    return test_support::runEventLoopWhileProgressing(
        [&] {
            bool done = true;
            for (size_t c = 0; c < clients.size(); ++c) {
                (*received)[c] += clients[c]->readAll();
                done = done && (*received)[c].count("HTTP/1.1 200 OK") == count
                    && (*received)[c].endsWith(lastBody(c));
            }
            return done;
        },
        [&] {
            qint64 bytes = 0;
            for (const QByteArray &bytesOfOne : *received) {
                bytes += bytesOfOne.size();
            }
            return bytes;
        });
}

bool readAnswers(QSslSocket *client, int count, const QByteArray &lastBody, QByteArray *received)
{
    std::vector<QByteArray> all;
    const bool done = readAnswers(
        {client}, count, [&](size_t) { return lastBody; }, &all);
    *received = all.front();
    return done;
}

// Whether the bodies come in order, each whole, in what was received.
bool sharedBudgetInOrder(const QByteArray &received, int count, const std::function<QByteArray(int)> &body)
{
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray expected = body(i);
        const qsizetype at = received.indexOf(expected, from);
        if (at < from) {
            return false;
        }
        from = at + expected.size();
    }
    return true;
}

// Lets one turn of the event loop pass: what was queued before runs first.
void sharedBudgetTurn()
{
    bool passed = false;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&passed] { passed = true; }, Qt::QueuedConnection);
    test_support::runEventLoopUntil([&passed] { return passed; });
}

// Waits until each of the server's sockets holds at least this many bytes that its
// connection has not read, then lets a turn pass: a connection that would read on has had
// its chance.
// The wait goes on for as long as connections come and the bytes they hold unread change.
testing::AssertionResult sharedBudgetWaitUntilReadingStops(
    const SharedBudgetListener &listener, int connections, qint64 unread)
{
    const auto unreadBytes = [&] {
        qint64 bytes = 0;
        for (const QPointer<QTcpSocket> &socket : listener.sockets()) {
            bytes += socket ? socket->bytesAvailable() : 0;
        }
        return bytes;
    };
    const bool stopped = test_support::runEventLoopWhileProgressing(
        [&] {
            return listener.sockets().size() == connections
                && std::all_of(listener.sockets().begin(), listener.sockets().end(),
                    [unread](const QPointer<QTcpSocket> &socket) {
                        return socket && socket->bytesAvailable() >= unread;
                    });
        },
        [&] { return listener.sockets().size() + unreadBytes(); });
    sharedBudgetTurn();
    if (stopped) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
        << "nothing moved for 30 s while waiting for " << connections << " connections each to hold "
        << unread << " bytes unread; " << listener.sockets().size() << " hold " << unreadBytes();
}

} // namespace

// Four addresses that keep large bodies open, each short of its end, fill what the large
// pool gives them; logins and small posts from a fifth address are still served, and a
// large body of the fifth still gets its part.
TEST_F(HttpServerSharedBudgetTest, FourPeersHoldingLargeBodiesLeaveOthersServed)
{
    m_limits.maxBodyMemory = 16 * sharedBudgetMiB;
    // The holders stay for the whole test, however long it takes.
    m_limits.bodyIdleTimeoutMs = 600000;
    m_limits.minBodyBytesPerSecond = 0;
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    std::vector<std::unique_ptr<HttpRawClient>> holders;
    for (int peer = 0; peer < 4; ++peer) {
        for (int i = 0; i < 4; ++i) {
            holders.push_back(std::make_unique<HttpRawClient>(port(), true, sharedBudgetPeer(peer)));
            ASSERT_TRUE(holders.back()->isConnected());
            holders.back()->send("POST /echo HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n"
                + QByteArray(2 * sharedBudgetMiB - 1024, 'h'));
        }
    }
    // However they arrive, four holders each at their fair part hold at least 8 MiB.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] { return m_server->bodyMemoryInUse() >= 8 * sharedBudgetMiB; },
        [this] { return serverProgress(); }))
        << "the holders' bodies stopped at " << m_server->bodyMemoryInUse() << " bytes held";

    std::vector<std::unique_ptr<HttpRawClient>> logins;
    for (int i = 0; i < 8; ++i) {
        logins.push_back(std::make_unique<HttpRawClient>(port(), true, sharedBudgetPeer(4)));
        const QByteArray json = "{\"user\":\"u" + QByteArray::number(i) + "\",\"password\":\"secret\"}";
        logins.back()->send("POST /echo HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(json.size()) + "\r\n\r\n" + json);
    }
    for (int i = 0; i < 8; ++i) {
        const QByteArray json = "{\"user\":\"u" + QByteArray::number(i) + "\",\"password\":\"secret\"}";
        const QByteArray answer = waitForAnswer(*logins[i], json);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << i << answer.left(200).toStdString();
        EXPECT_TRUE(answer.endsWith(json)) << i;
    }
    HttpRawClient large(port(), true, sharedBudgetPeer(4));
    large.send("POST /echo HTTP/1.1\r\nContent-Length: 262144\r\n\r\n" + QByteArray(262144, 'l'));
    EXPECT_TRUE(waitForAnswer(large, QByteArray(262144, 'l')).startsWith("HTTP/1.1 200 OK"));
    // The holders got no answer and hold no more than the limit.
    for (const auto &holder : holders) {
        EXPECT_TRUE(holder->received().isEmpty());
    }
    EXPECT_LE(m_server->bodyMemoryInUse(), 16 * sharedBudgetMiB);
}

// A body that waits for the budget is closed once it has waited as long as a stalled answer
// may, however long its own idle time.
TEST_F(HttpServerSharedBudgetTest, BodyWaitingForTheBudgetIsClosedAfterTheStallTime)
{
    m_limits.maxBodyMemory = 400;
    m_limits.maxSmallBodySize = 0;
    m_limits.bodyIdleTimeoutMs = 600000;
    m_limits.minBodyBytesPerSecond = 0;
    m_limits.responseStallTimeoutMs = 1000;
    startServer(HttpTestTransport::Tls);
    HttpRawClient holder(port(), true);
    holder.send("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + QByteArray(99, 'h'));
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->bodyMemoryInUse() == 99; }));
    HttpRawClient waiter(port(), true);
    waiter.send("POST /echo HTTP/1.1\r\nContent-Length: 50\r\n\r\n" + QByteArray(50, 'w'));
    EXPECT_TRUE(waitClosed(waiter));
    EXPECT_TRUE(waiter.received().isEmpty());
    EXPECT_EQ(m_server->bodyMemoryInUse(), 99);
    EXPECT_TRUE(holder.isConnected());
}

// The spool never eats into the free space it must leave on its disk: a floor above what the
// disk holds refuses even a small upload with 503; without one the same upload is stored.
TEST_F(HttpServerSharedBudgetTest, SpoolLeavesTheFloorOfFreeDiskSpace)
{
    const QStorageInfo storage(QDir::tempPath());
    ASSERT_TRUE(storage.isValid());
    m_limits.spoolFreeSpaceFloor = storage.bytesTotal();
    startServer(HttpTestTransport::Tls);
    HttpRawClient refused(port(), true);
    refused.send(sharedBudgetUpload(QByteArray(10000, 'r')));
    EXPECT_TRUE(waitForAnswer(refused, "\r\n\r\n").startsWith("HTTP/1.1 503 "))
        << refused.received().toStdString();
    EXPECT_EQ(m_server->spoolBytesInUse(), 0);

    m_limits.spoolFreeSpaceFloor = 0;
    m_server->setLimits(m_limits);
    HttpRawClient stored(port(), true);
    stored.send(sharedBudgetUpload(QByteArray(10000, 's')));
    EXPECT_TRUE(waitForAnswer(stored, "f|f.txt|10000|").startsWith("HTTP/1.1 200 OK"))
        << stored.received().toStdString();
}

// A client that pipelines requests and reads none of the answers makes the connection stop
// reading once its unsent answers pass the limit; everything is answered, in order, once it
// reads.
TEST_F(HttpServerSharedBudgetTest, UnreadAnswersPauseReading)
{
    m_limits.maxUnsentAnswerBytes = 65536;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    QSslSocket client;
    ASSERT_TRUE(connectSlowReader(&client, listener.port()));

    constexpr int requests = 40;
    constexpr int textSize = 30000;
    auto text = [](int i) { return QByteArray(textSize, char('a' + i % 26)); };
    QByteArray pipeline;
    for (int i = 0; i < requests; ++i) {
        pipeline += "GET /defer?ms=0&text=" + text(i) + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    }
    client.write(pipeline);
    // The connection holds a whole request that it does not read.
    ASSERT_TRUE(sharedBudgetWaitUntilReadingStops(listener, 1, textSize + 64)) << m_requestCount;
    // The kernel and the client take a few answers beyond the limit (up to 11 seen); without
    // the limit the connection reads on to its 16 requests waiting and more (21).
    EXPECT_LE(m_requestCount, 14);

    QByteArray received;
    ASSERT_TRUE(readAnswers(&client, requests, text(requests - 1), &received))
        << received.count("HTTP/1.1 200 OK");
    EXPECT_EQ(m_requestCount, requests);
    EXPECT_TRUE(sharedBudgetInOrder(received, requests, text));
}

// Small requests read ahead in one go, each asking for a large answer, from a client that
// reads nothing: the connection makes no answer beyond the one it cannot hand over, however
// many requests it has read; once the client reads, every answer comes, in order.
TEST_F(HttpServerSharedBudgetTest, RequestsReadAheadAreAnsweredOnlyAsTheAnswersGo)
{
    m_limits.maxUnsentAnswerBytes = 65536;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    QSslSocket client;
    ASSERT_TRUE(connectSlowReader(&client, listener.port()));

    // Fewer than the requests a connection may hold waiting, so that all are read at once.
    constexpr int requests = 6;
    // Far more than the kernel and the client take of an answer.
    constexpr int answerSize = 1000000;
    auto body = [](int i) { return QByteArray(answerSize, char('a' + i % 26)); };
    QByteArray pipeline;
    for (int i = 0; i < requests; ++i) {
        pipeline += "GET /bulk?ms=0&bytes=" + QByteArray::number(answerSize) + "&fill=" + char('a' + i % 26)
            + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    }
    client.write(pipeline);
    // The first answer is made and handed over: a request after it would go to the
    // application at once if the connection let it.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] { return m_server->unsentAnswerBytes() >= answerSize; }, [this] { return serverProgress(); }))
        << "the first answer stopped at " << m_server->unsentAnswerBytes() << " bytes unsent";
    sharedBudgetTurn();
    // Every other request waits, not handed to the application, so it makes no answer.
    EXPECT_EQ(m_requestCount, 1);
    // That answer's body, and what of it waits encrypted in the socket.
    EXPECT_LE(m_server->unsentAnswerBytes(), answerSize + 65536);

    QByteArray received;
    ASSERT_TRUE(readAnswers(&client, requests, body(requests - 1), &received))
        << received.count("HTTP/1.1 200 OK");
    EXPECT_EQ(m_requestCount, requests);
    EXPECT_TRUE(sharedBudgetInOrder(received, requests, body));
}

// Many connections of one peer that pipeline requests and read none of the answers hold no
// more of them together than the peer's bound (and a first answer each): one connection's
// bound does not multiply with the connections. Everything is answered, in order, once
// they read.
TEST_F(HttpServerSharedBudgetTest, UnreadAnswersOfAPeersConnectionsShareOneBound)
{
    m_limits.maxUnsentAnswerBytes = 65536;
    m_limits.maxUnsentAnswerBytesPerPeer = 32768;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    constexpr int connections = 16;
    constexpr int requests = 40;
    constexpr int answerSize = 4000;
    std::vector<std::unique_ptr<QSslSocket>> clients;
    std::vector<QSslSocket *> readers;
    for (int c = 0; c < connections; ++c) {
        clients.push_back(std::make_unique<QSslSocket>());
        readers.push_back(clients.back().get());
        startSlowReader(clients.back().get(), listener.port(), sharedBudgetPeer(0));
    }
    const auto encryptedCount = [&] {
        return qint64(
            std::count_if(readers.begin(), readers.end(), [](auto *c) { return c->isEncrypted(); }));
    };
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return encryptedCount() == connections; }, encryptedCount))
        << "no handshake ended for 30 s; " << encryptedCount() << " of " << connections << " encrypted";
    auto text = [](int c, int i) { return QByteArray(answerSize, char('a' + (c + i) % 26)); };
    for (int c = 0; c < connections; ++c) {
        QByteArray pipeline;
        for (int i = 0; i < requests; ++i) {
            pipeline += "POST /echo HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: "
                + QByteArray::number(answerSize) + "\r\n\r\n" + text(c, i);
        }
        readers[size_t(c)]->write(pipeline);
    }
    // Every connection has its first answer, whatever the others hold, and then holds a
    // whole request that it does not read.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] { return m_requestCount >= connections; }, [this] { return serverProgress(); }))
        << "nothing moved for 30 s while waiting for a request of each connection: " << m_requestCount
        << " requests read, " << m_server->unsentAnswerBytes() << " bytes unsent";
    ASSERT_TRUE(sharedBudgetWaitUntilReadingStops(listener, connections, answerSize + 128)) << m_requestCount;
    // The peer's bound, and per connection the answer it holds and one read before it
    // paused; one connection's own bound times the connections would be far more.
    EXPECT_LE(m_server->unsentAnswerBytes(),
        m_limits.maxUnsentAnswerBytesPerPeer + connections * 2 * (answerSize + 512))
        << m_requestCount << " requests read";

    std::vector<QByteArray> received;
    ASSERT_TRUE(readAnswers(
        readers, requests, [&](size_t c) { return text(int(c), requests - 1); }, &received))
        << m_requestCount;
    for (int c = 0; c < connections; ++c) {
        EXPECT_TRUE(sharedBudgetInOrder(received[size_t(c)], requests, [&](int i) { return text(c, i); }))
            << c;
    }
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [this] { return m_server->unsentAnswerBytes() == 0; }, [this] { return serverProgress(); }))
        << "the unsent answers stopped at " << m_server->unsentAnswerBytes() << " bytes";
}

// A connection whose request waits for what the other connections of its peer hold goes on
// as soon as they give it back, woken by the release itself: no timer, no read of its own.
TEST_F(HttpServerSharedBudgetTest, WaitingConnectionIsWokenWhenItsPeersAnswersDrain)
{
    m_limits.maxUnsentAnswerBytesPerPeer = 150000;
    // Nothing but the release can let the waiting request go within the test.
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    QSslSocket holder;
    QSslSocket waiter;
    ASSERT_TRUE(connectSlowReader(&holder, listener.port(), sharedBudgetPeer(0)));
    ASSERT_TRUE(connectSlowReader(&waiter, listener.port(), sharedBudgetPeer(0)));

    // The holder's answer takes the peer far past its bound: it is the one request the peer
    // has beyond the bounds, so the waiter's request, complete, waits.
    holder.write("GET /bulk?ms=0&bytes=250000&fill=h HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->unsentAnswerBytes() >= 250000; }));
    waiter.write("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    // The holder waits for its peer to read, the waiter for room.
    ASSERT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->outputLedger()->waiterCount() == 2; }));
    const int passes = m_server->outputLedger()->wakePassCount();
    sharedBudgetTurn();
    EXPECT_EQ(m_requestCount, 1);
    EXPECT_EQ(waiter.bytesAvailable(), 0);

    // The holder reads its answer; the waiter reads nothing and is answered all the same.
    QByteArray received;
    ASSERT_TRUE(readAnswers(&holder, 1, QByteArray(250000, 'h'), &received));
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing([this] { return m_requestCount == 2; },
        [this] { return serverProgress() + m_server->outputLedger()->wakePassCount(); }))
        << "nothing moved for 30 s while the waiting request waited to be handed on; " << m_requestCount
        << " requests handed on";
    EXPECT_GT(m_server->outputLedger()->wakePassCount(), passes);
    ASSERT_TRUE(readAnswers(&waiter, 1, "hello", &received));
}

// Under TLS the last records of an answer can still wait in the socket once its writer has
// finished, and a request read meanwhile finds them held. Their going, with no answer being
// written, reaches the ledger all the same: a connection that waits behind them is answered
// once its client reads, and never waits for ever.
TEST_F(HttpServerSharedBudgetTest, AnAnswersEndDrainingWhileItsWriterIsIdleLetsItsConnectionGoOn)
{
    m_limits.maxUnsentAnswerBytesPerPeer = 100;
    // Nothing but the drain can let the waiting request go within the test.
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    QSslSocket holder;
    ASSERT_TRUE(connectSlowReader(&holder, listener.port(), sharedBudgetPeer(0)));
    holder.setReadBufferSize(1);
    auto serverSocket
        = [&listener] { return qobject_cast<QSslSocket *>(listener.sockets().value(0).data()); };
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return serverSocket() != nullptr; }));
    const PeerKey peer(sharedBudgetPeer(0));
    const PeerOutputLedger *ledger = m_server->outputLedger().get();

    // Answers of one record each, one after the other, that the holder does not read: each
    // writer finishes at once (with nothing of the connection left in the socket before
    // it), until the system's buffers are full and an answer's record stays in the socket.
    int answers = 0;
    do {
        ++answers;
        holder.write("GET /bulk?ms=0&bytes=8000&fill=" + QByteArray(1, char('a' + answers % 26))
            + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
        ASSERT_TRUE(test_support::runEventLoopUntil([&] {
            return m_requestCount == answers && ledger->byPeer(peer) == 0;
        })) << answers;
        for (int turn = 0; turn < 3; ++turn) {
            sharedBudgetTurn();
        }
    } while (answers < 100 && serverSocket()->encryptedBytesToWrite() == 0);
    ASSERT_GT(serverSocket()->encryptedBytesToWrite(), m_limits.maxUnsentAnswerBytesPerPeer) << answers;

    // The holder's next request finds those bytes held: past the bound, and holding, it waits.
    holder.write("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return ledger->waiterCount() == 1; }));
    sharedBudgetTurn();
    EXPECT_EQ(m_requestCount, answers);

    // The holder reads; the record goes while no answer is written, and the request is answered.
    QByteArray received;
    ASSERT_TRUE(readAnswers(&holder, answers + 1, "hello", &received))
        << m_requestCount << " of " << answers + 1 << " requests handed on";
    EXPECT_TRUE(test_support::runEventLoopUntil([ledger] { return ledger->total() == 0; }));
}

// The one request that a peer may have beyond the bounds hands its answer to the socket only
// up to 256 KiB while the peer's other answers are out: a larger one waits, made but not
// written, and goes when they have gone. Another peer's large answer goes meanwhile.
TEST_F(HttpServerSharedBudgetTest, LargeAnswerWaitsForRoomWhileASmallOneGoes)
{
    m_limits.maxUnsentAnswerBytesPerPeer = 300000;
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    QSslSocket first;
    QSslSocket beyond;
    QSslSocket secondPeersFirst;
    QSslSocket atAllowance;
    QSslSocket otherPeer;
    ASSERT_TRUE(connectSlowReader(&first, listener.port(), sharedBudgetPeer(0)));
    ASSERT_TRUE(connectSlowReader(&beyond, listener.port(), sharedBudgetPeer(0)));
    ASSERT_TRUE(connectSlowReader(&secondPeersFirst, listener.port(), sharedBudgetPeer(1)));
    ASSERT_TRUE(connectSlowReader(&atAllowance, listener.port(), sharedBudgetPeer(1)));
    ASSERT_TRUE(connectSlowReader(&otherPeer, listener.port(), sharedBudgetPeer(2)));
    auto bulk = [](int bytes, char fill) {
        return "GET /bulk?ms=0&bytes=" + QByteArray::number(bytes) + "&fill=" + fill
            + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    };
    // Two peers each hold an answer far past their bound, made within it (its size was not
    // known before).
    first.write(bulk(1000000, 'f'));
    secondPeersFirst.write(bulk(1000000, 's'));
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->unsentAnswerBytes() >= 2000000; }));
    // Each peer's one request beyond the bounds: 262144 bytes still go, one more waits.
    beyond.write(bulk(262145, 'b'));
    atAllowance.write(bulk(262144, 'a'));
    otherPeer.write(bulk(1000000, 'o'));
    const PeerOutputLedger *ledger = m_server->outputLedger().get();
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return m_requestCount == 5 && ledger->total() >= 3000000 + 262144 + 262145; }));
    EXPECT_EQ(ledger->total() - ledger->handedOver(), 262145);
    ASSERT_TRUE(sharedBudgetWaitUntilReadingStops(listener, 5, 0));
    EXPECT_TRUE(listener.sockets()[1] && listener.sockets()[1]->bytesToWrite() == 0);

    // Each client but the waiting one gets bytes of its answer.
    for (QSslSocket *client : {&first, &secondPeersFirst, &atAllowance, &otherPeer}) {
        ASSERT_TRUE(test_support::runEventLoopUntil([client] { return client->bytesAvailable() > 0; }));
    }
    sharedBudgetTurn();
    EXPECT_EQ(beyond.bytesAvailable(), 0);

    // Once the others of its peer have taken theirs, the waiting answer comes whole.
    QByteArray received;
    ASSERT_TRUE(readAnswers(&first, 1, QByteArray(1000000, 'f'), &received));
    ASSERT_TRUE(readAnswers(&beyond, 1, QByteArray(262145, 'b'), &received));
    ASSERT_TRUE(readAnswers(&secondPeersFirst, 1, QByteArray(1000000, 's'), &received));
    ASSERT_TRUE(readAnswers(&atAllowance, 1, QByteArray(262144, 'a'), &received));
    ASSERT_TRUE(readAnswers(&otherPeer, 1, QByteArray(1000000, 'o'), &received));
    EXPECT_TRUE(test_support::runEventLoopUntil([ledger] { return ledger->total() == 0; }));
}

// Many connections of one peer, or of one account from many addresses, that each ask for a
// large answer and read none: the answer is counted before it is made, so only one of them
// is made at a time; the rest wait, their requests read and not handed on. Another peer is
// served meanwhile; once they read, every answer comes, whole.
TEST_F(HttpServerSharedBudgetTest, ManyConnectionsOfAPeerOrAccountMakeOneLargeAnswerAtATime)
{
    m_limits.maxUnsentAnswerBytesPerPeer = 131072;
    m_limits.maxUnsentAnswerBytesPerAccount = 131072;
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    SharedBudgetListener listener;
    ASSERT_TRUE(listener.listen(m_server.get()));
    const PeerOutputLedger *ledger = m_server->outputLedger().get();
    constexpr int connections = 6;
    constexpr int answerSize = 400000;
    struct Case
    {
        const char *name;
        bool isOneAccount;
    };
    const Case cases[] = {{"one address", false}, {"one account from many addresses", true}};
    int firstPeer = 0;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::unique_ptr<QSslSocket>> clients;
        std::vector<QSslSocket *> readers;
        for (int c = 0; c < connections; ++c) {
            clients.push_back(std::make_unique<QSslSocket>());
            readers.push_back(clients.back().get());
            startSlowReader(clients.back().get(), listener.port(),
                sharedBudgetPeer(testCase.isOneAccount ? firstPeer + c : firstPeer));
        }
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] {
                return std::all_of(readers.begin(), readers.end(), [](auto *c) { return c->isEncrypted(); });
            },
            [&] {
                return qint64(
                    std::count_if(readers.begin(), readers.end(), [](auto *c) { return c->isEncrypted(); }));
            }));
        const int requestsBefore = m_requestCount;
        auto fill = [](int c) { return char('a' + c); };
        for (int c = 0; c < connections; ++c) {
            readers[size_t(c)]->write("GET /bulk?ms=0&bytes=" + QByteArray::number(answerSize)
                + "&reserve=" + QByteArray::number(answerSize) + "&fill=" + fill(c)
                + " HTTP/1.1\r\nConnection: keep-alive\r\nX-Account: member\r\n\r\n");
        }
        // The one being made waits for its peer to read as well. (Each request read, each
        // waiter queued and each byte handed to a socket is a step towards it.)
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return m_requestCount == requestsBefore + 1 && ledger->waiterCount() == connections; },
            [&] { return m_serverReads + m_requestCount + ledger->waiterCount() + ledger->handedOver(); }))
            << m_requestCount - requestsBefore << " " << ledger->waiterCount();
        // Whatever turns pass, nothing more is made, and one client gets bytes.
        for (int turn = 0; turn < 5; ++turn) {
            sharedBudgetTurn();
        }
        EXPECT_EQ(m_requestCount, requestsBefore + 1);
        EXPECT_LE(ledger->total(), answerSize + 65536);
        qint64 handedToSockets = 0;
        for (const QPointer<QTcpSocket> &socket : listener.sockets()) {
            handedToSockets += socket ? socket->bytesToWrite() : 0;
        }
        EXPECT_LE(handedToSockets, answerSize + 65536);
        // Another peer, with no account, is answered meanwhile.
        HttpRawClient other(port(), true, sharedBudgetPeer(firstPeer + connections));
        other.send("GET /hello HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(waitClosed(other));
        EXPECT_TRUE(other.received().endsWith("hello")) << other.received().toStdString();

        std::vector<QByteArray> received;
        ASSERT_TRUE(readAnswers(
            readers, 1, [&](size_t c) { return QByteArray(answerSize, fill(int(c))); }, &received));
        EXPECT_EQ(m_requestCount, requestsBefore + connections + 1);
        EXPECT_TRUE(test_support::runEventLoopUntil([ledger] { return ledger->total() == 0; }));
        firstPeer += connections + 1;
    }
}

// A connection that closes while its answer is being made gives back what it reserved and its
// peer's allowance at once: the next of its peer goes on. One that closes while it waits
// leaves the queue; an answer made for a connection that has gone is never written.
TEST_F(HttpServerSharedBudgetTest, ConnectionsClosingWhileTheirAnswersAreMadeOrWaitLoseNoWakeUp)
{
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    const PeerOutputLedger *ledger = m_server->outputLedger().get();
    QPointer<HttpRequestContext> inFlight;
    m_onRequest = [&inFlight](HttpRequestContext *context) {
        if (context->request()->path() == "/held") {
            inFlight = context;
        }
    };
    HttpRawClient holder(port(), true, sharedBudgetPeer(0));
    // Made by the test, not by the fixture: it stays in the making until the test says.
    holder.send("GET /held?reserve=3000000 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !inFlight.isNull(); }));
    EXPECT_EQ(ledger->byPeer(PeerKey(sharedBudgetPeer(0))), 3000000);
    HttpRawClient leaving(port(), true, sharedBudgetPeer(0));
    HttpRawClient staying(port(), true, sharedBudgetPeer(0));
    // Their answers are known to be large: each needs the peer's allowance.
    leaving.send("GET /hello?reserve=2000000 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    staying.send("GET /hello?reserve=2000000 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    // The holder, its answer in the making, waits too.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return ledger->waiterCount() == 3; }))
        << ledger->waiterCount();
    EXPECT_EQ(m_requestCount, 1);

    leaving.socket()->abort();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return ledger->waiterCount() == 2; }));
    EXPECT_EQ(m_requestCount, 1);
    holder.socket()->abort();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return staying.received().endsWith("hello"); }));
    EXPECT_EQ(m_requestCount, 2);
    EXPECT_TRUE(inFlight.isNull());
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&] { return ledger->total() == 0 && ledger->waiterCount() == 0; }));
}

// However many requests may go on at once, at most four are handed to the application in one
// turn of the event loop: the loop comes back (its zero timer runs) between them.
TEST_F(HttpServerSharedBudgetTest, WaitingRequestsAreHandedOnAFewPerTurn)
{
    m_limits.responseStallTimeoutMs = 600000;
    startServer(HttpTestTransport::Tls);
    const PeerOutputLedger *ledger = m_server->outputLedger().get();
    HttpRawClient holder(port(), true, sharedBudgetPeer(0));
    holder.send("GET /held?reserve=3000000 HTTP/1.1\r\nConnection: keep-alive\r\nX-Account: member\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_requestCount == 1; }));
    // The member's requests from other addresses wait for the one it has beyond the bounds.
    constexpr int waiting = 10;
    std::vector<std::unique_ptr<HttpRawClient>> clients;
    for (int c = 1; c <= waiting; ++c) {
        clients.push_back(std::make_unique<HttpRawClient>(port(), true, sharedBudgetPeer(c)));
        clients.back()->send("GET /hello?reserve=5 HTTP/1.1\r\nX-Account: member\r\n\r\n");
    }
    ASSERT_TRUE(
        test_support::runEventLoopWhileProgressing([&] { return ledger->waiterCount() == waiting + 1; },
            [&] { return serverProgress() + ledger->waiterCount(); }))
        << "nothing moved for 30 s while the requests came to wait; " << ledger->waiterCount() << " wait";
    int turn = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&turn] { ++turn; });
    ticks.start(0);
    std::map<int, int> handedOnInTurn;
    m_onRequest = [&](HttpRequestContext *) { ++handedOnInTurn[turn]; };
    // The holder goes; all the waiters fit now.
    holder.socket()->abort();
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing([&] { return m_requestCount == 1 + waiting; },
        [&] { return serverProgress() + ledger->waiterCount(); }))
        << "nothing moved for 30 s while the waiting requests were handed on; " << m_requestCount
        << " requests handed on";
    int most = 0;
    for (const auto &entry : handedOnInTurn) {
        most = std::max(most, entry.second);
    }
    EXPECT_EQ(most, 4);
    EXPECT_GE(handedOnInTurn.size(), 3u);
    for (const auto &client : clients) {
        EXPECT_TRUE(waitClosed(*client));
        EXPECT_TRUE(client->received().endsWith("hello"));
    }
}

// A large answer that waits for room waits no longer than a stalled answer may: its
// connection is closed without a byte of it, and what it held is given back.
TEST_F(HttpServerSharedBudgetTest, WaitingAnswerEndsWithTheStallTime)
{
    m_limits.maxUnsentAnswerBytesPerPeer = 65536;
    m_limits.responseStallTimeoutMs = 1000;
    startServer(HttpTestTransport::Tls);
    // Answers of the peer that stay out as long as the test needs.
    PeerOutputHolding held(m_server->outputLedger(), PeerKey(sharedBudgetPeer(0)));
    held.report(1000000);
    HttpRawClient waiter(port(), true, sharedBudgetPeer(0));
    waiter.send("GET /bulk?ms=0&bytes=300000&fill=w HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(waitClosed(waiter));
    EXPECT_TRUE(waiter.received().isEmpty());
    EXPECT_EQ(m_requestCount, 1);
    EXPECT_TRUE(test_support::runEventLoopUntil([this] {
        return m_server->outputLedger()->waiterCount() == 0 && m_server->unsentAnswerBytes() == 1000000;
    }));
}

// A request that waits for room to be handed on waits no longer than a stalled answer may:
// its connection is closed without an answer, and the others of its peer are not touched.
TEST_F(HttpServerSharedBudgetTest, RequestWaitingForRoomEndsWithTheStallTime)
{
    m_limits.responseStallTimeoutMs = 1000;
    startServer(HttpTestTransport::Tls);
    const PeerOutputLedger *ledger = m_server->outputLedger().get();
    HttpRawClient holder(port(), true, sharedBudgetPeer(0));
    holder.send("GET /held?reserve=3000000 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_requestCount == 1; }));
    HttpRawClient waiter(port(), true, sharedBudgetPeer(0));
    waiter.send("GET /hello?reserve=2000000 HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(waitClosed(waiter));
    EXPECT_TRUE(waiter.received().isEmpty());
    EXPECT_EQ(m_requestCount, 1);
    EXPECT_EQ(holder.socket()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(ledger->byPeer(PeerKey(sharedBudgetPeer(0))), 3000000);
}
