// Frame connections of one member that request large pages and never read: the server's
// resident memory and an honest client's ping round trips, beside the same pings without the
// flood, and beside the same flood with the output ledger's bounds lifted (each connection
// then holds up to its own limit of 40 MiB). Beside the same flood, connections of other
// addresses that log in to the flooded member's account with their page requests in the same
// write (how many get pages past the account's bound), and a neighbour of the flood's address
// that logs in (how long its login takes, beside the same without the flood). Clients run in
// processes of their own.

#include "BenchmarkClientProcess.h"
#include "BenchmarkSupport.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "PeakMemorySampler.h"
#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "core/ResponseError.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "impl/TcpOutputLedger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSslServer>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <QPointer>
#include <QSet>

#include <atomic>
#include <memory>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

// The size of one large page: about what the largest history answer takes.
constexpr qsizetype PageCharacters = 6 * 1024 * 1024;

// The server on a thread of its own (its "main thread"): a TLS listener that hands every socket
// to a connection pool. A server health request stands for a large-page request (its answer may
// be that large, so it reserves a page while it is processed): it is answered with a page built
// there and then; a ping with its response; a handshake with its response; a login as the
// login's handler does, on the next turn, its response first and then the connection bound to
// its account ("member" logs in to the flood's user:1, any other name to user:3). Connections
// from 127.0.0.1 come as user:1 already, those from 127.0.0.2 to 127.0.0.9 as user:2, others
// without an account.
class FrameLedgerBenchServer : public QThread
{
public:
    explicit FrameLedgerBenchServer(
        const TcpConnectionSettings &settings, qsizetype pageCharacters = PageCharacters)
        : m_settings(settings)
        , m_pageCharacters(pageCharacters)
    {
        start();
        while (m_port == 0) {
            QThread::msleep(5);
        }
    }

    ~FrameLedgerBenchServer() override
    {
        quit();
        wait();
    }

    quint16 port() const { return quint16(m_port.load()); }
    int connectionCount() const { return m_connectionCount; }
    int pagesSent() const { return m_pagesSent; }
    // Pages sent to connections that logged in, and how many of those connections got one.
    int pagesSentAfterLogin() const { return m_pagesSentAfterLogin; }
    int loggedInConnectionsWithPages() const { return m_loggedInConnectionsWithPages; }
    int loginsAnswered() const { return m_loginsAnswered; }
    qint64 ledgerPeak() const { return m_ledger != nullptr ? m_ledger.load()->peakTotal() : 0; }
    qint64 ledgerPeakOfOneAccount() const
    {
        return m_ledger != nullptr ? m_ledger.load()->peakOfOneAccount() : 0;
    }
    // The longest time the server's event loop did not come round, since the last reset.
    qint64 longestStallMs() const { return m_longestStallMs; }
    void resetStalls() { m_isStallResetAsked = true; }

protected:
    void run() override
    {
        TcpConnectionPool pool(m_settings);
        m_ledger = &pool.outputLedger();
        QSslServer server;
        server.setListenBacklogSize(1024);
        server.setSslConfiguration(benchmark_support::opensslP256Configuration());
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [&] {
            while (server.hasPendingConnections()) {
                QTcpSocket *socket = server.nextPendingConnection();
                QObject::disconnect(socket, nullptr, &server, nullptr);
                socket->setParent(nullptr);
                pool.createConnection(socket);
            }
        });
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool, [&](TcpConnection *connection) {
            m_connectionCount = pool.connectionCount();
            // The flood's member comes from 127.0.0.1; the honest client is another member from
            // another address; clients from 127.0.0.10 on log in.
            const quint32 address = connection->peerAddress().toIPv4Address();
            if (address == QHostAddress(QHostAddress::LocalHost).toIPv4Address()) {
                connection->setOutputAccount(QStringLiteral("user:1"));
            } else if ((address & 0xff) < 10) {
                connection->setOutputAccount(QStringLiteral("user:2"));
            }
        });
        QObject::connect(&pool, &TcpConnectionPool::connectionDestroyed, &pool,
            [&] { m_connectionCount = pool.connectionCount(); });
        QObject::connect(&pool, &TcpConnectionPool::networkMessage, &pool,
            [this](const NetworkMessage &message, TcpConnection *connection) {
                if (message.type() == NetworkMessageType::ServerHealthRequest) {
                    ++m_pagesSent;
                    if (m_loggedIn.contains(connection->connectionId())) {
                        ++m_pagesSentAfterLogin;
                        if (!m_loggedInWithPages.contains(connection->connectionId())) {
                            m_loggedInWithPages.insert(connection->connectionId());
                            m_loggedInConnectionsWithPages = int(m_loggedInWithPages.size());
                        }
                    }
                    connection->sendToClientWithDeletion(
                        new ServerErrorEvent(QString(m_pageCharacters, QLatin1Char('p'))));
                    return;
                }
                if (message.type() == NetworkMessageType::HandshakeRequest) {
                    const auto &handshake
                        = static_cast<const client_server_protocol::HandshakeRequest &>(message);
                    QList<qint16> types;
                    for (const NetworkMessageType type : NetworkMessageType::allValues()) {
                        types.append(type.value());
                    }
                    connection->sendToClientWithDeletion(new client_server_protocol::HandshakeResponse(
                        handshake.requestId(), client_server_protocol::ResponseError(), 21, 21, HostPort(),
                        QByteArray(16, 'i'), types));
                    return;
                }
                if (message.type() == NetworkMessageType::LoginRequest) {
                    const auto &login = static_cast<const client_server_protocol::LoginRequest &>(message);
                    const QString account = login.userName() == QLatin1String("member")
                        ? QStringLiteral("user:1")
                        : QStringLiteral("user:3");
                    QTimer::singleShot(0, connection,
                        [this, connection = QPointer<TcpConnection>(connection),
                            requestId = login.requestId(), account] {
                            if (connection.isNull()) {
                                return;
                            }
                            connection->sendToClientWithDeletion(new client_server_protocol::LoginResponse(
                                requestId, client_server_protocol::LoginResponseStatus::Success,
                                QByteArray(32, 's'), 1, false));
                            connection->setOutputAccount(account);
                            m_loggedIn.insert(connection->connectionId());
                            ++m_loginsAnswered;
                        });
                    return;
                }
                if (message.type() != NetworkMessageType::TcpPingRequest) {
                    return;
                }
                const auto &ping = static_cast<const TcpPingRequest &>(message);
                connection->sendToClientWithDeletion(new TcpPingResponse(ping.requestId(),
                    ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
            });
        auto stalls = std::make_unique<benchmark_support::LoopStallSampler>();
        stalls->start();
        QTimer stallCopy;
        QObject::connect(&stallCopy, &QTimer::timeout, &stallCopy, [&] {
            if (m_isStallResetAsked.exchange(false)) {
                stalls = std::make_unique<benchmark_support::LoopStallSampler>();
                stalls->start();
            }
            m_longestStallMs = stalls->longestStallMs();
        });
        stallCopy.start(20);
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        exec();
        m_ledger = nullptr;
    }

private:
    const TcpConnectionSettings m_settings;
    const qsizetype m_pageCharacters;
    std::atomic<int> m_port {0};
    std::atomic<int> m_connectionCount {0};
    std::atomic<int> m_pagesSent {0};
    std::atomic<int> m_pagesSentAfterLogin {0};
    std::atomic<int> m_loggedInConnectionsWithPages {0};
    std::atomic<int> m_loginsAnswered {0};
    // On the server's thread only.
    QSet<QByteArray> m_loggedIn;
    QSet<QByteArray> m_loggedInWithPages;
    std::atomic<qint64> m_longestStallMs {0};
    std::atomic<bool> m_isStallResetAsked {false};
    std::atomic<const tcp_connection_impl::TcpOutputLedger *> m_ledger {nullptr};
};

QString frameLedgerClientProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_frame_ledger_bench_client");
}

// Arguments: flood connections (0: none, the baseline), requests per connection, and whether
// the output ledger's bounds are in force (1) or lifted (0).
void BM_FrameLedgerUnreadPages(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    const int floodConnections = int(state.range(0));
    const int requests = int(state.range(1));
    const bool isBounded = state.range(2) != 0;
    state.SetLabel(floodConnections == 0 ? "no flood" : (isBounded ? "bounds in force" : "bounds lifted"));
    TcpConnectionSettings settings;
    settings.pingTimeoutInMillis = 600000;
    if (!isBounded) {
        settings.maxPeerPendingOutputSize = qint64(1) << 50;
        settings.maxAccountPendingOutputSize = qint64(1) << 50;
        settings.maxServerPendingOutputSize = qint64(1) << 50;
    }
    for (auto _ : state) {
        FrameLedgerBenchServer server(settings);
        benchmark_support::runEventLoopFor(200);
        server.resetStalls();
        benchmark_support::runEventLoopFor(100);
        const double before = benchmark_support::residentMiBNow();
        benchmark_support::PeakMemorySampler peak;
        QProcess flood;
        if (floodConnections > 0) {
            flood.start(frameLedgerClientProgram(),
                {"flood", QString::number(server.port()), QString::number(floodConnections),
                    QString::number(requests)});
            const QByteArray ready = benchmark_support::awaitClientLine(&flood, "ready", 120000);
            if (ready != "ready") {
                state.SkipWithError("the flooding client did not start");
                benchmark_support::endClient(&flood);
                return;
            }
            // Until the pages stop coming: every connection answered or waiting for room.
            int lastPages = -1;
            while (server.pagesSent() != lastPages) {
                lastPages = server.pagesSent();
                benchmark_support::runEventLoopFor(2000);
            }
        }
        QProcess pinger;
        pinger.start(frameLedgerClientProgram(), {"ping", QString::number(server.port()), "300", "0"});
        const QByteArray pings = benchmark_support::awaitClientLine(&pinger, "pings", 120000);
        const QList<qint64> figures = benchmark_support::clientLineNumbers(pings);
        const double after = benchmark_support::residentMiBNow();
        state.counters["rss_growth_MiB"] = after - before;
        state.counters["rss_peak_growth_MiB"] = peak.peakMiB() - before;
        state.counters["ledger_peak_MiB"] = double(server.ledgerPeak()) / (1024.0 * 1024.0);
        state.counters["account_peak_MiB"] = double(server.ledgerPeakOfOneAccount()) / (1024.0 * 1024.0);
        state.counters["longest_stall_ms"] = double(server.longestStallMs());
        state.counters["pages_sent"] = server.pagesSent();
        state.counters["pages_asked"] = floodConnections * requests;
        if (figures.size() == 3) {
            state.counters["ping_p50_us"] = double(figures[0]);
            state.counters["ping_p99_us"] = double(figures[1]);
            state.counters["ping_max_us"] = double(figures[2]);
        } else {
            state.SetLabel(("pinger: " + pings).toStdString());
        }
        benchmark_support::endClient(&pinger);
        benchmark_support::endClient(&flood);
        const auto deadline = QDateTime::currentMSecsSinceEpoch() + 30000;
        while (server.connectionCount() > 0 && QDateTime::currentMSecsSinceEpoch() < deadline) {
            benchmark_support::runEventLoopFor(50);
        }
    }
}
BENCHMARK(BM_FrameLedgerUnreadPages)
    ->Args({0, 0, 1})
    ->Args({24, 8, 1})
    ->Args({24, 8, 0})
    ->Args({96, 8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: flood connections (0: none, the baseline) and addresses logging in. Beside the
// flood of user:1 (past its bound from 127.0.0.1), each address logs in to user:1 with its
// handshake, login and 8 page requests in one write and never reads: how many of them get pages
// past the account's bound. Then a neighbour connects from the flood's address 20 times, one
// after the other, and logs in (handshake and login in one write): its login's round trip,
// beside the same without the flood. Then a member logs in to the flood's account from an address
// of its own with a page request and a ping in one write, and pings on: its pings' round trips
// while its page request waits for the account's room.
void BM_FrameLedgerLoginsBesideAFlood(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    const int floodConnections = int(state.range(0));
    const int loginAddresses = int(state.range(1));
    state.SetLabel(floodConnections == 0 ? "no flood" : "beside the flood");
    TcpConnectionSettings settings;
    settings.pingTimeoutInMillis = 600000;
    const auto settle = [](FrameLedgerBenchServer &server) {
        // Until the pages stop coming: every connection answered or waiting for room.
        int lastPages = -1;
        while (server.pagesSent() != lastPages) {
            lastPages = server.pagesSent();
            benchmark_support::runEventLoopFor(2000);
        }
    };
    for (auto _ : state) {
        FrameLedgerBenchServer server(settings);
        benchmark_support::runEventLoopFor(200);
        QProcess flood;
        QProcess logins;
        if (floodConnections > 0) {
            flood.start(frameLedgerClientProgram(),
                {"flood", QString::number(server.port()), QString::number(floodConnections), "8"});
            if (benchmark_support::awaitClientLine(&flood, "ready", 120000) != "ready") {
                state.SkipWithError("the flooding client did not start");
                benchmark_support::endClient(&flood);
                return;
            }
            settle(server);
            const int floodPages = server.pagesSent();
            if (loginAddresses > 0) {
                logins.start(frameLedgerClientProgram(),
                    {"logins", QString::number(server.port()), QString::number(loginAddresses), "8"});
                if (benchmark_support::awaitClientLine(&logins, "ready", 120000) != "ready") {
                    state.SkipWithError("the logging-in client did not start");
                    benchmark_support::endClient(&logins);
                    benchmark_support::endClient(&flood);
                    return;
                }
                const auto deadline = QDateTime::currentMSecsSinceEpoch() + 60000;
                while (server.loginsAnswered() < loginAddresses
                    && QDateTime::currentMSecsSinceEpoch() < deadline) {
                    benchmark_support::runEventLoopFor(50);
                }
                settle(server);
            }
            state.counters["flood_pages"] = floodPages;
            state.counters["logins_answered"] = server.loginsAnswered();
            state.counters["login_addresses"] = loginAddresses;
            state.counters["login_addresses_with_pages"] = server.loggedInConnectionsWithPages();
            state.counters["pages_after_login"] = server.pagesSentAfterLogin();
            state.counters["account_peak_MiB"] = double(server.ledgerPeakOfOneAccount()) / (1024.0 * 1024.0);
        }
        QProcess neighbour;
        neighbour.start(frameLedgerClientProgram(), {"login", QString::number(server.port()), "20", "0"});
        const QByteArray line = benchmark_support::awaitClientLine(&neighbour, "logins", 280000);
        const QList<qint64> figures = benchmark_support::clientLineNumbers(line);
        if (figures.size() == 3) {
            state.counters["neighbour_login_p50_ms"] = double(figures[0]) / 1000.0;
            state.counters["neighbour_login_max_ms"] = double(figures[1]) / 1000.0;
            state.counters["neighbour_logins_unanswered"] = double(figures[2]);
        } else {
            state.SetLabel(("neighbour: " + line).toStdString());
        }
        benchmark_support::endClient(&neighbour);
        QProcess member;
        member.start(frameLedgerClientProgram(), {"member", QString::number(server.port()), "20", "0"});
        const QList<qint64> pings = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&member, "pings", 280000));
        if (pings.size() == 3) {
            state.counters["member_ping_p50_ms"] = double(pings[0]) / 1000.0;
            state.counters["member_ping_max_ms"] = double(pings[2]) / 1000.0;
        } else {
            state.SetLabel("the member's pings were not answered");
        }
        benchmark_support::endClient(&member);
        benchmark_support::endClient(&logins);
        benchmark_support::endClient(&flood);
        const auto deadline = QDateTime::currentMSecsSinceEpoch() + 30000;
        while (server.connectionCount() > 0 && QDateTime::currentMSecsSinceEpoch() < deadline) {
            benchmark_support::runEventLoopFor(50);
        }
    }
}
BENCHMARK(BM_FrameLedgerLoginsBesideAFlood)
    ->Args({0, 0})
    ->Args({24, 16})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One honest client of another member pipelines history-page requests in one write and reads
// them at a modest rate (arguments: requests, KiB a second): every answer arrives and the
// connection stays open, its own output limit pausing it instead of cutting it off.
void BM_FrameLedgerPipelinedSlowReader(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    const int requests = int(state.range(0));
    const int rateKiB = int(state.range(1));
    TcpConnectionSettings settings;
    for (auto _ : state) {
        // Answers of about 7.3 MB, as the largest history pages.
        FrameLedgerBenchServer server(settings, 7 * 1024 * 1024);
        benchmark_support::runEventLoopFor(200);
        QProcess reader;
        reader.start(frameLedgerClientProgram(),
            {"slow", QString::number(server.port()), QString::number(requests), QString::number(rateKiB)});
        const QByteArray answers = benchmark_support::awaitClientLine(&reader, "answers", 280000);
        const QList<qint64> figures = benchmark_support::clientLineNumbers(answers);
        state.counters["answers"] = figures.isEmpty() ? 0 : double(figures[0]);
        state.counters["asked"] = requests;
        state.counters["stayed_open"] = answers.endsWith("open") ? 1 : 0;
        state.SetLabel(answers.toStdString());
        benchmark_support::endClient(&reader);
        const auto deadline = QDateTime::currentMSecsSinceEpoch() + 30000;
        while (server.connectionCount() > 0 && QDateTime::currentMSecsSinceEpoch() < deadline) {
            benchmark_support::runEventLoopFor(50);
        }
    }
}
BENCHMARK(BM_FrameLedgerPipelinedSlowReader)
    ->Args({8, 2048})
    ->Args({8, 1024})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
