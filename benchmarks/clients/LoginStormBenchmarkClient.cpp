// The client side of the login-storm benchmarks, in a process of its own.
//
//   sorbel_login_storm_bench_client MODE PORT COUNT THREADS
//
// The users are "member1" to "member<COUNT>" with the passwords "pw1" to "pw<COUNT>"; the
// connections are spread over THREADS threads, each with an event loop of its own.
//
//   hold     logs every user in over TLS, a window of connections at a time, prints
//            "ready OK FAILED" once every login is answered and keeps the connections, which
//            ping every 15 s, until standard input closes.
//   bare     opens COUNT TLS connections to an echo server, a window at a time, and prints
//            "ready OK FAILED" once each has had one byte echoed; holds them until standard
//            input closes.
//   storm    first logs "member<COUNT+1>" in on a thread of its own: the pinger, which pings
//            the server back to back (a 1 ms pause between an answer and the next ping) from
//            then on. After a second of pings it prints "armed" and waits for "go" on standard
//            input; then every connection of the storm is started at once, each with a full TLS
//            handshake, and each sends the frame handshake and its login together. Once every
//            login is answered (or failed) it prints
//              "result OK FAILED TOTAL_NS WAIT_P50_NS WAIT_MAX_NS"
//              "ping IDLE_P50_NS IDLE_P99_NS IDLE_MAX_NS STORM_P50_NS STORM_P99_NS STORM_MAX_NS STORM_COUNT"
//            where a wait runs from "go" to the login's answer and the storm's pings are those
//            answered while the storm ran. It ends when standard input closes.
//   resume   as storm, but each connection first makes one TLS handshake alone (a window at a
//            time) to get a session ticket and closes; the storm's connections resume those
//            sessions.

#include "BenchmarkClientArguments.h"
#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"
#include "OpenFileLimit.h"
#include "diagnostics/TcpPingRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using benchmark_support::nowNs;
using benchmark_support::percentile;
using client_server_protocol::NetworkMessageType;
using namespace login_bench_client;

constexpr int LoginStormWindowPerThread = 100;
constexpr int LoginStormKeepAliveMs = 15000;

enum class LoginStormMode { Hold, Bare, Storm, Resume };

// Keeps the session tickets the server sends, and resumes the one given.
QSslConfiguration loginStormTlsConfiguration(const QByteArray &sessionTicket = QByteArray())
{
    QSslConfiguration configuration = tlsConfiguration();
    configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    if (!sessionTicket.isEmpty())
        configuration.setSessionTicket(sessionTicket);
    return configuration;
}

// What every thread reports to the main thread.
struct LoginStormTally
{
    std::mutex mutex;
    int ok = 0;
    int failed = 0;
    std::vector<qint64> waits;
    std::function<void()> onProgress;

    void add(bool isOk, qint64 wait)
    {
        {
            const std::lock_guard lock(mutex);
            ++(isOk ? ok : failed);
            if (isOk)
                waits.push_back(wait);
        }
        onProgress();
    }

    int done()
    {
        const std::lock_guard lock(mutex);
        return ok + failed;
    }
};

// The connections of one thread; lives on that thread.
class LoginStormWorker : public QObject
{
public:
    LoginStormWorker(LoginStormMode mode, quint16 port, std::vector<int> userIds, LoginStormTally *tally)
        : m_mode(mode)
        , m_port(port)
        , m_userIds(std::move(userIds))
        , m_tally(tally)
        , m_sockets(m_userIds.size())
        , m_tickets(m_userIds.size())
    { }

    // Opens the connections a window at a time, each kept once it has logged in (or had its
    // echo).
    void openWindowed()
    {
        m_keepAlive.callOnTimeout(this, [this] {
            const QByteArray ping = frameOf(client_server_protocol::TcpPingRequest(9, 0, 0));
            for (const auto &socket : m_sockets) {
                if (socket && socket->isEncrypted())
                    socket->write(ping);
            }
        });
        if (m_mode == LoginStormMode::Hold)
            m_keepAlive.start(LoginStormKeepAliveMs);
        for (int i = 0; i < LoginStormWindowPerThread; ++i)
            openNext();
    }

    // Makes one TLS handshake per connection, a window at a time, to keep its session ticket.
    void fetchTickets(std::function<void()> done)
    {
        m_ticketsDone = std::move(done);
        if (m_userIds.empty())
            m_ticketsDone();
        for (int i = 0; i < LoginStormWindowPerThread; ++i)
            fetchNextTicket();
    }

    // Starts every connection at once.
    void storm(qint64 startNs)
    {
        for (size_t index = 0; index < m_userIds.size(); ++index)
            login(index, startNs, {});
    }

private:
    void openNext()
    {
        if (m_next >= m_userIds.size())
            return;
        const size_t index = m_next++;
        if (m_mode == LoginStormMode::Bare)
            echo(index);
        else
            login(index, nowNs(), [this] { openNext(); });
    }

    void login(size_t index, qint64 startNs, std::function<void()> then)
    {
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket *raw = socket.get();
        raw->setSslConfiguration(loginStormTlsConfiguration(m_tickets[index]));
        auto finished = std::make_shared<bool>(false);
        auto buffer = std::make_shared<QByteArray>();
        const int userId = m_userIds[index];
        auto finish = [this, finished, startNs, then](bool isOk) {
            if (*finished)
                return;
            *finished = true;
            m_tally->add(isOk, nowNs() - startNs);
            if (then)
                then();
        };
        QObject::connect(raw, &QSslSocket::encrypted, raw, [raw, userId] { raw->write(loginBytes(userId)); });
        QObject::connect(raw, &QSslSocket::readyRead, raw, [raw, buffer, finish] {
            *buffer += raw->readAll();
            bool isLoggedIn = false;
            if (takeFrameTypes(buffer.get(), &isLoggedIn).contains(NetworkMessageType::LoginResponse))
                finish(isLoggedIn);
        });
        QObject::connect(raw, &QSslSocket::errorOccurred, raw, [finish] { finish(false); });
        QObject::connect(raw, &QSslSocket::disconnected, raw, [finish] { finish(false); });
        m_sockets[index] = std::move(socket);
        raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    void echo(size_t index)
    {
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket *raw = socket.get();
        raw->setSslConfiguration(loginStormTlsConfiguration());
        auto finished = std::make_shared<bool>(false);
        auto finish = [this, finished](bool isOk) {
            if (*finished)
                return;
            *finished = true;
            m_tally->add(isOk, 0);
            openNext();
        };
        QObject::connect(raw, &QSslSocket::encrypted, raw, [raw] { raw->write("x"); });
        QObject::connect(raw, &QSslSocket::readyRead, raw, [raw, finish] {
            if (raw->readAll().contains('x'))
                finish(true);
        });
        QObject::connect(raw, &QSslSocket::errorOccurred, raw, [finish] { finish(false); });
        QObject::connect(raw, &QSslSocket::disconnected, raw, [finish] { finish(false); });
        m_sockets[index] = std::move(socket);
        raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    void fetchNextTicket()
    {
        if (m_next >= m_userIds.size())
            return;
        const size_t index = m_next++;
        auto socket = std::make_unique<QSslSocket>();
        QSslSocket *raw = socket.get();
        raw->setSslConfiguration(loginStormTlsConfiguration());
        auto finished = std::make_shared<bool>(false);
        auto finish = [this, finished, index, raw](bool) {
            if (*finished)
                return;
            *finished = true;
            m_tickets[index] = raw->sslConfiguration().sessionTicket();
            // Not within the socket's own signal: the ticket comes from inside its read.
            QMetaObject::invokeMethod(
                this,
                [this, index] {
                    m_sockets[index]->abort();
                    m_sockets[index].reset();
                    if (++m_ticketsFetched == m_userIds.size())
                        m_ticketsDone();
                    else
                        fetchNextTicket();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(raw, &QSslSocket::newSessionTicketReceived, raw, [finish] { finish(true); });
        // The ticket comes after the handshake, with the first record the client reads.
        QObject::connect(raw, &QSslSocket::encrypted, raw, [raw] { raw->write(QByteArray(1, '\0')); });
        QObject::connect(raw, &QSslSocket::errorOccurred, raw, [finish] { finish(false); });
        QObject::connect(raw, &QSslSocket::disconnected, raw, [finish] { finish(false); });
        m_sockets[index] = std::move(socket);
        raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    const LoginStormMode m_mode;
    const quint16 m_port;
    const std::vector<int> m_userIds;
    LoginStormTally *const m_tally;
    std::vector<std::unique_ptr<QSslSocket>> m_sockets;
    std::vector<QByteArray> m_tickets;
    size_t m_next = 0;
    size_t m_ticketsFetched = 0;
    std::function<void()> m_ticketsDone;
    QTimer m_keepAlive {this};
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"hold", "bare", "storm", "resume"}, {"COUNT", "THREADS"}))
        return 2;
    const auto mode = LoginStormMode(arguments.mode);
    const quint16 port = arguments.port;
    const int count = int(arguments.numbers[0]);
    const int threadCount = std::max(1, int(arguments.numbers[1]));
    OpenFileLimit::raiseToHardLimit();
    LoginStormTally tally;
    std::vector<std::unique_ptr<QThread>> threads;
    std::vector<std::unique_ptr<LoginStormWorker>> workers;
    for (int thread = 0; thread < threadCount; ++thread) {
        std::vector<int> userIds;
        for (int userId = 1 + thread; userId <= count; userId += threadCount)
            userIds.push_back(userId);
        threads.push_back(std::make_unique<QThread>());
        workers.push_back(std::make_unique<LoginStormWorker>(mode, port, std::move(userIds), &tally));
        workers.back()->moveToThread(threads.back().get());
        threads.back()->start();
    }
    QThread pingerThread;
    std::unique_ptr<LoginBenchmarkPinger> pinger = startPingerOn(&pingerThread);

    qint64 startNs = 0;
    std::vector<qint64> idleRoundTrips;
    bool isReported = false;
    int workersWithTickets = 0;

    // Once every connection is answered: the "ready" line of the held connections, or the
    // storm's result.
    auto report = [&] {
        if (isReported)
            return;
        isReported = true;
        const std::lock_guard lock(tally.mutex);
        if (mode == LoginStormMode::Hold || mode == LoginStormMode::Bare) {
            printLine(
                QByteArray("ready ") + QByteArray::number(tally.ok) + ' ' + QByteArray::number(tally.failed));
            return;
        }
        const qint64 totalNs = nowNs() - startNs;
        const std::vector<qint64> stormRoundTrips = pinger->takeRoundTrips();
        printLine(QByteArray("result ") + QByteArray::number(tally.ok) + ' '
            + QByteArray::number(tally.failed) + ' ' + QByteArray::number(totalNs) + ' '
            + QByteArray::number(percentile(tally.waits, 0.5)) + ' '
            + QByteArray::number(percentile(tally.waits, 1.0)));
        printLine(pingLine(idleRoundTrips, stormRoundTrips));
    };
    tally.onProgress = [&] {
        if (tally.done() == count)
            onMainThread(report);
    };
    // A second of pings before the storm: the idle round trips.
    auto arm = [&] { armAfterASecondOfPings(pinger.get(), &idleRoundTrips); };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    watchStandardInput(&input, [&] {
        startNs = nowNs();
        // The pings so far were before the storm.
        pinger->takeRoundTrips();
        for (auto &worker : workers) {
            LoginStormWorker *raw = worker.get();
            QMetaObject::invokeMethod(raw, [raw, startNs] { raw->storm(startNs); });
        }
    });

    if (mode == LoginStormMode::Hold || mode == LoginStormMode::Bare) {
        for (auto &worker : workers) {
            LoginStormWorker *raw = worker.get();
            QMetaObject::invokeMethod(raw, [raw] { raw->openWindowed(); });
        }
    } else {
        LoginBenchmarkPinger *rawPinger = pinger.get();
        QMetaObject::invokeMethod(rawPinger, [&, rawPinger] {
            rawPinger->start(
                port, count + 1, loginStormTlsConfiguration(), QHostAddress(), [&](bool isLoggedIn) {
                    onMainThread([&, isLoggedIn] {
                        if (!isLoggedIn) {
                            printLine("failed: the pinger could not log in");
                            return;
                        }
                        if (mode == LoginStormMode::Storm) {
                            arm();
                            return;
                        }
                        for (auto &worker : workers) {
                            LoginStormWorker *raw = worker.get();
                            QMetaObject::invokeMethod(raw, [&, raw] {
                                raw->fetchTickets([&] {
                                    onMainThread([&] {
                                        if (++workersWithTickets == threadCount)
                                            arm();
                                    });
                                });
                            });
                        }
                    });
                });
        });
    }

    return execThenEndThreads(workers, threads, pinger, &pingerThread);
}
