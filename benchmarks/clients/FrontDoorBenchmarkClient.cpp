// The client side of the front-door benchmarks, in a process of its own.
//
//   sorbel_front_door_bench_client
//       junk|pileup|linger|silent|steady|tlsbyte|junkbyte|keepalive|pipeline|junk-repeat|hello-broken|
//       tlsbyte-reopen|hello-reopen|hello-hold|hello-churn
//       PORT FIRST_ADDRESS ADDRESSES RATE SECONDS HOLD_MS THREADS MAX_HELD
//     Hostile peers (see FrontDoorHostilePeers.h). Prints "armed", waits for "go" on standard
//     input, runs until SECONDS have passed or "stop" comes, and prints
//       "result OPENED CONNECTED FAILED CLOSED_BY_SERVER FIRST_BYTES_SENT WHOLE CUT PEAK_HELD"
//     then ends when standard input closes.
//
//   sorbel_front_door_bench_client done-silent PORT FIRST_ADDRESS ADDRESSES RATE SECONDS HOLD_MS
//       THREADS MAX_HELD
//     The same for handshakes completed and then silent: per address one TLS connection (as
//     Qt's TLS client makes it) that completes its handshake and sends nothing, opened again at
//     once when the server closes it (RATE, HOLD_MS, THREADS and MAX_HELD are not used). WHOLE
//     counts the handshakes completed, CONNECTED the connections made.
//
//   sorbel_front_door_bench_client honest PORT PINGER_USER LOGIN_USER
//     An honest client from addresses of its own: "member<PINGER_USER>" logs in from 127.0.0.2
//     and pings back to back; prints "ready" once logged in. Commands on standard input:
//       "begin"        starts a phase: the pings from now on count, and fresh TLS logins of
//                      "member<LOGIN_USER>" from 127.0.0.3 run one after the other (each with a
//                      full handshake, 100 ms apart, 30 s at most each).
//       "end"          ends the phase once the login under way is answered, and prints
//                      "result LOGINS_OK LOGINS_ATTEMPTED LOGIN_WORST_NS LOGIN_P50_NS PING_P50_NS
//                       PING_P99_NS PING_MAX_NS PINGS HANDSHAKE_P50_NS HANDSHAKE_MAX_NS"
//                      where a login's handshake is its part up to the end of the TLS handshake.
//                      With SORBEL_BENCH_SHOW_FAILURES=1 each failed login is told on standard
//                      error: after how long, whether its handshake was done, and what failed.
//       "fetch N PATH" fetches PATH N times, one after the other, over HTTPS from 127.0.0.4
//                      with "Connection: close"; two late bytes follow each request once the
//                      answer has begun. Prints "fetched WHOLE N SHORTEST_BYTES EXPECTED_BYTES".
//
//   sorbel_front_door_bench_client burst PORT FIRST_ACT TRIALS [FIRST_N [PAUSE_MS]]
//     A browser after a first act of its address: per trial, from a fresh address 127.0.8.N
//     (N from FIRST_N, by default 1),
//     the act (none; abandon: a ClientHello whose answer it drops; refused: a TLS 1.2 client
//     offering only a cipher the server does not take; tls10: a ClientHello offering TLS 1.0
//     alone, which the server refuses), 100 ms, then six TLS handshakes at once;
//     the next trial PAUSE_MS (by default 0) after the last of them is over. Prints
//     "result DONE ATTEMPTED".
//
//   sorbel_front_door_bench_client office PORT ROUNDS ABANDON [ADDRESS]
//     An office behind ADDRESS (by default 127.0.9.1): every 6 s five TLS handshakes at once, ROUNDS times;
//     with ABANDON 1 a client of the same address abandons a handshake every 2 s meanwhile (one right before
//     each five). Prints "result DONE ATTEMPTED".

#include "BenchmarkTimes.h"
#include "FrontDoorHostilePeers.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"
#include "OpenFileLimit.h"
#include "core/NetworkMessageType.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using benchmark_support::nowNs;
using benchmark_support::percentile;
using client_server_protocol::NetworkMessageType;
using namespace front_door_bench_client;
using namespace login_bench_client;

constexpr int HonestLoginTimeoutMs = 30000;
constexpr int HonestLoginPauseMs = 100;

// The size of the ClientHello record that HelloReopen sends, as a common client's is.
constexpr qsizetype HostileClientHelloSize = 517;

// The first TLS record a client sends to a server of this process's own, the client started by
// start with that server's port; empty on failure.
QByteArray capturedFirstRecord(const std::function<void(quint16)> &start)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return {};
    start(server.serverPort());
    QByteArray record;
    QElapsedTimer clock;
    clock.start();
    QTcpSocket *accepted = nullptr;
    while (clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (accepted == nullptr && server.hasPendingConnections())
            accepted = server.nextPendingConnection();
        if (accepted == nullptr)
            continue;
        record += accepted->readAll();
        if (record.size() >= 5) {
            const qsizetype length = qsizetype(quint8(record[3])) << 8 | quint8(record[4]);
            if (record.size() >= 5 + length)
                return record.left(5 + length);
        }
    }
    return {};
}

// The first TLS record of a fresh client handshake, as this process's TLS client sends it;
// empty on failure.
QByteArray capturedClientHello()
{
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    return capturedFirstRecord(
        [&client](quint16 port) { client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port); });
}

// The ClientHello of a client that offers TLS 1.0 alone (openssl's own client, as a legacy
// client sends it); empty on failure.
QByteArray capturedTls10ClientHello()
{
    QProcess client;
    const QByteArray record = capturedFirstRecord([&client](quint16 port) {
        client.start(QStringLiteral("openssl"),
            {QStringLiteral("s_client"), QStringLiteral("-connect"),
                QStringLiteral("127.0.0.1:") + QString::number(port), QStringLiteral("-tls1"),
                QStringLiteral("-cipher"), QStringLiteral("DEFAULT@SECLEVEL=0")});
        client.closeWriteChannel();
    });
    client.kill();
    client.waitForFinished();
    return record;
}

// The ClientHello record with a padding extension that brings it to size (unchanged when it is
// that long already or cannot be read).
QByteArray paddedClientHello(const QByteArray &record, qsizetype size)
{
    const auto u8 = [&record](qsizetype at) { return qsizetype(quint8(record[at])); };
    // Record header (5), handshake header (4), version (2), random (32), then the session id,
    // the cipher suites and the compression methods, each with its length, then the extensions.
    qsizetype at = 5 + 4 + 2 + 32;
    if (record.size() < at + 1 || record.size() >= size - 4)
        return record;
    at += 1 + u8(at);
    at += 2 + (u8(at) << 8 | u8(at + 1));
    at += 1 + u8(at);
    if (record.size() < at + 2)
        return record;
    const qsizetype added = size - record.size();
    const qsizetype padding = added - 4;
    QByteArray padded = record;
    const auto addTo = [&padded](qsizetype at, int bytes, qsizetype value) {
        qsizetype old = 0;
        for (int i = 0; i < bytes; ++i)
            old = old << 8 | qsizetype(quint8(padded[at + i]));
        const qsizetype sum = old + value;
        for (int i = bytes - 1; i >= 0; --i)
            padded[at + bytes - 1 - i] = char((sum >> (8 * i)) & 0xff);
    };
    addTo(3, 2, added);
    addTo(6, 3, added);
    addTo(at, 2, added);
    padded.append(char(0x00));
    padded.append(char(0x15));
    padded.append(char((padding >> 8) & 0xff));
    padded.append(char(padding & 0xff));
    padded.append(QByteArray(padding, '\0'));
    return padded;
}

int runHostile(HostileMode mode, const QStringList &arguments)
{
    if (arguments.size() != 10) {
        std::fprintf(stderr,
            "usage: %s MODE PORT FIRST_ADDRESS ADDRESSES RATE SECONDS HOLD_MS THREADS MAX_HELD\n",
            qPrintable(arguments[0]));
        return 2;
    }
    OpenFileLimit::raiseToHardLimit();
    HostileSetup setup;
    setup.mode = mode;
    setup.port = quint16(arguments[2].toUInt());
    setup.firstAddress = arguments[3].toLongLong();
    setup.addresses = arguments[4].toLongLong();
    setup.rate = arguments[5].toDouble();
    setup.seconds = arguments[6].toLongLong();
    setup.holdMs = arguments[7].toLongLong();
    setup.threads = std::max(1, arguments[8].toInt());
    setup.maxHeld = arguments[9].toLongLong();
    if (mode == HostileMode::HelloReopen || mode == HostileMode::HelloHold
        || mode == HostileMode::HelloChurn) {
        setup.clientHello = paddedClientHello(capturedClientHello(), HostileClientHelloSize);
        if (setup.clientHello.isEmpty()) {
            std::fprintf(stderr, "cannot make a ClientHello\n");
            return 1;
        }
    }
    printLine("armed");
    std::string line;
    while (std::getline(std::cin, line) && line.rfind("go", 0) != 0) { }
    if (!std::cin)
        return 1;
    std::atomic<bool> stop {false};
    HostileTally tally;
    std::thread peers([&] { runHostilePeers(setup, stop, &tally); });
    // "stop" or the end of the input ends the peers early; the reader is left behind when
    // they end on their own.
    std::thread([&stop] {
        std::string command;
        while (std::getline(std::cin, command) && command.rfind("stop", 0) != 0) { }
        stop.store(true);
    }).detach();
    peers.join();
    printLine(QByteArray("result ") + QByteArray::number(tally.opened.load()) + ' '
        + QByteArray::number(tally.connected.load()) + ' ' + QByteArray::number(tally.failed.load()) + ' '
        + QByteArray::number(tally.closedByServer.load()) + ' '
        + QByteArray::number(tally.firstBytesSent.load()) + ' ' + QByteArray::number(tally.whole.load()) + ' '
        + QByteArray::number(tally.cut.load()) + ' ' + QByteArray::number(tally.peakHeld.load()));
    // The benchmark closes standard input when it has read the line.
    while (!stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::_Exit(0);
}

// One HTTPS fetch with two late bytes (plain HTTP is redirected); the bytes received and the
// answer's whole size (head and Content-Length), -1 when unknown. Blocking, on the calling
// thread.
std::pair<qint64, qint64> honestFetch(quint16 port, const QByteArray &path)
{
    QSslSocket socket;
    socket.setSslConfiguration(tlsConfiguration());
    socket.bind(QHostAddress(QStringLiteral("127.0.0.4")));
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    QByteArray answer;
    if (socket.waitForEncrypted(30000)) {
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        socket.waitForBytesWritten(30000);
        bool isLateSent = false;
        while (socket.bytesAvailable() > 0 || socket.waitForReadyRead(30000)) {
            answer += socket.readAll();
            if (!isLateSent) {
                isLateSent = true;
                socket.write("\r\n");
                socket.waitForBytesWritten(30000);
                // The server's close meets the late bytes before the rest is read.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        answer += socket.readAll();
    }
    // SORBEL_BENCH_SHOW_LINES shows the head of each answer on standard error.
    if (qEnvironmentVariableIntValue("SORBEL_BENCH_SHOW_LINES") > 0)
        std::fprintf(stderr, "%s\n", answer.left(answer.indexOf("\r\n\r\n")).constData());
    qint64 expected = -1;
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd >= 0) {
        const QByteArray head = answer.left(headEnd).toLower();
        const qsizetype at = head.indexOf("content-length:");
        if (at >= 0) {
            const qsizetype valueEnd = head.indexOf("\r\n", at);
            expected = headEnd + 4
                + head.mid(at + 15, valueEnd < 0 ? -1 : valueEnd - at - 15).trimmed().toLongLong();
        }
    }
    return {answer.size(), expected};
}

// The honest client: the pinger, the logins of a phase and the fetches.
class HonestClient : public QObject
{
public:
    HonestClient(quint16 port, int pingerUser, int loginUser)
        : m_port(port)
        , m_loginUser(loginUser)
    {
        m_pinger = startPingerOn(&m_pingerThread);
        LoginBenchmarkPinger *pinger = m_pinger.get();
        QMetaObject::invokeMethod(pinger, [this, pinger, pingerUser] {
            pinger->start(m_port, pingerUser, tlsConfiguration(), QHostAddress(QStringLiteral("127.0.0.2")),
                [](bool isLoggedIn) {
                    onMainThread([isLoggedIn] {
                        printLine(isLoggedIn ? "ready" : "failed: the pinger could not log in");
                    });
                });
        });
        m_pause.setSingleShot(true);
        m_pause.callOnTimeout(this, [this] { startLogin(); });
        m_loginTimeout.setSingleShot(true);
        m_loginTimeout.callOnTimeout(
            this, [this] { finishLogin(false, QStringLiteral("no answer in time")); });
    }

    ~HonestClient() override
    {
        m_login.reset();
        deleteOnThread(m_pinger, &m_pingerThread);
        if (m_fetcher.joinable())
            m_fetcher.join();
    }

    void onCommand(const QByteArray &line)
    {
        if (line.startsWith("begin")) {
            m_pinger->takeRoundTrips();
            m_ok = 0;
            m_attempted = 0;
            m_loginTimes.clear();
            m_handshakeTimes.clear();
            m_isRunning = true;
            if (!m_login)
                startLogin();
        } else if (line.startsWith("end")) {
            m_isRunning = false;
            m_pause.stop();
            m_isEndAsked = true;
            if (!m_login)
                report();
        } else if (line.startsWith("fetch")) {
            const QList<QByteArray> fields = line.split(' ');
            const int count = fields.value(1).toInt();
            const QByteArray path = fields.value(2);
            if (m_fetcher.joinable())
                m_fetcher.join();
            m_fetcher = std::thread([this, count, path] {
                int whole = 0;
                qint64 shortest = -1;
                qint64 expected = -1;
                for (int i = 0; i < count; ++i) {
                    const auto [received, size] = honestFetch(m_port, path);
                    if (size > 0 && received == size)
                        ++whole;
                    if (size > 0)
                        expected = size;
                    shortest = shortest < 0 ? received : std::min(shortest, received);
                }
                printLine(QByteArray("fetched ") + QByteArray::number(whole) + ' ' + QByteArray::number(count)
                    + ' ' + QByteArray::number(shortest) + ' ' + QByteArray::number(expected));
            });
        }
    }

private:
    void startLogin()
    {
        if (!m_isRunning)
            return;
        ++m_attempted;
        m_loginStartNs = nowNs();
        m_buffer.clear();
        m_login = std::make_unique<QSslSocket>();
        QSslSocket *socket = m_login.get();
        socket->setSslConfiguration(tlsConfiguration());
        connect(socket, &QSslSocket::encrypted, this, [this, socket] {
            m_handshakeTimes.push_back(nowNs() - m_loginStartNs);
            socket->write(loginBytes(m_loginUser));
        });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            m_buffer += socket->readAll();
            bool isLoggedIn = false;
            if (takeFrameTypes(&m_buffer, &isLoggedIn).contains(NetworkMessageType::LoginResponse))
                finishLogin(isLoggedIn);
        });
        connect(socket, &QSslSocket::errorOccurred, this,
            [this, socket] { finishLogin(false, socket->errorString()); });
        m_loginTimeout.start(HonestLoginTimeoutMs);
        socket->bind(QHostAddress(QStringLiteral("127.0.0.3")));
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    // why: what failed, shown on standard error with SORBEL_BENCH_SHOW_FAILURES=1.
    void finishLogin(bool isOk, const QString &why = QString())
    {
        if (!m_login)
            return;
        m_loginTimeout.stop();
        const qint64 took = nowNs() - m_loginStartNs;
        static const bool isShown = qEnvironmentVariableIntValue("SORBEL_BENCH_SHOW_FAILURES") > 0;
        if (!isOk && isShown) {
            std::fprintf(stderr, "honest login failed after %lld ms (%s): %s\n", took / 1000000,
                m_login->isEncrypted() ? "encrypted" : "not encrypted", qPrintable(why));
        }
        m_loginTimes.push_back(took);
        if (isOk)
            ++m_ok;
        // Not within the socket's own signal.
        QSslSocket *socket = m_login.release();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (m_isEndAsked) {
            report();
            return;
        }
        if (m_isRunning)
            m_pause.start(HonestLoginPauseMs);
    }

    void report()
    {
        m_isEndAsked = false;
        const std::vector<qint64> pings = m_pinger->takeRoundTrips();
        printLine(QByteArray("result ") + QByteArray::number(m_ok) + ' ' + QByteArray::number(m_attempted)
            + ' ' + QByteArray::number(percentile(m_loginTimes, 1.0)) + ' '
            + QByteArray::number(percentile(m_loginTimes, 0.5)) + ' '
            + QByteArray::number(percentile(pings, 0.5)) + ' ' + QByteArray::number(percentile(pings, 0.99))
            + ' ' + QByteArray::number(percentile(pings, 1.0)) + ' '
            + QByteArray::number(qint64(pings.size())) + ' '
            + QByteArray::number(percentile(m_handshakeTimes, 0.5)) + ' '
            + QByteArray::number(percentile(m_handshakeTimes, 1.0)));
    }

    const quint16 m_port;
    const int m_loginUser;
    QThread m_pingerThread;
    std::unique_ptr<LoginBenchmarkPinger> m_pinger;
    std::unique_ptr<QSslSocket> m_login;
    QByteArray m_buffer;
    QTimer m_pause {this};
    QTimer m_loginTimeout {this};
    qint64 m_loginStartNs = 0;
    bool m_isRunning = false;
    bool m_isEndAsked = false;
    int m_ok = 0;
    int m_attempted = 0;
    std::vector<qint64> m_loginTimes;
    std::vector<qint64> m_handshakeTimes;
    std::thread m_fetcher;
};

int runHonest(const QStringList &arguments)
{
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: %s honest PORT PINGER_USER LOGIN_USER\n", qPrintable(arguments[0]));
        return 2;
    }
    HonestClient client(quint16(arguments[2].toUInt()), arguments[3].toInt(), arguments[4].toInt());
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &client, [&] {
        char chunk[256];
        const ssize_t size = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (size <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, size);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            client.onCommand(line);
        }
    });
    return QCoreApplication::exec();
}

// Runs the event loop until the clients' handshakes are done or have failed (30 s at most);
// how many are done.
int awaitHandshakes(const std::vector<std::unique_ptr<QSslSocket>> &clients)
{
    QElapsedTimer clock;
    clock.start();
    const auto isOver = [&clients] {
        for (const auto &client : clients) {
            if (!client->isEncrypted() && client->state() != QAbstractSocket::UnconnectedState)
                return false;
        }
        return true;
    };
    while (!isOver() && clock.elapsed() < HonestLoginTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int done = 0;
    for (const auto &client : clients) {
        done += client->isEncrypted() ? 1 : 0;
        // Why one failed, for the reader of a run that missed its goal.
        if (!client->isEncrypted()) {
            std::fprintf(stderr, "handshake from %s failed after %lld ms: %s\n",
                qPrintable(client->localAddress().toString()), static_cast<long long>(clock.elapsed()),
                qPrintable(client->errorString()));
        }
    }
    return done;
}

std::vector<std::unique_ptr<QSslSocket>> startHandshakes(const QString &from, quint16 port, int count)
{
    std::vector<std::unique_ptr<QSslSocket>> clients;
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        client->bind(QHostAddress(from));
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        clients.push_back(std::move(client));
    }
    return clients;
}

// A ClientHello from the address whose answer is dropped once it has begun to come.
void abandonHandshake(const QString &from, quint16 port, const QByteArray &clientHello)
{
    QTcpSocket socket;
    socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer clock;
    clock.start();
    bool isSent = false;
    while (clock.elapsed() < HonestLoginTimeoutMs && socket.state() != QAbstractSocket::UnconnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!isSent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(clientHello);
            isSent = true;
        }
        if (socket.bytesAvailable() > 0)
            break;
    }
    socket.abort();
}

// A ClientHello that the server refuses (a TLS 1.0 client's), sent from the address; the
// connection is closed once the server has closed it.
void refusedTls10Handshake(const QString &from, quint16 port, const QByteArray &clientHello)
{
    QTcpSocket socket;
    socket.bind(QHostAddress(from));
    socket.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer clock;
    clock.start();
    bool isSent = false;
    while (clock.elapsed() < HonestLoginTimeoutMs && socket.state() != QAbstractSocket::UnconnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.readAll();
        if (!isSent && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(clientHello);
            isSent = true;
        }
    }
    socket.abort();
}

// A TLS 1.2 client offering only static RSA with CBC, which the server refuses.
void refusedHandshake(const QString &from, quint16 port)
{
    QSslSocket client;
    QSslConfiguration configuration = client.sslConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2);
    configuration.setCiphers({QSslCipher(QStringLiteral("AES128-SHA"))});
    client.setSslConfiguration(configuration);
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.bind(QHostAddress(from));
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < HonestLoginTimeoutMs && client.state() != QAbstractSocket::UnconnectedState
        && !client.isEncrypted()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void pauseFor(int millis)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < millis)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int runBurst(const QStringList &arguments)
{
    if (arguments.size() < 5)
        return 2;
    const auto port = quint16(arguments[2].toUInt());
    const QString act = arguments[3];
    const int trials = arguments[4].toInt();
    const int firstTrial = arguments.size() > 5 ? arguments[5].toInt() : 1;
    const int pauseMs = arguments.size() > 6 ? arguments[6].toInt() : 0;
    const QByteArray clientHello = capturedClientHello();
    if (clientHello.isEmpty())
        return 1;
    const QByteArray tls10ClientHello
        = act == QStringLiteral("tls10") ? capturedTls10ClientHello() : QByteArray();
    if (act == QStringLiteral("tls10") && tls10ClientHello.isEmpty())
        return 1;
    int done = 0;
    int attempted = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const QString from = QStringLiteral("127.0.8.%1").arg(firstTrial + trial);
        if (act == QStringLiteral("abandon"))
            abandonHandshake(from, port, clientHello);
        else if (act == QStringLiteral("refused"))
            refusedHandshake(from, port);
        else if (act == QStringLiteral("tls10"))
            refusedTls10Handshake(from, port, tls10ClientHello);
        pauseFor(100);
        const auto clients = startHandshakes(from, port, 6);
        done += awaitHandshakes(clients);
        attempted += 6;
        if (trial + 1 < trials)
            pauseFor(pauseMs);
    }
    std::printf("result %d %d\n", done, attempted);
    std::fflush(stdout);
    return 0;
}

// Handshakes completed and then silent (see the usage above), on this thread's event loop.
int runCompletedSilent(const QStringList &arguments)
{
    if (arguments.size() != 10)
        return 2;
    OpenFileLimit::raiseToHardLimit();
    const auto port = quint16(arguments[2].toUInt());
    const qint64 firstAddress = arguments[3].toLongLong();
    const qint64 addresses = arguments[4].toLongLong();
    const qint64 seconds = arguments[6].toLongLong();
    printLine("armed");
    std::string line;
    while (std::getline(std::cin, line) && line.rfind("go", 0) != 0) { }
    if (!std::cin)
        return 1;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread([stop] {
        std::string command;
        while (std::getline(std::cin, command) && command.rfind("stop", 0) != 0) { }
        stop->store(true);
    }).detach();
    qint64 opened = 0;
    qint64 connected = 0;
    qint64 failed = 0;
    qint64 closedByServer = 0;
    qint64 done = 0;
    qint64 held = 0;
    qint64 peakHeld = 0;
    std::vector<std::unique_ptr<QSslSocket>> sockets(static_cast<size_t>(addresses));
    std::function<void(qint64)> open = [&](qint64 index) {
        ++opened;
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket *raw = socket.get();
        raw->setPeerVerifyMode(QSslSocket::VerifyNone);
        raw->bind(QHostAddress(hostileSourceAddress(firstAddress + index)));
        QObject::connect(raw, &QAbstractSocket::connected, raw, [&connected] { ++connected; });
        QObject::connect(raw, &QSslSocket::encrypted, raw, [&] {
            ++done;
            peakHeld = std::max(peakHeld, ++held);
        });
        QObject::connect(
            raw, &QAbstractSocket::stateChanged, raw, [&, raw, index](QAbstractSocket::SocketState state) {
                if (state != QAbstractSocket::UnconnectedState)
                    return;
                if (raw->isEncrypted()) {
                    --held;
                    ++closedByServer;
                } else {
                    ++failed;
                }
                // Opened again once this call has returned, when the run goes on.
                QTimer::singleShot(0, raw, [&, index] {
                    if (!stop->load())
                        open(index);
                });
            });
        if (sockets[size_t(index)])
            sockets[size_t(index)].release()->deleteLater();
        sockets[size_t(index)] = std::move(socket);
        raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    };
    for (qint64 index = 0; index < addresses; ++index)
        open(index);
    QElapsedTimer clock;
    clock.start();
    while (!stop->load() && clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    stop->store(true);
    for (const auto &socket : sockets) {
        if (socket)
            socket->disconnect();
    }
    printLine(QByteArray("result ") + QByteArray::number(opened) + ' ' + QByteArray::number(connected) + ' '
        + QByteArray::number(failed) + ' ' + QByteArray::number(closedByServer) + " 0 "
        + QByteArray::number(done) + " 0 " + QByteArray::number(peakHeld));
    std::_Exit(0);
}

int runOffice(const QStringList &arguments)
{
    if (arguments.size() < 5)
        return 2;
    const auto port = quint16(arguments[2].toUInt());
    const int rounds = arguments[3].toInt();
    const bool abandons = arguments[4] == QStringLiteral("1");
    const QByteArray clientHello = capturedClientHello();
    if (clientHello.isEmpty())
        return 1;
    const QString office = arguments.size() > 5 ? arguments[5] : QStringLiteral("127.0.9.1");
    int done = 0;
    int attempted = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round of 6 s: the abandoning client's handshake, at once the office's five, and
        // two more abandoned 2 s apart.
        QElapsedTimer clock;
        clock.start();
        if (abandons)
            abandonHandshake(office, port, clientHello);
        const auto clients = startHandshakes(office, port, 5);
        done += awaitHandshakes(clients);
        attempted += 5;
        for (const int at : {2000, 4000, 6000}) {
            pauseFor(int(qMax<qint64>(0, at - clock.elapsed())));
            if (abandons && at < 6000)
                abandonHandshake(office, port, clientHello);
        }
    }
    std::printf("result %d %d\n", done, attempted);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList modes {"junk", "pileup", "linger", "silent", "steady", "tlsbyte", "junkbyte",
        "keepalive", "pipeline", "junk-repeat", "hello-broken", "tlsbyte-reopen", "hello-reopen",
        "hello-hold", "hello-churn"};
    if (arguments.size() >= 2 && arguments[1] == QStringLiteral("honest"))
        return runHonest(arguments);
    if (arguments.size() >= 2 && arguments[1] == QStringLiteral("burst"))
        return runBurst(arguments);
    if (arguments.size() >= 2 && arguments[1] == QStringLiteral("office"))
        return runOffice(arguments);
    if (arguments.size() >= 2 && arguments[1] == QStringLiteral("done-silent"))
        return runCompletedSilent(arguments);
    if (arguments.size() >= 2 && modes.contains(arguments[1]))
        return runHostile(HostileMode(modes.indexOf(arguments[1])), arguments);
    std::fprintf(stderr,
        "usage: %s honest|junk|pileup|linger|silent|steady|tlsbyte|junkbyte|keepalive|pipeline|junk-repeat|"
        "hello-broken|tlsbyte-reopen|hello-reopen|hello-hold|hello-churn|done-silent PORT ...\n",
        argv[0]);
    return 2;
}
