// The client side of the login-flood benchmark, in a process of its own.
//
//   sorbel_login_flood_bench_client KIND PORT ADDRESSES CONNECTIONS_PER_ADDRESS FRAMES
//
// First "member1" (password "pw1") logs in from 127.0.0.1 on a thread of its own: the pinger,
// which pings the server back to back (a 1 ms pause between an answer and the next ping) from
// then on. Then ADDRESSES x CONNECTIONS_PER_ADDRESS TLS connections are opened, each bound to
// its loopback address 127.0.0.(10 + address index). After a second of pings it prints "armed"
// and waits for "go" on standard input; then every connection writes its share of FRAMES at
// once:
//
//   login  LoginRequests with wrong passwords, every other one for "member1", the rest for a
//          name of its own (guessing across accounts);
//   ping   TcpPingRequests, a frame of about the same size that needs no login (the baseline).
//
// Once every frame is answered (or the connections are gone) it prints
//   "result ANSWERED TOTAL_NS"
//   "ping IDLE_P50_NS IDLE_P99_NS IDLE_MAX_NS FLOOD_P50_NS FLOOD_P99_NS FLOOD_MAX_NS FLOOD_COUNT"
//   "relogin OK"
// where the flood's pings are those answered while the flood ran, and relogin tells whether
// member1 then logs in at once on a new connection from her own address (1) or not (0). It ends
// when standard input closes.

#include "OpenFileLimit.h"
#include "core/NetworkMessage.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

qint64 loginFloodNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 loginFloodPercentile(std::vector<qint64> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

QByteArray loginFloodFrame(const NetworkMessage &message)
{
    return DataFrame(message.toByteArray(false)).toByteArray();
}

QSslConfiguration loginFloodTlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// The types of the complete frames in the buffer, which keeps what is left; a login answer sets
// isLoggedIn by its status.
QList<NetworkMessageType> loginFloodTakeFrames(QByteArray *buffer, bool *isLoggedIn)
{
    QList<NetworkMessageType> types;
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(buffer, DataFrame::DefaultMaxDataLength);
        if (frame.isNull())
            return types;
        const QByteArray payload = frame.data();
        if (payload.size() < 2)
            continue;
        const NetworkMessageType type(
            NetworkMessageType::Value(qint16(quint8(payload[0]) | (quint8(payload[1]) << 8))));
        if (type == NetworkMessageType::LoginResponse && isLoggedIn != nullptr) {
            std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
            const auto *response = dynamic_cast<const client_server_protocol::LoginResponse *>(message.get());
            *isLoggedIn = response != nullptr
                && response->status() == client_server_protocol::LoginResponseStatus::Success;
        }
        types.append(type);
    }
}

QByteArray loginFloodLoginBytes()
{
    return loginFloodFrame(client_server_protocol::HandshakeRequest(1, 21, HostPort(), {}))
        + loginFloodFrame(client_server_protocol::LoginRequest(
            2, QStringLiteral("member1"), QStringLiteral("pw1"), ClientType::LinuxDesktop, QString(), true));
}

// One logged-in connection that pings back to back and keeps the round trips; lives on a
// thread of its own.
class LoginFloodPinger : public QObject
{
public:
    void start(quint16 port, std::function<void(bool)> loggedIn)
    {
        m_loggedIn = std::move(loggedIn);
        m_socket.setSslConfiguration(loginFloodTlsConfiguration());
        m_pause.setSingleShot(true);
        m_pause.setTimerType(Qt::PreciseTimer);
        m_pause.callOnTimeout(this, [this] { ping(); });
        QObject::connect(
            &m_socket, &QSslSocket::encrypted, this, [this] { m_socket.write(loginFloodLoginBytes()); });
        QObject::connect(&m_socket, &QSslSocket::readyRead, this, [this] { onReadyRead(); });
        QObject::connect(&m_socket, &QSslSocket::errorOccurred, this, [this] {
            if (m_loggedIn)
                std::exchange(m_loggedIn, nullptr)(false);
        });
        m_socket.bind(QHostAddress(QStringLiteral("127.0.0.1")));
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    std::vector<qint64> takeRoundTrips()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_roundTrips, {});
    }

private:
    void onReadyRead()
    {
        m_buffer += m_socket.readAll();
        bool isLoggedIn = false;
        for (const NetworkMessageType type : loginFloodTakeFrames(&m_buffer, &isLoggedIn)) {
            if (type == NetworkMessageType::LoginResponse && m_loggedIn) {
                std::exchange(m_loggedIn, nullptr)(isLoggedIn);
                if (isLoggedIn)
                    ping();
            } else if (type == NetworkMessageType::TcpPingResponse) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_roundTrips.push_back(loginFloodNowNs() - m_sentNs);
                }
                m_pause.start(1);
            }
        }
    }

    void ping()
    {
        m_sentNs = loginFloodNowNs();
        m_socket.write(loginFloodFrame(client_server_protocol::TcpPingRequest(++m_requestId, 0, 0)));
    }

    QSslSocket m_socket {this};
    QByteArray m_buffer;
    QTimer m_pause {this};
    std::function<void(bool)> m_loggedIn;
    qint64 m_sentNs = 0;
    qint32 m_requestId = 0;
    std::mutex m_mutex;
    std::vector<qint64> m_roundTrips;
};

// The flood's connections of one thread: opened before the flood, each writes its frames at
// once on "go", and counts the answers.
class LoginFloodWorker : public QObject
{
public:
    LoginFloodWorker(quint16 port, std::atomic<qint64> *answered, std::function<void()> onOpen)
        : m_port(port)
        , m_answered(answered)
        , m_onOpen(std::move(onOpen))
    { }

    void open(const QList<QHostAddress> &addresses)
    {
        for (const QHostAddress &address : addresses) {
            auto socket = std::make_unique<QSslSocket>();
            QSslSocket *raw = socket.get();
            raw->setSslConfiguration(loginFloodTlsConfiguration());
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(raw, &QSslSocket::encrypted, raw, [this] { m_onOpen(); });
            QObject::connect(raw, &QSslSocket::readyRead, raw, [this, raw, buffer] {
                *buffer += raw->readAll();
                qint64 answers = 0;
                for (const NetworkMessageType type : loginFloodTakeFrames(buffer.get(), nullptr)) {
                    if (type == NetworkMessageType::LoginResponse
                        || type == NetworkMessageType::TcpPingResponse
                        || type == NetworkMessageType::ServerErrorEvent)
                        ++answers;
                }
                m_answered->fetch_add(answers);
            });
            raw->bind(address);
            raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
            m_sockets.push_back(std::move(socket));
        }
    }

    // Writes each connection's share of the frames.
    void flood(const std::vector<QByteArray> &bursts)
    {
        for (size_t index = 0; index < m_sockets.size(); ++index)
            m_sockets[index]->write(bursts[index]);
    }

    size_t connectionCount() const { return m_sockets.size(); }

private:
    const quint16 m_port;
    std::atomic<qint64> *const m_answered;
    const std::function<void()> m_onOpen;
    std::vector<std::unique_ptr<QSslSocket>> m_sockets;
};

void loginFloodPrint(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6 || (arguments[1] != "login" && arguments[1] != "ping")) {
        std::fprintf(stderr, "usage: %s login|ping PORT ADDRESSES CONNECTIONS_PER_ADDRESS FRAMES\n", argv[0]);
        return 2;
    }
    const bool isLoginFlood = arguments[1] == "login";
    const quint16 port = quint16(arguments[2].toUInt());
    const int addressCount = arguments[3].toInt();
    const int connectionsPerAddress = arguments[4].toInt();
    const qint64 frameCount = arguments[5].toLongLong();
    const int connectionCount = addressCount * connectionsPerAddress;
    OpenFileLimit::raiseToHardLimit();

    auto onMain = [&application](std::function<void()> call) {
        QMetaObject::invokeMethod(&application, std::move(call), Qt::QueuedConnection);
    };

    // The frames, spread evenly over the connections.
    std::vector<QByteArray> bursts(static_cast<size_t>(connectionCount));
    for (qint64 frame = 0; frame < frameCount; ++frame) {
        const qint32 requestId = qint32(frame + 10);
        QByteArray bytes;
        if (isLoginFlood) {
            const QString name
                = frame % 2 == 0 ? QStringLiteral("member1") : QStringLiteral("guess%1").arg(frame);
            bytes = loginFloodFrame(client_server_protocol::LoginRequest(requestId, name,
                QStringLiteral("wrong%1").arg(frame), ClientType::LinuxDesktop, QString(), true));
        } else {
            bytes = loginFloodFrame(client_server_protocol::TcpPingRequest(requestId, frame, 0));
        }
        bursts[size_t(frame % connectionCount)] += bytes;
    }

    constexpr int ThreadCount = 4;
    std::atomic<qint64> answered {0};
    std::atomic<int> opened {0};
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<LoginFloodWorker>> workers;
    std::vector<std::vector<QByteArray>> workerBursts(ThreadCount);
    std::vector<QList<QHostAddress>> workerAddresses(ThreadCount);
    for (int connection = 0; connection < connectionCount; ++connection) {
        const int address = connection % addressCount;
        workerAddresses[size_t(connection % ThreadCount)].append(
            QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + address)));
        workerBursts[size_t(connection % ThreadCount)].push_back(bursts[size_t(connection)]);
    }
    bursts.clear();

    QThread pingerThread;
    auto pinger = std::make_unique<LoginFloodPinger>();
    pinger->moveToThread(&pingerThread);
    pingerThread.start();

    qint64 startNs = 0;
    std::vector<qint64> idleRoundTrips;
    bool isArmed = false;
    auto arm = [&] {
        if (isArmed || opened.load() < connectionCount)
            return;
        isArmed = true;
        pinger->takeRoundTrips();
        QTimer::singleShot(1000, &application, [&] {
            idleRoundTrips = pinger->takeRoundTrips();
            loginFloodPrint("armed");
        });
    };
    bool isPingerIn = false;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        threads.push_back(std::make_unique<QThread>());
        workers.push_back(std::make_unique<LoginFloodWorker>(port, &answered, [&] {
            if (++opened == connectionCount)
                onMain([&] {
                    if (isPingerIn)
                        arm();
                });
        }));
        workers.back()->moveToThread(threads.back().get());
        threads.back()->start();
    }

    // Every answer in, or no progress for 60 s: the result.
    QTimer watch;
    qint64 lastAnswered = -1;
    qint64 lastProgressNs = 0;
    QSslSocket relogin;
    QByteArray reloginBuffer;
    auto report = [&] {
        watch.stop();
        const qint64 totalNs = loginFloodNowNs() - startNs;
        const std::vector<qint64> floodRoundTrips = pinger->takeRoundTrips();
        loginFloodPrint(
            QByteArray("result ") + QByteArray::number(answered.load()) + ' ' + QByteArray::number(totalNs));
        loginFloodPrint(QByteArray("ping ") + QByteArray::number(loginFloodPercentile(idleRoundTrips, 0.5))
            + ' ' + QByteArray::number(loginFloodPercentile(idleRoundTrips, 0.99)) + ' '
            + QByteArray::number(loginFloodPercentile(idleRoundTrips, 1.0)) + ' '
            + QByteArray::number(loginFloodPercentile(floodRoundTrips, 0.5)) + ' '
            + QByteArray::number(loginFloodPercentile(floodRoundTrips, 0.99)) + ' '
            + QByteArray::number(loginFloodPercentile(floodRoundTrips, 1.0)) + ' '
            + QByteArray::number(qint64(floodRoundTrips.size())));
        // member1 logs in again from her own address.
        relogin.setSslConfiguration(loginFloodTlsConfiguration());
        QObject::connect(
            &relogin, &QSslSocket::encrypted, &relogin, [&] { relogin.write(loginFloodLoginBytes()); });
        QObject::connect(&relogin, &QSslSocket::readyRead, &relogin, [&] {
            reloginBuffer += relogin.readAll();
            bool isLoggedIn = false;
            if (loginFloodTakeFrames(&reloginBuffer, &isLoggedIn).contains(NetworkMessageType::LoginResponse))
                loginFloodPrint(QByteArray("relogin ") + (isLoggedIn ? "1" : "0"));
        });
        relogin.bind(QHostAddress(QStringLiteral("127.0.0.1")));
        relogin.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    };
    watch.callOnTimeout(&application, [&] {
        const qint64 now = answered.load();
        if (now >= frameCount) {
            report();
            return;
        }
        if (now != lastAnswered) {
            lastAnswered = now;
            lastProgressNs = loginFloodNowNs();
        } else if (loginFloodNowNs() - lastProgressNs > 60000000000LL) {
            report();
        }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char line[64];
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof line);
        if (size <= 0) {
            input.setEnabled(false);
            application.quit();
            return;
        }
        if (!QByteArray(line, int(size)).contains("go") || startNs != 0)
            return;
        startNs = loginFloodNowNs();
        pinger->takeRoundTrips();
        lastProgressNs = startNs;
        watch.start(1);
        for (size_t index = 0; index < workers.size(); ++index) {
            LoginFloodWorker *raw = workers[index].get();
            QMetaObject::invokeMethod(
                raw, [raw, bursts = std::move(workerBursts[index])] { raw->flood(bursts); });
        }
    });

    LoginFloodPinger *rawPinger = pinger.get();
    QMetaObject::invokeMethod(rawPinger, [&, rawPinger] {
        rawPinger->start(port, [&](bool isLoggedIn) {
            onMain([&, isLoggedIn] {
                if (!isLoggedIn) {
                    loginFloodPrint("failed: the pinger could not log in");
                    return;
                }
                isPingerIn = true;
                for (size_t index = 0; index < workers.size(); ++index) {
                    LoginFloodWorker *raw = workers[index].get();
                    QMetaObject::invokeMethod(
                        raw, [raw, addresses = workerAddresses[index]] { raw->open(addresses); });
                }
                arm();
            });
        });
    });

    const int exitCode = application.exec();
    for (size_t index = 0; index < workers.size(); ++index) {
        QMetaObject::invokeMethod(
            workers[index].get(), [&workers, index] { workers[index].reset(); },
            Qt::BlockingQueuedConnection);
        threads[index]->quit();
        threads[index]->wait();
    }
    QMetaObject::invokeMethod(
        pinger.get(), [&pinger] { pinger.reset(); }, Qt::BlockingQueuedConnection);
    pingerThread.quit();
    pingerThread.wait();
    return exitCode;
}
