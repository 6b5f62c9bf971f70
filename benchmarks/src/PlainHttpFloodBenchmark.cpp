// Plain-HTTP requests at full speed against the server's one port, and what they cost a
// logged-in user: the real server in this process with the web server behind it, the flood in
// two processes of their own (raw sockets from 6 source addresses in 127.16.0.0/12, each
// sending "GET / HTTP/1.1" with a Host field and holding the connection until the server
// closes it), and an honest client in another process that logs "member1" in from 127.0.0.2
// and pings back to back, and logs "member2" in again and again from 127.0.0.3.
//
// Each case measures its baseline first, in the same run: the honest client for a few seconds
// with no flood. Then the flood runs for 10 s beside it. Reported for both: the pings' p50, p99
// and max, logins succeeded of attempted and the worst, and the longest time the main thread's
// loop did not come round; the ratios flood/baseline; the requests answered per second and the
// main thread's CPU time. Arg 1 answers the redirects where the requests are detected (as the
// server does); Arg 0 hands every request to the web server on the main thread, for
// comparison.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "HttpRequestProcessor.h"
#include "LoginThrottleSettings.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

namespace {

constexpr int PlainFloodTimeoutMs = 120000;
constexpr int PlainFloodBaselineMs = 5000;
constexpr qint64 PlainFloodSeconds = 10;
// Far from the addresses of the other front-door benchmarks.
constexpr qint64 PlainFloodFirstAddress = 240000;
// Per process: connections per second asked for (more than the processes can open: full
// speed) and connections held at most.
constexpr double PlainFloodRatePerProcess = 20000;
constexpr qint64 PlainFloodHeldPerProcess = 9000;

QString plainFloodClientProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_front_door_bench_client");
}

// The server with the production limits, the users "member1" to "member3" and the web server.
struct PlainFloodWorld : benchmark_support::BenchmarkServerWorld
{
    explicit PlainFloodWorld(bool redirectsWhereDetected)
        : BenchmarkServerWorld(QStringLiteral("plainflood.db"), Sync::Full)
    {
        createMembersWithPasswords(3);
        const SslArgs tlsFiles = benchmark_support::writeTlsFiles(folder);
        SorbelServerConfig config = benchmark_support::serverConfig(folder, tlsFiles);
        config.listenerSettings = TcpListenerSettings();
        config.listenerSettings.redirectsPlainHttpWhereDetected = redirectsWhereDetected;
        config.loginThrottleSettings = LoginThrottleSettings();
        createServer(Dispatch::FromServer, config);
        HttpRequestProcessor *http
            = HttpRequestProcessor::create(server.get(), processor, folder.path(), server.get());
        QObject::connect(server.get(), &SorbelServer::newHttpConnection, http,
            &HttpRequestProcessor::handleHttpConnection);
        QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, http,
            &HttpRequestProcessor::handleWebSocketConnection);
        listen();
    }

    quint16 port() const { return server->listeningHostPort().port(); }
};

// A client process of the front-door benchmarks (see FrontDoorBenchmarkClient.cpp).
class PlainFloodClient
{
public:
    ~PlainFloodClient() { benchmark_support::endClient(&m_process); }

    QByteArray start(const QStringList &arguments, const QByteArray &word)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(plainFloodClientProgram(), arguments);
        return benchmark_support::awaitClientLine(&m_process, word, PlainFloodTimeoutMs);
    }
    void send(const QByteArray &line) { m_process.write(line + '\n'); }
    QList<qint64> result()
    {
        return benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&m_process, "result", PlainFloodTimeoutMs));
    }

private:
    QProcess m_process;
};

// The honest client's phase around work, and the main thread's loop meanwhile: LOGINS_OK
// LOGINS_ATTEMPTED LOGIN_WORST_NS LOGIN_P50_NS PING_P50_NS PING_P99_NS PING_MAX_NS PINGS
// HANDSHAKE_P50_NS HANDSHAKE_MAX_NS, then the longest stall in ms.
template<typename Work> QList<qint64> plainFloodPhase(PlainFloodClient *honest, Work &&work)
{
    benchmark_support::LoopStallSampler stalls;
    stalls.start();
    honest->send("begin");
    work();
    honest->send("end");
    QList<qint64> numbers = honest->result();
    stalls.stop();
    numbers.append(stalls.longestStallMs());
    return numbers;
}

void plainFloodSetPhaseCounters(
    benchmark::State &state, const std::string &prefix, const QList<qint64> &phase)
{
    state.counters[prefix + "logins_ok"] = double(phase[0]);
    state.counters[prefix + "logins"] = double(phase[1]);
    state.counters[prefix + "login_max_ms"] = double(phase[2]) / 1e6;
    state.counters[prefix + "ping_p50_ms"] = double(phase[4]) / 1e6;
    state.counters[prefix + "ping_p99_ms"] = double(phase[5]) / 1e6;
    state.counters[prefix + "ping_max_ms"] = double(phase[6]) / 1e6;
    state.counters[prefix + "pings"] = double(phase[7]);
    state.counters[prefix + "stall_ms"] = double(phase[10]);
}

double plainFloodRatio(qint64 flood, qint64 baseline)
{
    return baseline > 0 ? double(flood) / double(baseline) : 0;
}

void BM_PlainHttpFlood(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const bool redirectsWhereDetected = state.range(0) != 0;
    state.SetLabel(redirectsWhereDetected
            ? "plain HTTP from 6 addresses at full speed, answered where detected"
            : "plain HTTP from 6 addresses at full speed, answered by the web server");
    for (auto _ : state) {
        PlainFloodWorld world(redirectsWhereDetected);
        PlainFloodClient honest;
        if (honest.start({QStringLiteral("honest"), QString::number(world.port()), QStringLiteral("1"),
                             QStringLiteral("2")},
                "ready")
            != "ready") {
            state.SkipWithError("the honest client did not log in");
            break;
        }
        const QList<qint64> baseline
            = plainFloodPhase(&honest, [] { benchmark_support::runEventLoopFor(PlainFloodBaselineMs); });
        PlainFloodClient floods[2];
        bool isArmed = true;
        for (int i = 0; i < 2; ++i) {
            isArmed = isArmed
                && floods[i].start({QStringLiteral("pileup"), QString::number(world.port()),
                                       QString::number(PlainFloodFirstAddress + 3 * i), QStringLiteral("3"),
                                       QString::number(PlainFloodRatePerProcess),
                                       QString::number(PlainFloodSeconds), QStringLiteral("0"),
                                       QStringLiteral("2"), QString::number(PlainFloodHeldPerProcess)},
                       "armed")
                    == "armed";
        }
        if (!isArmed || baseline.size() != 11) {
            state.SkipWithError("a client did not start");
            break;
        }
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> results[2];
        const QList<qint64> flood = plainFloodPhase(&honest, [&] {
            floods[0].send("go");
            floods[1].send("go");
            results[0] = floods[0].result();
            results[1] = floods[1].result();
        });
        const double seconds = double(clock.elapsed()) / 1e3;
        if (flood.size() != 11 || results[0].size() != 8 || results[1].size() != 8) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(seconds);
        plainFloodSetPhaseCounters(state, "base_", baseline);
        plainFloodSetPhaseCounters(state, "flood_", flood);
        state.counters["x_ping_p99"] = plainFloodRatio(flood[5], baseline[5]);
        state.counters["x_ping_max"] = plainFloodRatio(flood[6], baseline[6]);
        // OPENED CONNECTED FAILED CLOSED_BY_SERVER ...: a closed connection was answered.
        state.counters["requests_per_s"] = double(results[0][1] + results[1][1]) / double(PlainFloodSeconds);
        state.counters["closed_by_server_per_s"]
            = double(results[0][3] + results[1][3]) / double(PlainFloodSeconds);
        state.counters["failed"] = double(results[0][2] + results[1][2]);
        state.counters["main_cpu_pct"]
            = double(benchmark_support::threadCpuNs() - cpuBefore) / 1e9 / seconds * 100;
    }
}
BENCHMARK(BM_PlainHttpFlood)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
