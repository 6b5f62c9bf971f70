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

#include "BenchmarkClientArguments.h"
#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"
#include "OpenFileLimit.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/LoginRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

using benchmark_support::nowNs;
using client_server_protocol::NetworkMessageType;
using namespace login_bench_client;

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
            raw->setSslConfiguration(tlsConfiguration());
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(raw, &QSslSocket::encrypted, raw, [this] { m_onOpen(); });
            QObject::connect(raw, &QSslSocket::readyRead, raw, [this, raw, buffer] {
                *buffer += raw->readAll();
                qint64 answers = 0;
                for (const NetworkMessageType type : takeFrameTypes(buffer.get(), nullptr)) {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"login", "ping"}, {"ADDRESSES", "CONNECTIONS_PER_ADDRESS", "FRAMES"}))
        return 2;
    const bool isLoginFlood = arguments.mode == 0;
    const quint16 port = arguments.port;
    const int addressCount = int(arguments.numbers[0]);
    const int connectionsPerAddress = int(arguments.numbers[1]);
    const qint64 frameCount = arguments.numbers[2];
    const int connectionCount = addressCount * connectionsPerAddress;
    OpenFileLimit::raiseToHardLimit();

    // The frames, spread evenly over the connections.
    std::vector<QByteArray> bursts(static_cast<size_t>(connectionCount));
    for (qint64 frame = 0; frame < frameCount; ++frame) {
        const qint32 requestId = qint32(frame + 10);
        QByteArray bytes;
        if (isLoginFlood) {
            const QString name
                = frame % 2 == 0 ? QStringLiteral("member1") : QStringLiteral("guess%1").arg(frame);
            bytes = frameOf(client_server_protocol::LoginRequest(requestId, name,
                QStringLiteral("wrong%1").arg(frame), ClientType::LinuxDesktop, QString(), true));
        } else {
            bytes = frameOf(client_server_protocol::TcpPingRequest(requestId, frame, 0));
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
    std::unique_ptr<LoginBenchmarkPinger> pinger = startPingerOn(&pingerThread);

    qint64 startNs = 0;
    std::vector<qint64> idleRoundTrips;
    bool isArmed = false;
    auto arm = [&] {
        if (isArmed || opened.load() < connectionCount)
            return;
        isArmed = true;
        pinger->takeRoundTrips();
        armAfterASecondOfPings(pinger.get(), &idleRoundTrips);
    };
    bool isPingerIn = false;
    for (int thread = 0; thread < ThreadCount; ++thread) {
        threads.push_back(std::make_unique<QThread>());
        workers.push_back(std::make_unique<LoginFloodWorker>(port, &answered, [&] {
            if (++opened == connectionCount)
                onMainThread([&] {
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
        const qint64 totalNs = nowNs() - startNs;
        const std::vector<qint64> floodRoundTrips = pinger->takeRoundTrips();
        printLine(
            QByteArray("result ") + QByteArray::number(answered.load()) + ' ' + QByteArray::number(totalNs));
        printLine(pingLine(idleRoundTrips, floodRoundTrips));
        // member1 logs in again from her own address.
        relogin.setSslConfiguration(tlsConfiguration());
        QObject::connect(&relogin, &QSslSocket::encrypted, &relogin, [&] { relogin.write(loginBytes(1)); });
        QObject::connect(&relogin, &QSslSocket::readyRead, &relogin, [&] {
            reloginBuffer += relogin.readAll();
            bool isLoggedIn = false;
            if (takeFrameTypes(&reloginBuffer, &isLoggedIn).contains(NetworkMessageType::LoginResponse))
                printLine(QByteArray("relogin ") + (isLoggedIn ? "1" : "0"));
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
            lastProgressNs = nowNs();
        } else if (nowNs() - lastProgressNs > 60000000000LL) {
            report();
        }
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    watchStandardInput(&input, [&] {
        startNs = nowNs();
        pinger->takeRoundTrips();
        lastProgressNs = startNs;
        watch.start(1);
        for (size_t index = 0; index < workers.size(); ++index) {
            LoginFloodWorker *raw = workers[index].get();
            QMetaObject::invokeMethod(
                raw, [raw, bursts = std::move(workerBursts[index])] { raw->flood(bursts); });
        }
    });

    LoginBenchmarkPinger *rawPinger = pinger.get();
    QMetaObject::invokeMethod(rawPinger, [&, rawPinger] {
        // member1 pings from her own address.
        rawPinger->start(
            port, 1, tlsConfiguration(), QHostAddress(QStringLiteral("127.0.0.1")), [&](bool isLoggedIn) {
                onMainThread([&, isLoggedIn] {
                    if (!isLoggedIn) {
                        printLine("failed: the pinger could not log in");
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

    return execThenEndThreads(workers, threads, pinger, &pingerThread);
}
