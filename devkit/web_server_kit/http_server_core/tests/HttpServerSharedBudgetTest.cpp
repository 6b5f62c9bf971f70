#include "HttpServerFixture.h"

#include "test_support/EventLoopWaiter.h"

#include <QDir>
#include <QSslServer>
#include <QSslSocket>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 sharedBudgetMiB = 1048576;

class HttpServerSharedBudgetTest : public HttpServerFixture
{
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

// Listens on loopback and hands each connection to the server with a small send buffer.
bool listenWithSmallSendBuffers(QSslServer *listener, HttpServer *server)
{
    listener->setSslConfiguration(httpTestTlsConfiguration());
    QObject::connect(listener, &QSslServer::pendingConnectionAvailable, listener, [listener, server] {
        while (listener->hasPendingConnections()) {
            QTcpSocket *socket = listener->nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8192);
            server->handleIncomingConnection(socket);
        }
    });
    return listener->listen(QHostAddress::LocalHost, 0);
}

// A TLS client that takes little of the answers until it reads: small buffers of its own.
bool connectSlowReader(QSslSocket *client, quint16 port)
{
    client->setPeerVerifyMode(QSslSocket::VerifyNone);
    client->setReadBufferSize(4096);
    client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8192);
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return test_support::runEventLoopUntil([client] { return client->isEncrypted(); });
}

// Lets the client read until it has the answers, the last one ending with the body.
bool readAnswers(QSslSocket *client, int count, const QByteArray &lastBody, QByteArray *received)
{
    client->setReadBufferSize(0);
    return test_support::runEventLoopUntil(
        [&] {
            *received += client->readAll();
            return received->count("HTTP/1.1 200 OK") == count && received->endsWith(lastBody);
        },
        60000);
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
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->bodyMemoryInUse() >= 8 * sharedBudgetMiB; }, 60000))
        << m_server->bodyMemoryInUse();

    std::vector<std::unique_ptr<HttpRawClient>> logins;
    for (int i = 0; i < 8; ++i) {
        logins.push_back(std::make_unique<HttpRawClient>(port(), true, sharedBudgetPeer(4)));
        const QByteArray json = "{\"user\":\"u" + QByteArray::number(i) + "\",\"password\":\"secret\"}";
        logins.back()->send("POST /echo HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(json.size()) + "\r\n\r\n" + json);
    }
    for (int i = 0; i < 8; ++i) {
        const QByteArray json = "{\"user\":\"u" + QByteArray::number(i) + "\",\"password\":\"secret\"}";
        const QByteArray answer = logins[i]->waitFor(json, 60000);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << i << answer.left(200).toStdString();
        EXPECT_TRUE(answer.endsWith(json)) << i;
    }
    HttpRawClient large(port(), true, sharedBudgetPeer(4));
    large.send("POST /echo HTTP/1.1\r\nContent-Length: 262144\r\n\r\n" + QByteArray(262144, 'l'));
    EXPECT_TRUE(large.waitFor(QByteArray(262144, 'l'), 60000).startsWith("HTTP/1.1 200 OK"));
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
    EXPECT_TRUE(waiter.waitClosed(60000));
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
    EXPECT_TRUE(refused.waitFor("\r\n\r\n", 60000).startsWith("HTTP/1.1 503 "))
        << refused.received().toStdString();
    EXPECT_EQ(m_server->spoolBytesInUse(), 0);

    m_limits.spoolFreeSpaceFloor = 0;
    m_server->setLimits(m_limits);
    HttpRawClient stored(port(), true);
    stored.send(sharedBudgetUpload(QByteArray(10000, 's')));
    EXPECT_TRUE(stored.waitFor("f|f.txt|10000|", 60000).startsWith("HTTP/1.1 200 OK"))
        << stored.received().toStdString();
}

// A client that pipelines requests and reads none of the answers makes the connection stop
// reading once its unsent answers pass the limit; everything is answered, in order, once it
// reads.
TEST_F(HttpServerSharedBudgetTest, UnreadAnswersPauseReading)
{
    m_limits.maxUnsentAnswerBytes = 65536;
    startServer(HttpTestTransport::Tls);
    // Small socket buffers on both ends, so that the kernel takes little of the answers.
    QSslServer listener;
    ASSERT_TRUE(listenWithSmallSendBuffers(&listener, m_server.get()));
    QSslSocket client;
    ASSERT_TRUE(connectSlowReader(&client, listener.serverPort()));

    constexpr int requests = 40;
    QByteArray pipeline;
    for (int i = 0; i < requests; ++i) {
        pipeline += "GET /defer?ms=0&text=" + QByteArray(30000, char('a' + i % 26))
            + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    }
    client.write(pipeline);
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_requestCount >= 3; }));
    // Absence cannot be waited for: give the server time to read on if it would.
    test_support::runEventLoopFor(1500);
    // The kernel and the client take a few answers beyond the limit (up to 11 seen); without
    // the limit the connection reads on to its 16 requests waiting and more (21).
    EXPECT_LE(m_requestCount, 14);

    QByteArray received;
    ASSERT_TRUE(readAnswers(&client, requests, QByteArray(30000, char('a' + (requests - 1) % 26)), &received))
        << received.count("HTTP/1.1 200 OK");
    EXPECT_EQ(m_requestCount, requests);
    qsizetype from = 0;
    for (int i = 0; i < requests; ++i) {
        const qsizetype at = received.indexOf(QByteArray(30000, char('a' + i % 26)), from);
        ASSERT_GE(at, from) << i;
        from = at + 30000;
    }
}

// Small requests read ahead in one go, each asking for a large answer, from a client that
// reads nothing: the connection makes no answer beyond the one it cannot hand over, however
// many requests it has read; once the client reads, every answer comes, in order.
TEST_F(HttpServerSharedBudgetTest, RequestsReadAheadAreAnsweredOnlyAsTheAnswersGo)
{
    m_limits.maxUnsentAnswerBytes = 65536;
    startServer(HttpTestTransport::Tls);
    QSslServer listener;
    ASSERT_TRUE(listenWithSmallSendBuffers(&listener, m_server.get()));
    QSslSocket client;
    ASSERT_TRUE(connectSlowReader(&client, listener.serverPort()));

    // Fewer than the requests a connection may hold waiting, so that all are read at once.
    constexpr int requests = 6;
    // Far more than the kernel and the client take of an answer.
    constexpr int answerSize = 1000000;
    auto fill = [](int i) { return char('a' + i % 26); };
    QByteArray pipeline;
    for (int i = 0; i < requests; ++i) {
        // Each answer comes a while after its request: every request is read before any
        // answer is made.
        pipeline += "GET /bulk?ms=200&bytes=" + QByteArray::number(answerSize) + "&fill=" + fill(i)
            + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n";
    }
    client.write(pipeline);
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_requestCount >= 1; }));
    // Absence cannot be waited for: give the server time to answer on if it would, watching
    // what it holds meanwhile.
    qint64 mostHeld = 0;
    for (int i = 0; i < 100; ++i) {
        test_support::runEventLoopFor(10);
        mostHeld = qMax(mostHeld, m_server->unsentAnswerBytes());
    }
    // The first answer fills the small buffers and stays; every other request waits, not
    // handed to the application, so it makes no answer.
    EXPECT_EQ(m_requestCount, 1);
    // That answer's body, and what of it waits encrypted in the socket.
    EXPECT_LE(mostHeld, answerSize + 65536);

    QByteArray received;
    ASSERT_TRUE(readAnswers(&client, requests, QByteArray(answerSize, fill(requests - 1)), &received))
        << received.count("HTTP/1.1 200 OK");
    EXPECT_EQ(m_requestCount, requests);
    qsizetype from = 0;
    for (int i = 0; i < requests; ++i) {
        const qsizetype at = received.indexOf(QByteArray(answerSize, fill(i)), from);
        ASSERT_GE(at, from) << i;
        from = at + answerSize;
    }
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
    // Small socket buffers on both ends, so that the kernel takes little of the answers.
    QSslServer listener;
    listener.setSslConfiguration(httpTestTlsConfiguration());
    QObject::connect(&listener, &QSslServer::pendingConnectionAvailable, &listener, [this, &listener] {
        while (listener.hasPendingConnections()) {
            QTcpSocket *socket = listener.nextPendingConnection();
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 8192);
            m_server->handleIncomingConnection(socket);
        }
    });
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    constexpr int connections = 16;
    constexpr int requests = 40;
    constexpr int answerSize = 4000;
    std::vector<std::unique_ptr<QSslSocket>> clients;
    for (int c = 0; c < connections; ++c) {
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        client->setReadBufferSize(4096);
        client->bind(sharedBudgetPeer(0));
        client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8192);
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
        clients.push_back(std::move(client));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return std::all_of(
                clients.begin(), clients.end(), [](const auto &c) { return c->isEncrypted(); });
        },
        60000));
    auto text = [](int c, int i) { return QByteArray(answerSize, char('a' + (c + i) % 26)); };
    for (int c = 0; c < connections; ++c) {
        QByteArray pipeline;
        for (int i = 0; i < requests; ++i) {
            pipeline += "POST /echo HTTP/1.1\r\nConnection: keep-alive\r\nContent-Length: "
                + QByteArray::number(answerSize) + "\r\n\r\n" + text(c, i);
        }
        clients[size_t(c)]->write(pipeline);
    }
    // Every connection has its first answer, whatever the others hold.
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_requestCount >= connections; }, 60000));
    // Absence cannot be waited for: give the server time to read on if it would, watching
    // what it holds meanwhile.
    qint64 mostHeld = 0;
    for (int i = 0; i < 150; ++i) {
        test_support::runEventLoopFor(10);
        mostHeld = qMax(mostHeld, m_server->unsentAnswerBytes());
    }
    // The peer's bound, and per connection the answer it holds and one read before it
    // paused; one connection's own bound times the connections would be far more.
    EXPECT_LE(mostHeld, m_limits.maxUnsentAnswerBytesPerPeer + connections * 2 * (answerSize + 512))
        << m_requestCount << " requests read";

    std::vector<QByteArray> received(connections);
    for (const auto &client : clients) {
        client->setReadBufferSize(0);
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            bool done = true;
            for (int c = 0; c < connections; ++c) {
                received[size_t(c)] += clients[size_t(c)]->readAll();
                done = done && received[size_t(c)].count("HTTP/1.1 200 OK") == requests
                    && received[size_t(c)].endsWith(text(c, requests - 1));
            }
            return done;
        },
        60000))
        << m_requestCount;
    for (int c = 0; c < connections; ++c) {
        qsizetype from = 0;
        for (int i = 0; i < requests; ++i) {
            const qsizetype at = received[size_t(c)].indexOf(text(c, i), from);
            ASSERT_GE(at, from) << c << " " << i;
            from = at + answerSize;
        }
    }
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->unsentAnswerBytes() == 0; }, 60000));
}
