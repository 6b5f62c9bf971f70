#include "listener/PlainHttpRedirect.h"

#include "ServerCoreTestSupport.h"
#include "listener/TcpListener.h"
#include "test_support/EventLoopWaiter.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray PlainRedirectCommonFields
    = "Access-Control-Allow-Headers: Authorization, Origin, X-Requested-With, Content-Type, Accept, "
      "X-Filter\r\n"
      "Access-Control-Allow-Methods: HEAD, GET, OPTIONS, POST, PUT, DELETE\r\n"
      "Cache-Control: private, max-age=0, s-maxage=0, no-cache, no-store\r\n"
      "X-Content-Type-Options: nosniff\r\n";

// A listener on loopback that answers plain requests where it detects them, as the server's
// does; the connections it hands over are kept in handed.
struct PlainRedirectListener
{
    PlainRedirectListener()
    {
        TcpListenerSettings settings;
        // Nothing ends by the time limit while the test runs.
        settings.detectionTimeoutMillis = 600000;
        settings.plainHttpRedirect = redirect;
        listener = server_core_test::loopbackListener(settings);
        EXPECT_TRUE(listener->isListening());
        QObject::connect(listener.get(), &TcpListener::newHttpConnection, listener.get(),
            [this](QTcpSocket *socket) { handed.emplace_back(socket); });
    }

    // The answer to a head sent to this listener.
    QByteArray answerTo(const QByteArray &head) const
    {
        return redirect->answerTo(head, QHostAddress::LocalHost, listener->serverPort());
    }

    const std::shared_ptr<const PlainHttpRedirect> redirect = std::make_shared<const PlainHttpRedirect>(
        HostPort(QStringLiteral("127.0.0.1"), 0), QSslCertificate());
    std::unique_ptr<TcpListener> listener;
    std::vector<std::unique_ptr<QTcpSocket>> handed;
};

// A client that reads nothing until it is told to: a plain, non-blocking descriptor. The
// listener accepts on this thread, so every wait runs the event loop.
class PlainRedirectRawClient
{
public:
    explicit PlainRedirectRawClient(quint16 port)
    {
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result
            = ::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        EXPECT_TRUE(result == 0 || errno == EINPROGRESS);
    }
    ~PlainRedirectRawClient() { ::close(m_descriptor); }

    // Sends all the bytes, as fast as the server takes them; false when it stops taking them.
    bool sendAll(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        bool failed = false;
        const bool done = test_support::runEventLoopUntil([&] {
            const ssize_t result = ::send(m_descriptor, bytes.constData() + sent, size_t(bytes.size() - sent),
                MSG_NOSIGNAL | MSG_DONTWAIT);
            if (result < 0 && errno != EAGAIN && errno != EINTR)
                failed = true;
            sent += qMax<ssize_t>(result, 0);
            return failed || sent == bytes.size();
        });
        return done && !failed;
    }

    // Everything the server sent up to its end of the stream; *ended tells whether it came.
    QByteArray readToEnd(bool *ended)
    {
        QByteArray received;
        bool failed = false;
        *ended = test_support::runEventLoopUntil([&] {
            char buffer[4096];
            while (true) {
                const ssize_t result = ::recv(m_descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
                if (result > 0) {
                    received.append(buffer, result);
                    continue;
                }
                failed = result < 0 && errno != EAGAIN && errno != EINTR;
                return result == 0 || failed;
            }
        }) && !failed;
        return received;
    }

private:
    int m_descriptor = -1;
};

} // namespace

// The answers given where a plain request is detected, byte for byte, and the heads left to
// the web server: those that announce a body, and those it would not read alike. Every answer
// closes its connection, whatever the request asked.
TEST(PlainHttpRedirectTest, AnswersBodilessHeadsAndLeavesTheRestToTheWebServer)
{
    struct Case
    {
        QByteArray head;
        QByteArray answer;
    };
    const QByteArray closing = "Connection: close\r\nContent-Length: 0\r\n\r\n";
    const QList<Case> cases = {
        {"GET /api/v1/rooms?x=1 HTTP/1.1\r\nHost: evil.example:8443\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently\r\n" + PlainRedirectCommonFields
                + "Location: https://192.0.2.7:8443/api/v1/rooms?x=1\r\n" + closing},
        {"GET / HTTP/1.0\r\nhost:\t127.0.0.1 \r\nConnection: Keep-Alive\r\nAccept: */*\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently\r\n" + PlainRedirectCommonFields
                + "Location: https://192.0.2.7:8443/\r\n" + closing},
        // A target that is not a path cannot carry the redirect elsewhere.
        {"HEAD @evil.example/x HTTP/1.1\r\nHost: a\r\n\r\n",
            "HTTP/1.1 301 Moved Permanently\r\n" + PlainRedirectCommonFields
                + "Location: https://192.0.2.7:8443/\r\n" + closing},
        // Without a usable Host field: the refusal.
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n" + PlainRedirectCommonFields + closing},
        {"GET / HTTP/1.1\r\nHost: a b\r\nHost: a\r\n\r\n",
            "HTTP/1.1 400 Bad Request\r\n" + PlainRedirectCommonFields + closing},
        // For the web server: a body or the promise of one, lines it would not read alike.
        {"POST /api/v1/login HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\n\r\n", {}},
        {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", {}},
        {"POST / HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\n\r\n", {}},
        {"GET / HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n\r\n", {}},
        {"GET / HTTP/1.1\nHost: a\r\n\r\n", {}},
        {"GET / HTTP/1.1\r\nHost a\r\n\r\n", {}},
        {"GET / HTTP/1.1\r\nHo st: a\r\n\r\n", {}},
        {"GET /\xc3\xa9 HTTP/1.1\r\nHost: a\r\n\r\n", {}},
        {"GET / HTTP/1.1\r\nHost: \xc3\xa9\r\n\r\n", {}},
        {"GET  / HTTP/1.1\r\nHost: a\r\n\r\n", {}},
        {"PROPFIND / HTTP/1.1\r\nHost: a\r\n\r\n", {}},
        {"GET / HTTP/1.1\r\nHost: a\r\n", {}},
        {"GET / HTTP/1.1\r\nHost: a\r\n" + QByteArray("X-A: 1\r\n").repeated(PlainHttpRedirect::MaxFieldCount)
                + "\r\n",
            {}},
    };
    const PlainHttpRedirect redirect(HostPort(QStringLiteral("0.0.0.0"), 8443), QSslCertificate());
    for (const Case &testCase : cases) {
        const QByteArray answer
            = redirect.answerTo(testCase.head, QHostAddress(QStringLiteral("192.0.2.7")), 50000);
        EXPECT_EQ(answer, testCase.answer) << testCase.head.toStdString();
    }
}

// The name and port of the redirect: the listen host unless it is every address, then the
// connection's own address (in brackets for IPv6, without a zone); no port for 443; the port
// the connection reached when the server was told none.
TEST(PlainHttpRedirectTest, TheRedirectNamesTheServer)
{
    struct Case
    {
        HostPort listen;
        QHostAddress local;
        quint16 localPort;
        QByteArray location;
    };
    const QList<Case> cases = {
        {HostPort(QStringLiteral("chat.example.org"), 443), QHostAddress(QStringLiteral("192.0.2.7")), 443,
            "https://chat.example.org/x"},
        {HostPort(QStringLiteral("192.0.2.1"), 0), QHostAddress(QStringLiteral("192.0.2.7")), 4443,
            "https://192.0.2.1:4443/x"},
        {HostPort(QStringLiteral("::"), 8443), QHostAddress(QStringLiteral("fe80::1%1")), 8443,
            "https://[fe80::1]:8443/x"},
        {HostPort(QStringLiteral("::"), 8443), QHostAddress(QStringLiteral("::ffff:192.0.2.9")), 8443,
            "https://192.0.2.9:8443/x"},
    };
    for (const Case &testCase : cases) {
        const PlainHttpRedirect redirect(testCase.listen, QSslCertificate());
        const QByteArray answer
            = redirect.answerTo("GET /x HTTP/1.1\r\nHost: h\r\n\r\n", testCase.local, testCase.localPort);
        EXPECT_TRUE(answer.contains("\r\nLocation: " + testCase.location + "\r\n"))
            << testCase.location.toStdString() << "\n"
            << answer.toStdString();
    }
}

// A plain request answered where it is detected gets that one answer, which says that the
// connection closes, and the connection closes after it, whatever the request asked.
TEST(PlainHttpRedirectTest, AnAnsweredConnectionGetsOneAnswerAndCloses)
{
    struct Case
    {
        const char *name;
        QByteArray head;
    };
    const QByteArray keptAlive = "GET /a HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
    const std::vector<Case> cases = {
        {"kept alive", keptAlive},
        {"HTTP/1.0 kept alive", "GET /b HTTP/1.0\r\nHost: x\r\nConnection: Keep-Alive\r\n\r\n"},
        {"without a Host field", "GET / HTTP/1.1\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlainRedirectListener server;
        QTcpSocket client;
        QByteArray received;
        QObject::connect(&client, &QTcpSocket::readyRead, [&] { received += client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, server.listener->serverPort());
        // A second request follows the first at once, as a client that keeps connections does.
        client.write(c.head + c.head);
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return client.state() == QAbstractSocket::UnconnectedState || !server.handed.empty(); }));
        received += client.readAll();
        EXPECT_EQ(received, server.answerTo(c.head));
        EXPECT_TRUE(received.contains("\r\nConnection: close\r\n"));
        EXPECT_TRUE(server.handed.empty());
        EXPECT_TRUE(
            test_support::runEventLoopUntil([&] { return server.listener->undecidedSocketCount() == 0; }));
    }
}

// Eight connections of one peer pipeline requests and read nothing: each gets one answer, so
// the bytes written where requests are detected stay one answer a connection however many
// requests come, and the connections close without the peer reading.
TEST(PlainHttpRedirectTest, PipelinedRequestsThatAreNeverReadGetOneAnswerAConnection)
{
    PlainRedirectListener server;
    const QByteArray head = "GET / HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
    // More than the detection reads of a connection (32 KiB), less than its lingering close drops.
    const QByteArray pipelined = head.repeated(2000);
    std::vector<std::unique_ptr<PlainRedirectRawClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<PlainRedirectRawClient>(server.listener->serverPort()));
        ASSERT_TRUE(clients.back()->sendAll(pipelined)) << i;
    }
    qint64 written = 0;
    for (const auto &client : clients) {
        bool ended = false;
        const QByteArray received = client->readToEnd(&ended);
        EXPECT_TRUE(ended);
        EXPECT_EQ(received, server.answerTo(head));
        written += received.size();
    }
    EXPECT_EQ(written, 8 * server.answerTo(head).size());
    EXPECT_TRUE(server.handed.empty());
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&] { return server.listener->undecidedSocketCount() == 0; }));
}
