#include "HttpServerFixture.h"

#include "HttpRequest.h"
#include "HttpRequestContext.h"

#include "diagnostics/PeerLogLimiter.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class HttpServerRawTest : public HttpServerFixture
{
};

QByteArray httpRawHello(const QByteArray &connection)
{
    return "HTTP/1.1 200 OK\r\n" + connection + "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
}

const QByteArray httpRawKeptHello = httpRawHello("Connection: keep-alive\r\n");

} // namespace

TEST_F(HttpServerRawTest, ExpectContinueInAnyLetterCase)
{
    startServer();
    for (const char *expect : {"100-continue", "100-Continue", " 100-CONTINUE "}) {
        SCOPED_TRACE(expect);
        HttpRawClient client(port(), false);
        client.send(QByteArray("POST /echo HTTP/1.1\r\nConnection: keep-alive\r\nExpect:") + expect
            + "\r\nContent-Length: 4\r\n\r\n");
        EXPECT_EQ(client.waitFor("\r\n\r\n"), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        client.send("body");
        EXPECT_EQ(client.waitFor("body"),
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: "
            "4\r\n\r\nbody");
    }
    // A body sent with its head: no 100 line.
    HttpRawClient together(port(), false);
    together.send("POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\nbody");
    EXPECT_TRUE(together.waitClosed());
    EXPECT_EQ(together.received(), "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 4\r\n\r\nbody");

    // Any other expectation: 417 and the end of the connection, the request never handled.
    HttpRawClient other(port(), false);
    other.send("POST /echo HTTP/1.1\r\nExpect: 200-ok\r\nContent-Length: 4\r\n\r\n");
    EXPECT_TRUE(other.waitClosed());
    EXPECT_EQ(other.received(),
        "HTTP/1.1 417 Expectation Failed\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(m_requestCount, 4);
}

TEST_F(HttpServerRawTest, TheApplicationRefusesAHeadBeforeItsBodyIsRead)
{
    startServer();
    const QByteArray refusal("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\nContent-Length: 2\r\n\r\nno");
    HttpRawClient waiting(port(), false);
    waiting.send("POST /guarded HTTP/1.1\r\nConnection: keep-alive\r\nExpect: 100-continue\r\n"
                 "Content-Length: 1000000\r\n\r\n");
    EXPECT_TRUE(waiting.waitClosed());
    EXPECT_EQ(waiting.received(), refusal);

    // The body sent along is not read, neither as a body nor as further requests.
    HttpRawClient eager(port(), false);
    eager.send("POST /guarded HTTP/1.1\r\nContent-Length: 24\r\n\r\nGET /hello HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(eager.waitClosed());
    EXPECT_EQ(eager.received(), refusal);
    EXPECT_EQ(m_requestCount, 0);
}

TEST_F(HttpServerRawTest, RefusedRequestsAreAnsweredBeforeTheClose)
{
    m_limits.maxMultipartParts = 2;
    startServer();
    const struct
    {
        QByteArray request;
        QByteArray statusLine;
    } cases[] = {
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"BREW / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST / HTTP/1.1\r\nContent-Length: 209715201\r\n\r\n", "HTTP/1.1 413 Request Entity Too Large"},
        {"POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n\r\n"
         "--B\r\n\r\n1\r\n--B\r\n\r\n2\r\n--B\r\n\r\n3\r\n--B--\r\n",
            "HTTP/1.1 413 Request Entity Too Large"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(40000, 'x') + "\r\n\r\n", "HTTP/1.1 431 Client-Error"},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
        {"POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n\r\n--B\r\n\r\nx\r\n--B!",
            "HTTP/1.1 400 Bad Request"},
    };
    test_support::LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.left(60).toStdString());
        HttpRawClient client(port(), false);
        // A good request first: the refusal comes after its answer.
        client.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n" + c.request);
        EXPECT_TRUE(client.waitClosed());
        // The refusal has the body that the application gives it.
        const QByteArray body = "{\"httpStatusCode\": " + c.statusLine.mid(9, 3) + "}";
        EXPECT_EQ(client.received(),
            httpRawKeptHello + c.statusLine
                + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    EXPECT_TRUE(log.contains(QtCriticalMsg, "HttpRequestStreamReader error occurred."));
    test_support::runEventLoopUntil([this] { return m_server->connectionCount() == 0; });
    EXPECT_EQ(m_server->connectionCount(), 0);
}

TEST_F(HttpServerRawTest, PipelinedResponsesKeepRequestOrderOverTls)
{
    startServer(HttpTestTransport::Tls);
    HttpRawClient client(port(), true);
    ASSERT_TRUE(client.isConnected());
    const QByteArray ask("Connection: keep-alive\r\n\r\n");
    client.send("GET /defer?ms=0&text=first HTTP/1.1\r\n" + ask + "GET /defer?ms=150&text=second HTTP/1.1\r\n"
        + ask + "GET /defer?ms=0&text=third HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(client.waitClosed());
    const auto response = [](const QByteArray &text, const QByteArray &connection) {
        return "HTTP/1.1 200 OK\r\nConnection: " + connection
            + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size())
            + "\r\n\r\n" + text;
    };
    EXPECT_EQ(client.received(),
        response("first", "keep-alive") + response("second", "keep-alive")
            + "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
              "5\r\n\r\nthird");
}

TEST_F(HttpServerRawTest, HeadThenGetOnOneConnection)
{
    startServer();
    HttpRawClient client(port(), false);
    client.send("HEAD /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 5\r\n\r\n";
    EXPECT_EQ(client.waitFor("\r\n\r\n"), head);
    client.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(client.waitFor("hello"), head + httpRawKeptHello);
    EXPECT_TRUE(client.isConnected());
}

TEST_F(HttpServerRawTest, KeepAliveInAnyLetterCaseUntilTheResponseSaysClose)
{
    startServer();
    HttpRawClient client(port(), false);
    client.send("GET /framing HTTP/1.1\r\nConnection: Keep-Alive\r\n\r\n");
    const QByteArray empty("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(client.waitFor("\r\n\r\n"), empty);
    client.send("GET /close HTTP/1.1\r\nconnection: KEEP-ALIVE\r\n\r\n");
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(
        client.received(), empty + "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\nbye");
}

TEST_F(HttpServerRawTest, StatusLinesAndRedirects)
{
    startServer();
    const struct
    {
        const char *path;
        QByteArray start;
    } cases[] = {
        {"/status?code=418", "HTTP/1.1 418 Client-Error\r\n"},
        {"/status?code=226", "HTTP/1.1 226 Success\r\n"},
        {"/status?code=306", "HTTP/1.1 306 Redirection\r\n"},
        {"/status?code=99", "HTTP/1.1 99 99\r\n"},
        {"/status?code=600", "HTTP/1.1 600 600\r\n"},
        {"/redirect?code=200", "HTTP/1.1 303 See Other\r\nLocation: /hello\r\nConnection: close\r\n"},
        {"/redirect?code=307",
            "HTTP/1.1 307 Temporary Redirect\r\nLocation: /hello\r\nConnection: close\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        HttpRawClient client(port(), false);
        client.send(QByteArray("GET ") + c.path + " HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(client.waitClosed());
        EXPECT_TRUE(client.received().startsWith(c.start)) << client.received().toStdString();
    }
}

TEST_F(HttpServerRawTest, OpensslClientGetsAnAnswer)
{
    startServer(HttpTestTransport::Tls);
    const HttpPeerResult result = runProcess("openssl",
        {"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port()), "-quiet", "-ign_eof"},
        "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // s_client ends with a failure code when the server closes the connection: the answer counts.
    EXPECT_TRUE(result.output.endsWith(
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: 5\r\n\r\nhello"))
        << result.output.toStdString() << " / " << result.errors.toStdString();
}

TEST_F(HttpServerRawTest, SlowOrSilentPeersAreClosed)
{
    m_limits.headTimeoutMs = 300;
    m_limits.bodyIdleTimeoutMs = 300;
    m_limits.keepAliveIdleTimeoutMs = 300;
    m_limits.responseStallTimeoutMs = 300;
    startServer();

    // A head that trickles in keeps no connection beyond its time, however steady: a byte
    // every 60 ms or so would keep it for ever if each byte restarted the time.
    HttpRawClient slowHead(port(), false);
    int trickled = 0;
    for (; trickled < 200 && slowHead.isConnected(); ++trickled) {
        slowHead.send("X");
        test_support::runEventLoopFor(60);
    }
    EXPECT_TRUE(slowHead.waitClosed());
    EXPECT_LT(trickled, 200) << "closed only once the trickle stopped";

    HttpRawClient stalledBody(port(), false);
    stalledBody.send("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_TRUE(stalledBody.waitClosed());

    HttpRawClient idle(port(), false);
    idle.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(idle.waitFor("hello"), httpRawKeptHello);
    EXPECT_TRUE(idle.waitClosed());

    // A client that never reads a large download.
    test_support::TemporaryFolder folder;
    QFile big(folder.filePath("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(64 * 1048576));
    big.close();
    QTcpSocket silent;
    silent.setReadBufferSize(1);
    silent.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&silent] { return silent.state() == QAbstractSocket::ConnectedState; }));
    silent.write("GET /file?path=" + big.fileName().toUtf8() + " HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    silent.flush();
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_server->connectionCount() == 0; }));
}

TEST_F(HttpServerRawTest, PeersThatLeaveMidwayLeaveNothingBehind)
{
    // The half body is not cut for its rate however long a loaded machine takes to get on.
    m_limits.minBodyBytesPerSecond = 0;
    startServer();
    test_support::TemporaryFolder folder;
    QFile big(folder.filePath("big.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // More than the socket buffers of both ends hold: its download cannot end while its client
    // reads nothing.
    ASSERT_TRUE(big.resize(64 * 1048576));
    big.close();
    QList<QPointer<HttpRequestContext>> handedOn;
    m_onRequest = [&handedOn](HttpRequestContext *context) { handedOn.append(context); };
    const auto isHandedOn = [&handedOn](const QString &path) {
        return std::any_of(
            handedOn.cbegin(), handedOn.cend(), [&path](const QPointer<HttpRequestContext> &context) {
                return !context.isNull() && context->request()->path() == path;
            });
    };
    {
        HttpRawClient midRequest(port(), false);
        midRequest.send("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\nhalf");
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_serverReads >= 1; }));
        // Never answered by the application.
        HttpRawClient waitingForAnswer(port(), false);
        waitingForAnswer.send("GET /held HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(test_support::runEventLoopUntil([&isHandedOn] { return isHandedOn("/held"); }));
        // A download whose client stops reading once it has begun.
        QTcpSocket midResponse;
        midResponse.setReadBufferSize(4096);
        midResponse.connectToHost(QHostAddress::LocalHost, port());
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&midResponse] { return midResponse.state() == QAbstractSocket::ConnectedState; }));
        midResponse.write("GET /file?path=" + big.fileName().toUtf8() + " HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&midResponse] { return midResponse.bytesAvailable() > 0; }));
        EXPECT_EQ(midResponse.peek(15), "HTTP/1.1 200 OK");
        EXPECT_EQ(m_server->connectionCount(), 3);
    }
    // The clients are gone; so are their connections, requests and responses.
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_server->connectionCount() == 0; }));
    EXPECT_TRUE(test_support::runEventLoopUntil([&handedOn] {
        return std::all_of(handedOn.cbegin(), handedOn.cend(),
            [](const QPointer<HttpRequestContext> &context) { return context.isNull(); });
    }));
}

TEST_F(HttpServerRawTest, ABodyBelowTheMinimumRateIsCutHoweverOftenItsBytesCome)
{
    // The idle time alone would never end this body: a byte comes every 40 ms.
    m_limits.bodyIdleTimeoutMs = 60000;
    m_limits.minBodyBytesPerSecond = 1000;
    m_limits.bodyRateGraceMs = 300;
    startServer(HttpTestTransport::Tls);

    HttpRawClient trickle(port(), true);
    trickle.send("POST /echo HTTP/1.1\r\nContent-Length: 1000\r\n\r\n");
    int sent = 0;
    while (trickle.isConnected() && sent < 1000) {
        trickle.send("x");
        ++sent;
        test_support::runEventLoopFor(40);
    }
    // Cut by the rate, long before the trickle would have ended.
    EXPECT_TRUE(trickle.waitClosed());
    EXPECT_LT(sent, 1000);
    EXPECT_FALSE(trickle.received().contains("200 OK"));

    // A body that keeps its pace is read whole, over the grace time too.
    HttpRawClient steady(port(), true);
    steady.send("POST /echo HTTP/1.1\r\nContent-Length: 15000\r\n\r\n");
    for (int i = 0; i < 3; ++i) {
        steady.send(QByteArray(5000, char('a' + i)));
        test_support::runEventLoopFor(200);
    }
    EXPECT_TRUE(steady.waitFor(QByteArray(5000, 'c')).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(HttpServerRawTest, ConnectionsBeyondTheCapsAreClosedAtOnce)
{
    m_limits.maxConnectionsPerPeer = 2;
    startServer();
    HttpRawClient first(port(), false);
    HttpRawClient second(port(), false);
    first.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    second.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(first.waitFor("hello"), httpRawKeptHello);
    EXPECT_EQ(second.waitFor("hello"), httpRawKeptHello);
    {
        test_support::LogCapture log;
        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, port());
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&third] { return third.state() == QAbstractSocket::UnconnectedState; }, 60000));
        EXPECT_EQ(third.bytesAvailable(), 0);
        EXPECT_TRUE(log.contains(QtWarningMsg, "Refused an HTTP connection over the connection limit"));
    }
    // A place that frees up is taken again.
    first.socket()->abort();
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->connectionCount() == 1; }));
    HttpRawClient fourth(port(), false);
    fourth.send("GET /hello HTTP/1.1\r\n\r\n");
    const QByteArray answer = fourth.waitFor("hello");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("\r\n\r\nhello")) << answer.toStdString();
}

TEST_F(HttpServerRawTest, BodiesAreChargedWithTheBytesTheyHoldWithinTheSharesOfTheirPeers)
{
    // 400 bytes of memory in all, a quarter of it per peer address; 1000 bytes of spool. Every
    // body here is a large one: the reserve for small bodies stays out of the way.
    m_limits.maxBodyMemory = 400;
    m_limits.maxSpoolBytes = 1000;
    m_limits.maxSmallBodySize = 0;
    startServer();
    // A body is charged with what has come, not with what it declares.
    HttpRawClient holder(port(), false);
    holder.send("POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + QByteArray(60, 'h'));
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->bodyMemoryInUse() == 60; }));
    // A second body of the same address gets what is left of the address's share and waits,
    // its remaining bytes unread.
    HttpRawClient waiter(port(), false);
    waiter.send("POST /echo HTTP/1.1\r\nContent-Length: 50\r\n\r\n" + QByteArray(50, 'w'));
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->bodyMemoryInUse() == 100; }));
    // Another address is not held up by that.
    HttpRawClient other(port(), false, QHostAddress(QStringLiteral("127.0.0.2")));
    other.send("POST /echo HTTP/1.1\r\nContent-Length: 90\r\n\r\n" + QByteArray(90, 'o'));
    EXPECT_TRUE(other.waitFor(QByteArray(90, 'o')).startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(waiter.received().isEmpty());
    // What the first gives back lets the second go on.
    holder.socket()->abort();
    EXPECT_TRUE(waiter.waitFor(QByteArray(50, 'w')).startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_server->bodyMemoryInUse() == 0; }));

    // A body larger than an address's share never fits: 413 from its head.
    HttpRawClient tooLarge(port(), false);
    tooLarge.send("POST /echo HTTP/1.1\r\nContent-Length: 101\r\n\r\n");
    EXPECT_TRUE(tooLarge.waitFor("\r\n\r\n").startsWith("HTTP/1.1 413 "));

    // Uploads: a declared length beyond the share is refused before any byte is spooled; an
    // upload without one is charged as it grows and refused once it passes the share.
    const QByteArray part
        = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\r\n\r\nx\r\n--B--\r\n";
    HttpRawClient bigUpload(port(), false);
    bigUpload.send("POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n"
                   "Content-Length: 251\r\n\r\n");
    EXPECT_TRUE(bigUpload.waitFor("\r\n\r\n").startsWith("HTTP/1.1 413 "));
    HttpRawClient growing(port(), false);
    growing.send("POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n\r\n"
                 "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\r\n\r\n"
        + QByteArray(100, 'g'));
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_server->spoolBytesInUse() > 100; }));
    EXPECT_LT(m_server->spoolBytesInUse(), 250);
    growing.send(QByteArray(200, 'g'));
    EXPECT_TRUE(growing.waitFor("\r\n\r\n").startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_server->spoolBytesInUse() == 0; }));
    HttpRawClient upload(port(), false);
    upload.send("POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=B\r\n\r\n" + part);
    EXPECT_TRUE(upload.waitFor("\r\n\r\n").startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_server->spoolBytesInUse() == 0; }));
}

TEST_F(HttpServerRawTest, RefusedConnectionsLogAFewLinesAndThenOneSummaryAMinutePerAddress)
{
    m_limits.maxConnectionsPerPeer = 1;
    startServer();
    qint64 now = 0;
    // A table of the server's own, on the test's clock (not the process's).
    m_server->setPeerLogLimiter(std::make_shared<PeerLogLimiter>());
    m_server->peerLogLimiter()->setClock([&now] { return now; });
    HttpRawClient kept(port(), false);
    kept.send("GET /hello HTTP/1.1\r\nConnection: keep-alive\r\n\r\n");
    ASSERT_TRUE(kept.waitFor("hello").endsWith("hello"));
    const QString line = QStringLiteral("Refused an HTTP connection over the connection limit from");
    test_support::LogCapture log;
    const auto exactLines = [&log, &line] {
        int count = 0;
        for (const auto &captured : log.linesContaining(line)) {
            count += captured.text.startsWith(line) ? 1 : 0;
        }
        return count;
    };
    const auto refuse = [this](int count, const QHostAddress &from) {
        for (int i = 0; i < count; ++i) {
            QTcpSocket refused;
            refused.bind(from);
            refused.connectToHost(QHostAddress::LocalHost, port());
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&refused] { return refused.state() == QAbstractSocket::UnconnectedState; }, 60000));
        }
    };
    refuse(50, QHostAddress());
    // The first lines as they are, nothing more within the minute.
    EXPECT_EQ(exactLines(), PeerLogLimiter::DefaultExactLines);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("were left out")).isEmpty());
    // Another address has lines of its own (its single connection is not refused).
    HttpRawClient second(port(), false, QHostAddress(QStringLiteral("127.0.0.3")));
    refuse(1, QHostAddress(QStringLiteral("127.0.0.3")));
    EXPECT_EQ(exactLines(), PeerLogLimiter::DefaultExactLines + 1);
    // Once the minute has passed: one summary with the count of the lines left out.
    now += PeerLogLimiter::DefaultIntervalMillis;
    m_server->peerLogLimiter()->flushExpired();
    const auto summaries = log.linesContaining(QStringLiteral("were left out"));
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries.first().type, QtWarningMsg);
    EXPECT_TRUE(summaries.first().text.startsWith(
        QString::number(50 - PeerLogLimiter::DefaultExactLines) + QStringLiteral(" more lines")))
        << summaries.first().text.toStdString();
    EXPECT_TRUE(summaries.first().text.contains(QStringLiteral("127.0.0.1")));
    // The next minute starts with exact lines again.
    refuse(1, QHostAddress());
    EXPECT_EQ(exactLines(), PeerLogLimiter::DefaultExactLines + 2);
}
