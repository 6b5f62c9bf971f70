// The server side of TLS against peers that misbehave on purpose: libssl clients written here,
// on threads of their own, while the test's thread runs the server's event loop.

#include "ssl/TlsServerContext.h"
#include "ssl/TlsServerSocket.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TlsTestClient.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using test_support::runEventLoopUntil;
using test_support::TlsTestClient;

constexpr int PeerTimeoutMillis = 60000;

std::shared_ptr<TlsServerContext> hostilePeerContext()
{
    const QString folder = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/");
    QFile keyFile(folder + QStringLiteral("server_key.pem"));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        return {};
    }
    return TlsServerContext::create(
        QSslCertificate::fromPath(folder + QStringLiteral("server_certificate.pem")).value(0),
        QSslKey(&keyFile, QSsl::Rsa));
}

// Accepts TLS connections and serves lines: "echo <text>" answers "<text>\n"; "big <n>"
// answers n bytes and closes gracefully. Each line served is noted, in order.
class LineServer : public QTcpServer
{
public:
    explicit LineServer(std::shared_ptr<TlsServerContext> context)
        : m_context(std::move(context))
    { }

    std::vector<QPointer<TlsServerSocket>> sockets;
    QList<QByteArray> served;
    // The send and receive buffer sizes of accepted sockets; 0 leaves the system's.
    int socketBufferSize = 0;

    bool start() { return m_context && !m_context->isNull() && listen(QHostAddress::LocalHost, 0); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (socketBufferSize > 0) {
            for (const int option : {SO_SNDBUF, SO_RCVBUF}) {
                ::setsockopt(
                    int(descriptor), SOL_SOCKET, option, &socketBufferSize, sizeof(socketBufferSize));
            }
        }
        auto *socket = new TlsServerSocket(this);
        if (!socket->adoptDescriptor(descriptor)) {
            ADD_FAILURE() << "descriptor not adopted";
            return;
        }
        sockets.push_back(socket);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onReadyRead(TlsServerSocket *socket)
    {
        if (!m_started.contains(socket)) {
            m_started.insert(socket);
            if (!socket->startServerEncryption(m_context)) {
                ADD_FAILURE() << "TLS did not start";
            }
            return;
        }
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            served.append(line);
            if (line.startsWith("echo ")) {
                socket->write(line.mid(5) + '\n');
            } else if (line.startsWith("big ")) {
                socket->write(QByteArray(line.mid(4).toInt(), 'x'));
                socket->disconnectFromHost();
                return;
            }
        }
    }

    std::shared_ptr<TlsServerContext> m_context;
    QSet<TlsServerSocket *> m_started;
};

// Runs a client on a thread of its own; the test's thread serves it until it is done.
class ClientThread
{
public:
    explicit ClientThread(std::function<void()> body)
        : m_thread([this, body = std::move(body)] {
            body();
            m_done = true;
        })
    { }
    ~ClientThread() { m_thread.join(); }
    bool isDone() const { return m_done; }
    bool waitDone()
    {
        return runEventLoopUntil([this] { return isDone(); }, PeerTimeoutMillis);
    }

private:
    std::atomic<bool> m_done {false};
    std::thread m_thread;
};

// A signal between the test's thread and a client's thread (which has no event loop): set
// once, waited for under the peer time-out.
class Flag
{
public:
    void set()
    {
        const std::lock_guard lock(m_mutex);
        m_set = true;
        m_changed.notify_all();
    }

    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::milliseconds(PeerTimeoutMillis), [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// The CPU time this thread has used so far, in clock ticks.
qint64 threadCpuTicks()
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(::syscall(SYS_gettid)));
    if (!stat.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read the thread's CPU time";
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command name, which ends with the last ')': state is field 3,
    // utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : 0;
}

} // namespace

TEST(TlsHostilePeerTest, AKeyUpdateStreamIsReadARecordATurnWhileAnotherClientIsServed)
{
    auto context = hostilePeerContext();
    ASSERT_TRUE(context);
    // This test looks at the turns, not the limit.
    context->setMaxKeyUpdatesPerMinute(1000000);
    LineServer server(context);
    ASSERT_TRUE(server.start());
    constexpr int KeyUpdates = 2000;

    std::atomic<bool> connected[2] = {false, false};
    Flag go;
    Flag floodSent;
    Flag echoSent;
    QByteArray floodAnswer;
    QByteArray otherAnswer;
    ClientThread flooder([&] {
        TlsTestClient client;
        if (!client.connect(server.serverPort(), {TLS1_3_VERSION, TLS1_3_VERSION})) {
            return;
        }
        connected[0] = true;
        go.wait();
        for (int i = 0; i < KeyUpdates; ++i) {
            client.sendKeyUpdate(false);
        }
        client.write("echo flood-done\n");
        floodSent.set();
        floodAnswer = client.read(11);
    });
    ClientThread other([&] {
        TlsTestClient client;
        if (!client.connect(server.serverPort())) {
            return;
        }
        connected[1] = true;
        floodSent.wait();
        client.write("echo other\n");
        echoSent.set();
        otherAnswer = client.read(6);
    });
    ASSERT_TRUE(runEventLoopUntil([&] { return connected[0] && connected[1]; }, PeerTimeoutMillis));
    // The whole stream and the other client's request wait in the server's socket buffers
    // before the server reads any of it.
    go.set();
    ASSERT_TRUE(echoSent.wait());

    int turns = 0;
    int turnsWhenOtherServed = -1;
    int turnsWhenFloodServed = -1;
    QTimer turnCounter;
    turnCounter.setInterval(0);
    QObject::connect(&turnCounter, &QTimer::timeout, [&] {
        ++turns;
        if (turnsWhenOtherServed < 0 && server.served.contains("echo other")) {
            turnsWhenOtherServed = turns;
        }
        if (turnsWhenFloodServed < 0 && server.served.contains("echo flood-done")) {
            turnsWhenFloodServed = turns;
        }
    });
    turnCounter.start();
    ASSERT_TRUE(other.waitDone());
    ASSERT_TRUE(flooder.waitDone());
    turnCounter.stop();

    EXPECT_EQ(otherAnswer, QByteArray("other\n"));
    EXPECT_EQ(floodAnswer, QByteArray("flood-done\n"));
    // The other client was served first, and the stream took many turns: each key update
    // ends its turn, however many wait behind it.
    EXPECT_EQ(server.served.indexOf("echo other"), 0);
    ASSERT_GT(turnsWhenOtherServed, 0);
    EXPECT_GT(turnsWhenFloodServed, turnsWhenOtherServed + KeyUpdates / 4);
}

TEST(TlsHostilePeerTest, MoreKeyUpdatesThanAllowedInAMinuteCloseTheConnectionWithOneLinePerAddress)
{
    test_support::LogCapture log;
    auto context = hostilePeerContext();
    ASSERT_TRUE(context);
    LineServer server(context);
    ASSERT_TRUE(server.start());
    const int allowed = TlsServerContext::DefaultMaxKeyUpdatesPerMinute;

    // Each run's clients come from an address of their own: the limit and its line are kept per
    // address for the whole process, whatever ran before.
    static quint32 clientHost = 0;
    test_support::TlsTestClientOptions options(TLS1_3_VERSION, TLS1_3_VERSION);
    options.localAddress = 0x7F000A00 + (++clientHost % 250) + 1;

    // Within the limit the connection stays; one more closes it, for each of two connections.
    QList<QByteArray> withinLimit;
    QList<QByteArray> pastLimit;
    ClientThread clients([&] {
        for (int round = 0; round < 2; ++round) {
            TlsTestClient client;
            if (!client.connect(server.serverPort(), options)) {
                return;
            }
            for (int i = 0; i < allowed; ++i) {
                client.sendKeyUpdate(false);
            }
            client.write("echo still-here\n");
            withinLimit.append(client.read(11));
            client.sendKeyUpdate(false);
            client.write("echo gone\n");
            pastLimit.append(client.readToEnd());
        }
    });
    ASSERT_TRUE(clients.waitDone());
    EXPECT_EQ(withinLimit, QList<QByteArray>({"still-here\n", "still-here\n"}));
    EXPECT_EQ(pastLimit, QList<QByteArray>({QByteArray(), QByteArray()}));
    EXPECT_FALSE(server.served.contains("echo gone"));
    EXPECT_EQ(log.linesContaining(QStringLiteral("key updates in a minute")).size(), 1);
}

// Whether the socket waits to write before it reads on: reading paused, writability awaited.
bool isReadWaitingForWritability(TlsServerSocket *socket)
{
    bool reading = true;
    bool writing = false;
    for (const QSocketNotifier *notifier : socket->findChildren<QSocketNotifier *>()) {
        if (notifier->type() == QSocketNotifier::Read) {
            reading = notifier->isEnabled();
        } else if (notifier->type() == QSocketNotifier::Write) {
            writing = notifier->isEnabled();
        }
    }
    return !reading && writing;
}

TEST(TlsHostilePeerTest, AReadThatMustWriteWaitsForWritabilityWithoutSpinning)
{
    auto context = hostilePeerContext();
    ASSERT_TRUE(context);
    context->setMaxKeyUpdatesPerMinute(100000000);
    LineServer server(context);
    // Small buffers: the server's answers soon fill them.
    server.socketBufferSize = 4096;
    ASSERT_TRUE(server.start());

    // Key updates that ask for an answer, from a client that reads nothing: the server's
    // answers fill the buffers, and its read then needs writability.
    std::atomic<bool> stopFlood {false};
    Flag floodStopped;
    Flag readAgain;
    int keyUpdatesSent = 0;
    QByteArray answer;
    ClientThread client([&] {
        TlsTestClient tls;
        if (!tls.connect(server.serverPort(), {TLS1_3_VERSION, TLS1_3_VERSION, {}, {}, 4096})) {
            return;
        }
        tls.setNonBlocking();
        // Each key update is sent whole, only when the socket takes it: a client with a record
        // half sent could not read before it has sent the rest. Within the peer time-out: a
        // test that gave up waiting never stops the flood, and its end joins this thread.
        const auto floodEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(PeerTimeoutMillis);
        while (!stopFlood && std::chrono::steady_clock::now() < floodEnd) {
            pollfd writable {tls.descriptor(), POLLOUT, 0};
            if (::poll(&writable, 1, 20) == 1 && (writable.revents & POLLOUT) != 0
                && tls.sendKeyUpdate(true)) {
                ++keyUpdatesSent;
            }
        }
        floodStopped.set();
        readAgain.wait();
        // Now the client reads and asks for an echo.
        bool requestSent = false;
        for (int round = 0; round < PeerTimeoutMillis / 10 && !answer.contains('\n'); ++round) {
            ERR_clear_error();
            if (!requestSent) {
                requestSent = tls.write("echo awake\n");
            }
            char buffer[16384];
            int got = 0;
            while ((got = SSL_read(tls.ssl(), buffer, sizeof(buffer))) > 0) {
                answer.append(buffer, got);
            }
            // Until the next bytes come (or the socket takes the request).
            pollfd ready {tls.descriptor(), short(requestSent ? POLLIN : POLLIN | POLLOUT), 0};
            ::poll(&ready, 1, 10);
        }
    });
    ASSERT_TRUE(runEventLoopUntil(
        [&] { return !server.sockets.empty() && isReadWaitingForWritability(server.sockets.front()); },
        PeerTimeoutMillis));
    stopFlood = true;
    ASSERT_TRUE(floodStopped.wait());

    // While it waits the server's thread does next to nothing: a read retried on every
    // notification of the peer's pending bytes would use the whole window. A spin detector
    // with a generous bound, not a measure of speed.
    const qint64 ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const qint64 before = threadCpuTicks();
    test_support::runEventLoopFor(1500);
    const qint64 used = threadCpuTicks() - before;
    EXPECT_LT(used, ticksPerSecond * 3 / 4) << "CPU ticks used while waiting: " << used;
    ASSERT_FALSE(server.sockets.front().isNull());
    EXPECT_EQ(server.sockets.front()->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(isReadWaitingForWritability(server.sockets.front()));

    // Once the client reads, the waiting read goes on: every key update is answered and the
    // echo comes back.
    readAgain.set();
    ASSERT_TRUE(client.waitDone());
    EXPECT_GT(keyUpdatesSent, 10);
    EXPECT_EQ(answer, QByteArray("awake\n"));
}

TEST(TlsHostilePeerTest, OnlyCurveKeyExchangeAndAeadSuitesAreAccepted)
{
    auto context = hostilePeerContext();
    ASSERT_TRUE(context);
    LineServer server(context);
    ASSERT_TRUE(server.start());
    struct Case
    {
        const char *name;
        TlsTestClient::Options options;
        bool accepted;
        QString group;
    };
    const Case cases[] = {
        {"TLS 1.3, finite-field group only", {TLS1_3_VERSION, TLS1_3_VERSION, "ffdhe2048"}, false, {}},
        {"TLS 1.3, largest finite-field group only", {TLS1_3_VERSION, TLS1_3_VERSION, "ffdhe8192"}, false,
            {}},
        {"TLS 1.2, static RSA only", {TLS1_2_VERSION, TLS1_2_VERSION, {}, "AES128-GCM-SHA256:AES256-SHA"},
            false, {}},
        {"TLS 1.2, finite-field DHE only", {TLS1_2_VERSION, TLS1_2_VERSION, {}, "DHE-RSA-AES128-GCM-SHA256"},
            false, {}},
        {"TLS 1.2, ECDHE with CBC only",
            {TLS1_2_VERSION, TLS1_2_VERSION, {}, "ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-SHA384"}, false, {}},
        {"TLS 1.1", {TLS1_VERSION, TLS1_1_VERSION, {}, "DEFAULT:@SECLEVEL=0"}, false, {}},
        {"TLS 1.3, default groups", {TLS1_3_VERSION, TLS1_3_VERSION}, true, "X25519"},
        {"TLS 1.3, P-256 only", {TLS1_3_VERSION, TLS1_3_VERSION, "P-256"}, true, "prime256v1"},
        {"TLS 1.3, P-384 only", {TLS1_3_VERSION, TLS1_3_VERSION, "P-384"}, true, "secp384r1"},
        {"TLS 1.2, ECDHE with AES-256-GCM",
            {TLS1_2_VERSION, TLS1_2_VERSION, {}, "ECDHE-RSA-AES256-GCM-SHA384"}, true, "X25519"},
        {"TLS 1.2, ECDHE with ChaCha20-Poly1305",
            {TLS1_2_VERSION, TLS1_2_VERSION, {}, "ECDHE-RSA-CHACHA20-POLY1305"}, true, "X25519"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        bool connected = false;
        QByteArray answer;
        QString group;
        ClientThread client([&] {
            TlsTestClient tls;
            connected = tls.connect(server.serverPort(), testCase.options);
            if (connected) {
                group = tls.groupName();
                tls.write("echo hello\n");
                answer = tls.read(6);
            }
        });
        ASSERT_TRUE(client.waitDone());
        EXPECT_EQ(connected, testCase.accepted);
        if (testCase.accepted) {
            EXPECT_EQ(answer, QByteArray("hello\n"));
            EXPECT_EQ(group, testCase.group);
        }
    }
}

TEST(TlsHostilePeerTest, ALargeAnswerArrivesWholeWhateverThePeerSendsAfterItsRequest)
{
    auto context = hostilePeerContext();
    ASSERT_TRUE(context);
    LineServer server(context);
    ASSERT_TRUE(server.start());
    constexpr int AnswerSize = 65536;
    enum class After { CloseNotify, Fin, KeyUpdateOnceClosed };
    struct Case
    {
        const char *name;
        int version;
        After after;
    };
    const Case cases[] = {
        {"TLS 1.2, close_notify right after the request", TLS1_2_VERSION, After::CloseNotify},
        {"TLS 1.3, close_notify right after the request", TLS1_3_VERSION, After::CloseNotify},
        {"TLS 1.2, FIN right after the request", TLS1_2_VERSION, After::Fin},
        {"TLS 1.3, FIN right after the request", TLS1_3_VERSION, After::Fin},
        {"TLS 1.3, key update after the server closed", TLS1_3_VERSION, After::KeyUpdateOnceClosed},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        server.sockets.clear();
        Flag serverClosed;
        QByteArray answer;
        bool cleanEnd = false;
        ClientThread client([&] {
            TlsTestClient tls;
            if (!tls.connect(server.serverPort(), {testCase.version, testCase.version})) {
                return;
            }
            tls.write("big " + QByteArray::number(AnswerSize) + '\n');
            switch (testCase.after) {
            case After::CloseNotify:
                tls.sendCloseNotify();
                break;
            case After::Fin:
                tls.shutdownWriting();
                break;
            case After::KeyUpdateOnceClosed:
                answer = tls.read(1024);
                serverClosed.wait();
                tls.sendKeyUpdate(false);
                break;
            }
            answer += tls.readToEnd(&cleanEnd);
        });
        ASSERT_TRUE(runEventLoopUntil(
            [&] {
                return client.isDone()
                    || (!server.sockets.empty()
                        && (server.sockets.front().isNull()
                            || server.sockets.front()->state() == QAbstractSocket::UnconnectedState));
            },
            PeerTimeoutMillis));
        serverClosed.set();
        ASSERT_TRUE(client.waitDone());
        EXPECT_EQ(answer.size(), AnswerSize);
        EXPECT_EQ(answer.count('x'), AnswerSize);
        // The server ended with its close_notify, not a reset.
        EXPECT_TRUE(cleanEnd);
    }
}
