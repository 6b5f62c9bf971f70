// The server's front door (listener, protocol detection, TLS, the HTTP server behind it and
// the lingering close of answered connections) under hostile peers, on 127.0.0.1 with the
// production limits: the real server in this process, the hostile peers in processes of their
// own (raw sockets bound to many source addresses in 127.16.0.0/12), and an honest client in
// another process, which logs "member1" in from 127.0.0.2 and pings back to back, and during
// each phase logs "member2" in again and again from 127.0.0.3 (each a fresh TLS handshake).
//
// Every case first measures its baseline in the same run: the honest client for a few seconds
// with no attack. Then the attack runs with the honest client beside it. Reported for both:
// logins succeeded of attempted, the worst and median login time, the pings' p50, p99 and max,
// and the longest time the main thread's loop did not come round (a 1 ms timer); the ratios
// attack/baseline; and what the attack did to the server: log lines ("Unknown protocol on" and
// all Critical and Warning lines), the most descriptors held (/proc/self/fd), the most server
// sockets in CLOSE-WAIT and ESTABLISHED (/proc/self/net/tcp), the listener's accept calls and
// back-offs, and the main thread's CPU time.
//
// - FreshAddresses: 80,000 connections at 4,000/s, each from an address of its own, each
//   sending 8 bytes of no protocol.
// - PileUp: plain HTTP requests from 6 addresses at 7,500/s over two processes, kept open and
//   never read (each process keeps 9,000, closing the oldest), for 10 s. (The server answers
//   plain HTTP with a redirect to HTTPS and closes.)
// - Lingering: HTTP requests with "Connection: close" from 2 (or 16) addresses at 3,000/s
//   whose connections stay open 3 s after the answer, keeping the lingering table busy; the
//   honest client fetches a 64 KiB file over HTTPS 15 times, two late bytes after each request,
//   before (baseline) and during the attack: answers whole N of N.
// - GlobalCap: 21 addresses with 50 silent sockets each (each opened again when the server
//   closes it) against the cap of 1,000 sockets in detection: the honest logins during it.
// - SilentAddresses: 5,000 addresses with one silent socket each (each opened again when the
//   server closes it): the honest logins during it.
// - OneByteAddresses: 1,000 addresses with one socket each that has sent one byte, 0x16 (the
//   start of a TLS record) or "Z" (no protocol begins so), each opened again when the server
//   closes it: the honest logins during it.
// - PlainKeepAlive: 1,000 plain connections of 1,000 addresses, each sending a kept-alive
//   request every 9 s (and coming back 9 s after the server closes it): the honest logins.
// - PipelinedPlain: 8 plain connections of one address pipelining kept-alive requests for 30 s
//   and reading nothing (each opened again when the server closes it): the server's resident
//   memory beside the baseline's.
// - JunkStorm: junk connections from a fresh address each, as fast as six processes make them.
// - JunkDisposalCost: the process's CPU time per junk connection of the front door beside a
//   bare accept/read/close loop, the same client at the same rate against each; and the main
//   thread's share of it.
// - CertificateChange: HTTP requests sent in two parts 20 ms apart, from 20 addresses at
//   2,500/s, each answer read to its end; first for 10 s with no change, then for 22 s while
//   the certificate files change every 2 s (10 listener restarts): answers whole and cut.
//
// The process's open-file limit is raised to its hard limit (20,000 on the machine of the
// figures); the listener keeps its descriptor reserve of 256 below it. SORBEL_BENCH_SHOW_LINES=N
// shows the first N log lines above Debug (and the honest fetches' answer heads).

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "HttpRequestProcessor.h"
#include "LoginThrottleSettings.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "SslCertificateManager.h"
#include "diagnostics/PeerLogLimiter.h"
#include "files/FileWatcher.h"
#include "listener/TcpListener.h"
#include "ssl/impl/SocketLingerer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

namespace {

constexpr int FrontDoorTimeoutMs = 120000;
constexpr int FrontDoorBaselineMs = 5000;
constexpr int FrontDoorPingerUser = 1;
constexpr int FrontDoorLoginUser = 2;

// The first source-address indexes of the hostile peers, far apart.
constexpr qint64 FrontDoorJunkAddresses = 0;
constexpr qint64 FrontDoorPileUpAddresses = 200000;
constexpr qint64 FrontDoorLingerAddresses = 210000;
constexpr qint64 FrontDoorSilentAddresses = 220000;
constexpr qint64 FrontDoorSteadyAddresses = 230000;
// Six junk processes, each with its own range of fresh addresses.
constexpr qint64 FrontDoorStormAddresses = 300000;
constexpr qint64 FrontDoorStormAddressesEach = 120000;
// The junk and broken-ClientHello peers of the log bound, 4,000 each.
constexpr qint64 FrontDoorLogJunkAddresses = 1100000;
constexpr qint64 FrontDoorLogHelloAddresses = 1110000;

constexpr qint64 FrontDoorBigFileSize = 65536;

// Counts the process's log lines by kind (any thread) while it lives; drops them.
class FrontDoorLogCounter
{
public:
    FrontDoorLogCounter()
    {
        reset();
        m_previous = qInstallMessageHandler(&FrontDoorLogCounter::handle);
    }
    ~FrontDoorLogCounter() { qInstallMessageHandler(m_previous); }
    FrontDoorLogCounter(const FrontDoorLogCounter &) = delete;
    FrontDoorLogCounter &operator=(const FrontDoorLogCounter &) = delete;

    static void reset()
    {
        unknownProtocol = 0;
        critical = 0;
        warning = 0;
        leftOutSummaries = 0;
        tlsHandshakeFailed = 0;
    }

    static inline std::atomic<qint64> unknownProtocol {0};
    static inline std::atomic<qint64> critical {0};
    static inline std::atomic<qint64> warning {0};
    static inline std::atomic<qint64> leftOutSummaries {0};
    // Debug: "TLS handshake with … failed".
    static inline std::atomic<qint64> tlsHandshakeFailed {0};

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // SORBEL_BENCH_SHOW_LINES=N shows the first N lines above Debug on standard error.
        static const int shown = qEnvironmentVariableIntValue("SORBEL_BENCH_SHOW_LINES");
        static std::atomic<int> showing {0};
        if (type != QtDebugMsg && type != QtInfoMsg && showing.fetch_add(1) < shown)
            std::fprintf(stderr, "%s\n", qPrintable(text));
        if (type == QtDebugMsg && text.startsWith(QLatin1String("TLS handshake with")))
            ++tlsHandshakeFailed;
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            ++critical;
            if (text.startsWith(QLatin1String("Unknown protocol on")))
                ++unknownProtocol;
        } else if (type == QtWarningMsg) {
            ++warning;
            if (text.contains(QLatin1String("were left out in the last minute")))
                ++leftOutSummaries;
        }
    }

    QtMessageHandler m_previous = nullptr;
};

// Samples, on a thread of its own, what the server holds: descriptors, its sockets in
// CLOSE-WAIT and ESTABLISHED, the lingering descriptors and the sockets in detection.
class FrontDoorResourceSampler
{
public:
    FrontDoorResourceSampler(quint16 port, const TcpListener *listener)
        : m_port(port)
        , m_listener(listener)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~FrontDoorResourceSampler()
    {
        m_stop = true;
        m_thread.join();
    }

    std::atomic<qint64> peakDescriptors {0};
    std::atomic<qint64> peakCloseWait {0};
    std::atomic<qint64> peakEstablished {0};
    std::atomic<qint64> peakLingering {0};
    std::atomic<qint64> peakUndecided {0};

    static qint64 descriptorCount()
    {
        qint64 count = 0;
        if (DIR *folder = ::opendir("/proc/self/fd")) {
            while (const dirent *entry = ::readdir(folder)) {
                if (entry->d_name[0] != '.')
                    ++count;
            }
            ::closedir(folder);
        }
        return count;
    }

private:
    static void raise(std::atomic<qint64> &peak, qint64 value)
    {
        if (value > peak)
            peak = value;
    }

    void run()
    {
        int round = 0;
        while (!m_stop) {
            raise(peakDescriptors, descriptorCount());
            raise(peakLingering, qtaux_network_impl::SocketLingerer::lingeringCount());
            if (m_listener != nullptr)
                raise(peakUndecided, m_listener->undecidedSocketCount());
            if (round++ % 5 == 0)
                countTcpStates();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // The server's side of its connections: the local port is the listener's.
    void countTcpStates()
    {
        QFile table(QStringLiteral("/proc/self/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return;
        const QByteArray port = ':' + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        qint64 closeWait = 0;
        qint64 established = 0;
        table.readLine();
        while (!table.atEnd()) {
            const QList<QByteArray> fields = table.readLine().simplified().split(' ');
            if (fields.size() < 4 || !fields[1].endsWith(port))
                continue;
            if (fields[3] == "08")
                ++closeWait;
            else if (fields[3] == "01")
                ++established;
        }
        raise(peakCloseWait, closeWait);
        raise(peakEstablished, established);
    }

    const quint16 m_port;
    const TcpListener *const m_listener;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

QString frontDoorClientProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_front_door_bench_client");
}

// The server with the production limits, the users "member1" to "member3" (passwords "pw1" ...),
// its certificate files, and the HTTP server over a web root with "index.html" and the
// 64 KiB "big.js".
struct FrontDoorWorld : benchmark_support::BenchmarkServerWorld
{
    FrontDoorWorld()
        : BenchmarkServerWorld(QStringLiteral("frontdoor.db"), Sync::Full)
    {
        createMembersWithPasswords(3);
        const QString webRoot = folder.filePath(QStringLiteral("web"));
        QDir().mkpath(webRoot);
        QFile index(webRoot + QStringLiteral("/index.html"));
        index.open(QIODevice::WriteOnly);
        index.write("<html><body>front door</body></html>\n");
        QFile big(webRoot + QStringLiteral("/big.js"));
        big.open(QIODevice::WriteOnly);
        big.write(QByteArray(FrontDoorBigFileSize, 'x'));
        index.close();
        big.close();
        tlsFiles = benchmark_support::writeTlsFiles(folder);
        SorbelServerConfig config = benchmark_support::serverConfig(folder, tlsFiles);
        config.listenerSettings = TcpListenerSettings();
        config.loginThrottleSettings = LoginThrottleSettings();
        createServer(Dispatch::FromServer, config);
        HttpRequestProcessor *http
            = HttpRequestProcessor::create(server.get(), processor, webRoot, server.get());
        QObject::connect(server.get(), &SorbelServer::newHttpConnection, http,
            &HttpRequestProcessor::handleHttpConnection);
        QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, http,
            &HttpRequestProcessor::handleWebSocketConnection);
        listen();
    }

    quint16 port() const { return server->listeningHostPort().port(); }

    SslArgs tlsFiles;
};

// The honest client process (see FrontDoorBenchmarkClient.cpp).
class FrontDoorHonest
{
public:
    ~FrontDoorHonest() { benchmark_support::endClient(&m_process); }

    QByteArray start(quint16 port)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(frontDoorClientProgram(),
            {QStringLiteral("honest"), QString::number(port), QString::number(FrontDoorPingerUser),
                QString::number(FrontDoorLoginUser)});
        return benchmark_support::awaitClientLine(&m_process, "ready", FrontDoorTimeoutMs);
    }
    void begin() { m_process.write("begin\n"); }
    // LOGINS_OK LOGINS_ATTEMPTED LOGIN_WORST_NS LOGIN_P50_NS PING_P50_NS PING_P99_NS PING_MAX_NS PINGS
    // HANDSHAKE_P50_NS HANDSHAKE_MAX_NS
    QList<qint64> end()
    {
        m_process.write("end\n");
        return benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&m_process, "result", FrontDoorTimeoutMs));
    }
    // WHOLE N SHORTEST_BYTES EXPECTED_BYTES
    QList<qint64> fetch(int count, const QByteArray &path)
    {
        m_process.write("fetch " + QByteArray::number(count) + ' ' + path + '\n');
        return benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&m_process, "fetched", FrontDoorTimeoutMs));
    }

private:
    QProcess m_process;
};

// A hostile client process (see FrontDoorBenchmarkClient.cpp).
class FrontDoorHostile
{
public:
    ~FrontDoorHostile() { benchmark_support::endClient(&m_process); }

    // True once it is armed.
    bool start(const QString &mode, quint16 port, qint64 firstAddress, qint64 addresses, double rate,
        qint64 seconds, qint64 holdMs, int threads, qint64 maxHeld)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(frontDoorClientProgram(),
            {mode, QString::number(port), QString::number(firstAddress), QString::number(addresses),
                QString::number(rate), QString::number(seconds), QString::number(holdMs),
                QString::number(threads), QString::number(maxHeld)});
        return benchmark_support::awaitClientLine(&m_process, "armed", FrontDoorTimeoutMs) == "armed";
    }
    void go() { m_process.write("go\n"); }
    void stop() { m_process.write("stop\n"); }
    // OPENED CONNECTED FAILED CLOSED_BY_SERVER FIRST_BYTES_SENT WHOLE CUT PEAK_HELD; empty when
    // the client did not answer.
    QList<qint64> result(int timeoutMs = FrontDoorTimeoutMs)
    {
        const QList<qint64> numbers = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&m_process, "result", timeoutMs));
        return numbers.size() == 8 ? numbers : QList<qint64>();
    }

private:
    QProcess m_process;
};

// What the honest client saw in one phase, and the main thread's loop meanwhile.
struct FrontDoorPhase
{
    QList<qint64> honest;
    qint64 longestStallMs = 0;
    int stallsOver50Ms = 0;

    bool isValid() const { return honest.size() == 10; }
};

// Runs the honest client's phase around work (which runs the event loop itself).
template<typename Work> FrontDoorPhase frontDoorPhase(FrontDoorHonest *honest, Work &&work)
{
    FrontDoorPhase phase;
    benchmark_support::LoopStallSampler stalls;
    stalls.start();
    honest->begin();
    work();
    phase.honest = honest->end();
    stalls.stop();
    phase.longestStallMs = stalls.longestStallMs();
    phase.stallsOver50Ms = stalls.stallsOver50Ms();
    return phase;
}

FrontDoorPhase frontDoorBaseline(FrontDoorHonest *honest)
{
    return frontDoorPhase(honest, [] { benchmark_support::runEventLoopFor(FrontDoorBaselineMs); });
}

double frontDoorRatio(double attack, double baseline)
{
    return baseline > 0 ? attack / baseline : 0;
}

void frontDoorSetPhaseCounters(
    benchmark::State &state, const FrontDoorPhase &baseline, const FrontDoorPhase &attack)
{
    for (const auto &[prefix, phase] : {std::pair {"base_", &baseline}, std::pair {"attack_", &attack}}) {
        const std::string name(prefix);
        state.counters[name + "logins_ok"] = double(phase->honest[0]);
        state.counters[name + "logins"] = double(phase->honest[1]);
        state.counters[name + "login_max_ms"] = double(phase->honest[2]) / 1e6;
        state.counters[name + "login_p50_ms"] = double(phase->honest[3]) / 1e6;
        state.counters[name + "handshake_p50_ms"] = double(phase->honest[8]) / 1e6;
        state.counters[name + "handshake_max_ms"] = double(phase->honest[9]) / 1e6;
        state.counters[name + "ping_p99_ms"] = double(phase->honest[5]) / 1e6;
        state.counters[name + "ping_max_ms"] = double(phase->honest[6]) / 1e6;
        state.counters[name + "stall_ms"] = double(phase->longestStallMs);
    }
    state.counters["x_login_max"] = frontDoorRatio(double(attack.honest[2]), double(baseline.honest[2]));
    state.counters["x_ping_p99"] = frontDoorRatio(double(attack.honest[5]), double(baseline.honest[5]));
    state.counters["x_ping_max"] = frontDoorRatio(double(attack.honest[6]), double(baseline.honest[6]));
    state.counters["attack_stalls_over_50ms"] = attack.stallsOver50Ms;
}

void frontDoorSetServerCounters(benchmark::State &state, const FrontDoorResourceSampler &sampler)
{
    state.counters["unknown_protocol_lines"] = double(FrontDoorLogCounter::unknownProtocol.load());
    state.counters["critical_lines"] = double(FrontDoorLogCounter::critical.load());
    state.counters["warning_lines"] = double(FrontDoorLogCounter::warning.load());
    state.counters["left_out_summaries"] = double(FrontDoorLogCounter::leftOutSummaries.load());
    state.counters["peak_fds"] = double(sampler.peakDescriptors.load());
    state.counters["peak_close_wait"] = double(sampler.peakCloseWait.load());
    state.counters["peak_established"] = double(sampler.peakEstablished.load());
    state.counters["peak_lingering"] = double(sampler.peakLingering.load());
    state.counters["peak_undecided"] = double(sampler.peakUndecided.load());
    state.counters["fd_limit"] = double(OpenFileLimit::current());
}

void frontDoorSetListenerCounters(benchmark::State &state, const TcpListener *listener, qint64 attemptsBefore,
    qint64 mainCpuNs, double seconds)
{
    state.counters["accept_calls"] = double(listener->acceptAttempts() - attemptsBefore);
    state.counters["accept_back_offs"] = listener->acceptBackOffs();
    state.counters["classified_refused"] = double(listener->classifiedSocketsRefused());
    state.counters["main_cpu_pct"] = seconds > 0 ? double(mainCpuNs) / 1e9 / seconds * 100 : 0;
}

void frontDoorSetHostileCounters(
    benchmark::State &state, const std::string &prefix, const QList<qint64> &result)
{
    state.counters[prefix + "connected"] = double(result[1]);
    state.counters[prefix + "failed"] = double(result[2]);
    state.counters[prefix + "closed_by_server"] = double(result[3]);
}

// Everything a case needs before its attack: the server, the log counter, the honest client
// logged in, and the baseline.
struct FrontDoorRun
{
    FrontDoorWorld world;
    FrontDoorLogCounter logCounter;
    FrontDoorHonest honest;
    FrontDoorPhase baseline;
    QByteArray error;

    FrontDoorRun()
    {
        const QByteArray ready = honest.start(world.port());
        if (ready != "ready") {
            error = "honest client: " + ready;
            return;
        }
        baseline = frontDoorBaseline(&honest);
        if (!baseline.isValid())
            error = "honest client gave no baseline";
        FrontDoorLogCounter::reset();
    }
};

void frontDoorPrepare(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    state.counters["fd_limit"] = double(OpenFileLimit::current());
}

void BM_FrontDoorFreshAddresses(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 count = 80000;
    const double rate = 4000;
    state.SetLabel("8 junk bytes from 80,000 fresh addresses at 4,000/s");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.constData());
            break;
        }
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorHostile junk;
        if (!junk.start(QStringLiteral("junk"), run.world.port(), FrontDoorJunkAddresses, count, rate,
                qint64(double(count) / rate), 0, 4, 0)) {
            state.SkipWithError("junk client did not start");
            break;
        }
        FrontDoorResourceSampler sampler(run.world.port(), listener);
        const qint64 attemptsBefore = listener->acceptAttempts();
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> result;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            junk.go();
            result = junk.result();
        });
        const double seconds = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || result.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(seconds);
        frontDoorSetPhaseCounters(state, run.baseline, attack);
        frontDoorSetServerCounters(state, sampler);
        frontDoorSetListenerCounters(
            state, listener, attemptsBefore, benchmark_support::threadCpuNs() - cpuBefore, seconds);
        frontDoorSetHostileCounters(state, "junk_", result);
    }
}
BENCHMARK(BM_FrontDoorFreshAddresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrontDoorPileUp(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 seconds = 10;
    state.SetLabel("kept plain HTTP requests from 6 addresses at 7,500/s");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.constData());
            break;
        }
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorHostile first;
        FrontDoorHostile second;
        if (!first.start(QStringLiteral("pileup"), run.world.port(), FrontDoorPileUpAddresses, 3, 3750,
                seconds, 0, 2, 9000)
            || !second.start(QStringLiteral("pileup"), run.world.port(), FrontDoorPileUpAddresses + 3, 3,
                3750, seconds, 0, 2, 9000)) {
            state.SkipWithError("pile-up clients did not start");
            break;
        }
        FrontDoorResourceSampler sampler(run.world.port(), listener);
        const qint64 attemptsBefore = listener->acceptAttempts();
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> results[2];
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            first.go();
            second.go();
            results[0] = first.result();
            results[1] = second.result();
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || results[0].isEmpty() || results[1].isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(elapsed);
        frontDoorSetPhaseCounters(state, run.baseline, attack);
        frontDoorSetServerCounters(state, sampler);
        frontDoorSetListenerCounters(
            state, listener, attemptsBefore, benchmark_support::threadCpuNs() - cpuBefore, elapsed);
        QList<qint64> total = results[0];
        for (qsizetype i = 0; i < total.size(); ++i)
            total[i] += results[1][i];
        frontDoorSetHostileCounters(state, "pileup_", total);
        state.counters["pileup_per_s"] = double(total[1]) / double(seconds);
        state.counters["pileup_peak_held"] = double(total[7]);
    }
}
BENCHMARK(BM_FrontDoorPileUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrontDoorLingering(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 addresses = state.range(0);
    const int fetches = 15;
    state.SetLabel(
        QStringLiteral("answered requests held open from %1 addresses at 3,000/s; 15 fetches of 64 KiB")
            .arg(addresses)
            .toStdString());
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.constData());
            break;
        }
        const QList<qint64> baseFetched = run.honest.fetch(fetches, "/big.js");
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorHostile linger;
        if (baseFetched.size() != 4
            || !linger.start(QStringLiteral("linger"), run.world.port(), FrontDoorLingerAddresses, addresses,
                3000, 600, 3000, 2, 0)) {
            state.SkipWithError("linger client did not start");
            break;
        }
        FrontDoorResourceSampler sampler(run.world.port(), listener);
        const qint64 attemptsBefore = listener->acceptAttempts();
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> result;
        QList<qint64> fetched;
        qint64 lingeringAtFetch = 0;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            linger.go();
            // The table fills in the first seconds.
            benchmark_support::runEventLoopFor(4000);
            lingeringAtFetch = qtaux_network_impl::SocketLingerer::lingeringCount();
            fetched = run.honest.fetch(fetches, "/big.js");
            linger.stop();
            result = linger.result();
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || result.isEmpty() || fetched.size() != 4) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(elapsed);
        frontDoorSetPhaseCounters(state, run.baseline, attack);
        frontDoorSetServerCounters(state, sampler);
        frontDoorSetListenerCounters(
            state, listener, attemptsBefore, benchmark_support::threadCpuNs() - cpuBefore, elapsed);
        frontDoorSetHostileCounters(state, "linger_", result);
        state.counters["base_whole"] = double(baseFetched[0]);
        state.counters["attack_whole"] = double(fetched[0]);
        state.counters["fetches"] = double(fetched[1]);
        state.counters["attack_shortest_bytes"] = double(fetched[2]);
        state.counters["answer_bytes"] = double(fetched[3]);
        state.counters["lingering_at_fetch"] = double(lingeringAtFetch);
    }
}
BENCHMARK(BM_FrontDoorLingering)
    ->Arg(2)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One run of silent sockets from many addresses against the sockets in detection while the
// honest client logs in: counters for the honest client, the server, the listener and the silent
// client. The attack phase, or an invalid one when the run was skipped.
// Which hostile peers hold the connections of a run, and whether their connections fill the
// sockets in detection before the attack phase starts.
struct FrontDoorHeldPeers
{
    QString mode = QStringLiteral("silent");
    qint64 firstAddress = FrontDoorSilentAddresses;
    qint64 holdMs = 0;
    bool fillsDetection = true;
};

// The share of the honest client's logins that succeeded during the attack.
void frontDoorSetLoginsOkCounter(benchmark::State &state, const FrontDoorPhase &attack)
{
    state.counters["attack_logins_ok_pct"]
        = frontDoorRatio(double(attack.honest[0]), double(attack.honest[1])) * 100;
}

FrontDoorPhase frontDoorSilentRun(benchmark::State &state, qint64 addresses, double socketsPerAddress,
    int threads, qint64 attackMillis, const FrontDoorHeldPeers &peers = FrontDoorHeldPeers())
{
    FrontDoorRun run;
    if (!run.error.isEmpty()) {
        state.SkipWithError(run.error.constData());
        return {};
    }
    const TcpListener *listener = run.world.server->tcpListener();
    FrontDoorHostile silent;
    if (!silent.start(peers.mode, run.world.port(), peers.firstAddress, addresses, socketsPerAddress, 600,
            peers.holdMs, threads, 0)) {
        state.SkipWithError("silent client did not start");
        return {};
    }
    FrontDoorResourceSampler sampler(run.world.port(), listener);
    const qint64 attemptsBefore = listener->acceptAttempts();
    silent.go();
    const bool isFull = benchmark_support::spinUntil(
        [&] { return listener->undecidedSocketCount() >= TcpListenerSettings::DefaultMaxUndecidedSockets; },
        peers.fillsDetection ? 60000 : 3000);
    const qint64 cpuBefore = benchmark_support::threadCpuNs();
    QElapsedTimer clock;
    clock.start();
    const FrontDoorPhase attack
        = frontDoorPhase(&run.honest, [&] { benchmark_support::runEventLoopFor(attackMillis); });
    const double elapsed = double(clock.elapsed()) / 1e3;
    silent.stop();
    const QList<qint64> result = silent.result();
    if (!attack.isValid() || result.isEmpty()) {
        state.SkipWithError("a client gave no result");
        return {};
    }
    state.SetIterationTime(elapsed);
    frontDoorSetPhaseCounters(state, run.baseline, attack);
    frontDoorSetServerCounters(state, sampler);
    frontDoorSetListenerCounters(
        state, listener, attemptsBefore, benchmark_support::threadCpuNs() - cpuBefore, elapsed);
    frontDoorSetHostileCounters(state, "silent_", result);
    state.counters["silent_requests_sent"] = double(result[4]);
    state.counters["silent_answers"] = double(result[5]);
    state.counters["cap_reached"] = isFull ? 1 : 0;
    return attack;
}

void BM_FrontDoorGlobalCap(benchmark::State &state)
{
    frontDoorPrepare(state);
    state.SetLabel("21 addresses x 50 silent sockets against the cap of 1,000 in detection");
    for (auto _ : state) {
        if (!frontDoorSilentRun(state, 21, 50, 1, 10000).isValid())
            break;
    }
}
BENCHMARK(BM_FrontDoorGlobalCap)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writes the certificate files with the pair (the benchmarks' own certificate, or one made by
// openssl), later than before, and lets the watchers see them.
void frontDoorRewriteCertificate(FrontDoorWorld *world, bool isOther, int rewrite)
{
    QByteArray certificate(benchmark_support::CertificatePem);
    QByteArray key(benchmark_support::PrivateKeyPem);
    if (isOther) {
        const QSslConfiguration &other = benchmark_support::opensslP256Configuration();
        certificate = other.localCertificate().toPem();
        key = other.privateKey().toPem();
    }
    const QDateTime changedAt = QDateTime::currentDateTime().addSecs(60 * rewrite);
    for (const auto &[path, bytes] : {std::pair {world->tlsFiles.sslCertificatePath(), certificate},
             std::pair {world->tlsFiles.sslPrivateKeyPath(), key}}) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.setFileTime(changedAt, QFileDevice::FileModificationTime);
    }
    for (FileWatcher *watcher : world->server->sslCertificateManager()->findChildren<FileWatcher *>())
        watcher->service();
}

void BM_FrontDoorCertificateChange(benchmark::State &state)
{
    frontDoorPrepare(state);
    const int restarts = 10;
    const int restartIntervalMs = 2000;
    state.SetLabel("HTTP requests in two parts from 20 addresses at 2,500/s; 10 certificate changes");
    if (benchmark_support::opensslP256Configuration().localCertificate().isNull()) {
        state.SkipWithError("openssl could not make a certificate");
        return;
    }
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.constData());
            break;
        }
        int changes = 0;
        QObject::connect(run.world.server->sslCertificateManager(), &SslCertificateManager::changed,
            run.world.server.get(), [&changes] { ++changes; });
        FrontDoorResourceSampler sampler(run.world.port(), nullptr);
        // The same traffic with no change first.
        FrontDoorHostile quiet;
        if (!quiet.start(QStringLiteral("steady"), run.world.port(), FrontDoorSteadyAddresses, 20, 2500, 10,
                20, 2, 0)) {
            state.SkipWithError("steady client did not start");
            break;
        }
        quiet.go();
        const QList<qint64> quietResult = quiet.result();
        FrontDoorHostile steady;
        if (quietResult.isEmpty()
            || !steady.start(QStringLiteral("steady"), run.world.port(), FrontDoorSteadyAddresses, 20, 2500,
                qint64(restarts + 1) * restartIntervalMs / 1000, 20, 2, 0)) {
            state.SkipWithError("steady client did not start");
            break;
        }
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> result;
        // The longest time the main thread spent in one change (the reload and the restart).
        qint64 longestChangeNs = 0;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            steady.go();
            for (int rewrite = 1; rewrite <= restarts; ++rewrite) {
                benchmark_support::runEventLoopFor(restartIntervalMs);
                const qint64 changeStartNs = benchmark_support::nowNs();
                frontDoorRewriteCertificate(&run.world, rewrite % 2 == 1, rewrite);
                longestChangeNs = qMax(longestChangeNs, benchmark_support::nowNs() - changeStartNs);
            }
            result = steady.result();
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || result.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(elapsed);
        frontDoorSetPhaseCounters(state, run.baseline, attack);
        frontDoorSetServerCounters(state, sampler);
        state.counters["main_cpu_pct"]
            = double(benchmark_support::threadCpuNs() - cpuBefore) / 1e9 / elapsed * 100;
        state.counters["restarts"] = changes;
        state.counters["restart_max_ms"] = double(longestChangeNs) / 1e6;
        state.counters["quiet_sent"] = double(quietResult[4]);
        state.counters["quiet_whole"] = double(quietResult[5]);
        state.counters["quiet_cut"] = double(quietResult[6]);
        state.counters["quiet_failed"] = double(quietResult[2]);
        state.counters["restart_sent"] = double(result[4]);
        state.counters["restart_whole"] = double(result[5]);
        state.counters["restart_cut"] = double(result[6]);
        state.counters["restart_failed"] = double(result[2]);
    }
}
BENCHMARK(BM_FrontDoorCertificateChange)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The honest logins while many addresses hold one silent socket each: every newcomer finds the
// sockets in detection full and no address holding more than its own would.
void BM_FrontDoorSilentAddresses(benchmark::State &state)
{
    frontDoorPrepare(state);
    state.SetLabel("5,000 addresses x 1 silent socket, opened again when closed");
    for (auto _ : state) {
        const FrontDoorPhase attack = frontDoorSilentRun(state, 5000, 1, 2, 15000);
        if (!attack.isValid())
            break;
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorSilentAddresses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The honest logins while 1,000 addresses hold one socket each that has sent one byte: 0x16,
// the start of a TLS record (arg 0), or "Z", which begins no protocol (arg 1); each socket is
// opened again as soon as the server closes it.
void BM_FrontDoorOneByteAddresses(benchmark::State &state)
{
    frontDoorPrepare(state);
    const bool isJunk = state.range(0) == 1;
    state.SetLabel(isJunk ? "1,000 addresses x 1 socket that sent \"Z\", opened again when closed"
                          : "1,000 addresses x 1 socket that sent 0x16, opened again when closed");
    FrontDoorHeldPeers peers;
    peers.mode = isJunk ? QStringLiteral("junkbyte") : QStringLiteral("tlsbyte");
    // A junk byte never holds a place.
    peers.fillsDetection = !isJunk;
    for (auto _ : state) {
        const FrontDoorPhase attack = frontDoorSilentRun(state, 1000, 1, 2, 20000, peers);
        if (!attack.isValid())
            break;
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorOneByteAddresses)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The honest logins while 1,000 addresses each reopen one socket every 800 ms (arg 0) or every
// 400 ms (arg 1) that sends one byte, 0x16, so that none is older than the grace of a socket
// that has shown bytes; or every 800 ms one that sends a complete ClientHello and reads
// nothing of the answer (arg 2), so that every handshake it begins is abandoned.
void BM_FrontDoorReopenedAddresses(benchmark::State &state)
{
    frontDoorPrepare(state);
    const bool isHello = state.range(0) == 2;
    const qint64 reopenMs = state.range(0) == 1 ? 400 : 800;
    state.SetLabel(QStringLiteral("1,000 addresses x 1 socket sending %1, reopened every %2 ms")
                       .arg(isHello ? QStringLiteral("a ClientHello") : QStringLiteral("0x16"))
                       .arg(reopenMs)
                       .toStdString());
    FrontDoorHeldPeers peers;
    peers.mode = isHello ? QStringLiteral("hello-reopen") : QStringLiteral("tlsbyte-reopen");
    peers.holdMs = reopenMs;
    // The pool need not be full when the phase starts: the sockets come and go.
    peers.fillsDetection = false;
    for (auto _ : state) {
        const FrontDoorPhase attack = frontDoorSilentRun(state, 1000, 1, 2, 20000, peers);
        if (!attack.isValid())
            break;
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorReopenedAddresses)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The honest logins while 1,000 plain connections of 1,000 addresses each send a kept-alive
// request every 9 s (and, closed after their answer, come back for the next one 9 s later).
void BM_FrontDoorPlainKeepAlive(benchmark::State &state)
{
    frontDoorPrepare(state);
    state.SetLabel("1,000 addresses x 1 plain connection sending a kept-alive request every 9 s");
    FrontDoorHeldPeers peers;
    peers.mode = QStringLiteral("keepalive");
    peers.holdMs = 9000;
    peers.fillsDetection = false;
    for (auto _ : state) {
        const FrontDoorPhase attack = frontDoorSilentRun(state, 1000, 1, 2, 30000, peers);
        if (!attack.isValid())
            break;
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorPlainKeepAlive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The server's resident memory while 8 plain connections of one address pipeline kept-alive
// requests as fast as it takes them for 30 s and read nothing, beside the same time without
// them (the baseline phase of the honest client); connections it closes are opened again.
void BM_FrontDoorPipelinedPlain(benchmark::State &state)
{
    frontDoorPrepare(state);
    state.SetLabel("8 plain connections of one address pipelining unread requests for 30 s");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.constData());
            break;
        }
        const double baselineMiB = benchmark_support::residentMiB();
        FrontDoorHostile pipeline;
        if (!pipeline.start(QStringLiteral("pipeline"), run.world.port(), FrontDoorSteadyAddresses + 5000, 1,
                8, 30, 0, 1, 0)) {
            state.SkipWithError("pipeline client did not start");
            break;
        }
        const TcpListener *listener = run.world.server->tcpListener();
        FrontDoorResourceSampler sampler(run.world.port(), listener);
        double peakMiB = baselineMiB;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> result;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            pipeline.go();
            while (clock.elapsed() < 30000) {
                benchmark_support::runEventLoopFor(500);
                peakMiB = std::max(peakMiB, benchmark_support::residentMiBNow());
            }
            result = pipeline.result();
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || result.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(elapsed);
        frontDoorSetPhaseCounters(state, run.baseline, attack);
        frontDoorSetServerCounters(state, sampler);
        frontDoorSetHostileCounters(state, "pipeline_", result);
        state.counters["pipeline_requests_sent"] = double(result[4]);
        state.counters["base_rss_MiB"] = baselineMiB;
        state.counters["attack_peak_rss_MiB"] = peakMiB;
        state.counters["rss_growth_MiB"] = peakMiB - baselineMiB;
        state.counters["rss_after_MiB"] = benchmark_support::residentMiB();
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorPipelinedPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The honest logins while six processes open junk connections, each from a fresh address, as
// fast as they can.
void BM_FrontDoorJunkStorm(benchmark::State &state)
{
    frontDoorPrepare(state);
    constexpr int Processes = 6;
    const qint64 seconds = 10;
    state.SetLabel("junk from a fresh address each, six processes as fast as they can");
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.error.isEmpty()) {
            state.SkipWithError(run.error.constData());
            break;
        }
        const TcpListener *listener = run.world.server->tcpListener();
        std::vector<std::unique_ptr<FrontDoorHostile>> storm;
        bool isArmed = true;
        for (int i = 0; i < Processes && isArmed; ++i) {
            storm.push_back(std::make_unique<FrontDoorHostile>());
            isArmed = storm.back()->start(QStringLiteral("junk"), run.world.port(),
                FrontDoorStormAddresses + i * FrontDoorStormAddressesEach, 0, 1e9, seconds, 0, 2, 0);
        }
        if (!isArmed) {
            state.SkipWithError("junk clients did not start");
            break;
        }
        FrontDoorResourceSampler sampler(run.world.port(), listener);
        const qint64 attemptsBefore = listener->acceptAttempts();
        const qint64 cpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        QList<qint64> total;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            for (const auto &junk : storm)
                junk->go();
            for (const auto &junk : storm) {
                const QList<qint64> result = junk->result();
                if (result.isEmpty()) {
                    total.clear();
                    return;
                }
                if (total.isEmpty())
                    total = QList<qint64>(result.size(), 0);
                for (qsizetype i = 0; i < result.size(); ++i)
                    total[i] += result[i];
            }
        });
        const double elapsed = double(clock.elapsed()) / 1e3;
        if (!attack.isValid() || total.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        state.SetIterationTime(elapsed);
        frontDoorSetPhaseCounters(state, run.baseline, attack);
        frontDoorSetServerCounters(state, sampler);
        frontDoorSetListenerCounters(
            state, listener, attemptsBefore, benchmark_support::threadCpuNs() - cpuBefore, elapsed);
        frontDoorSetHostileCounters(state, "junk_", total);
        state.counters["junk_per_s"] = double(total[1]) / double(seconds);
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorJunkStorm)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The CPU time of the whole process in nanoseconds.
qint64 frontDoorProcessCpuNs()
{
    timespec time {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The same junk connections (one client process, a fresh address each, at a fixed rate)
// disposed of by the server's front door and by a bare loop on one thread that accepts, reads
// and closes: the process's CPU time per connection of each, and their ratio.
void BM_FrontDoorJunkDisposalCost(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 seconds = 8;
    const double rate = 5000;
    state.SetLabel("CPU per junk connection: front door beside accept/read/close");
    for (auto _ : state) {
        // The bare loop, before the server exists.
        const int bare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(bare, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::listen(bare, 4096) != 0
            || ::getsockname(bare, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(bare);
            state.SkipWithError("the bare listener did not start");
            break;
        }
        std::atomic<bool> bareStop {false};
        std::atomic<qint64> bareClosed {0};
        std::thread bareLoop([&] {
            char bytes[64];
            while (!bareStop.load()) {
                const int connection = ::accept4(bare, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    continue;
                ::recv(connection, bytes, sizeof(bytes), 0);
                ::close(connection);
                ++bareClosed;
            }
        });
        FrontDoorHostile bareJunk;
        QList<qint64> bareResult;
        qint64 bareCpuNs = 0;
        if (bareJunk.start(QStringLiteral("junk"), ntohs(address.sin_port), FrontDoorStormAddresses, 0, rate,
                seconds, 0, 2, 0)) {
            const qint64 cpuBefore = frontDoorProcessCpuNs();
            bareJunk.go();
            bareResult = bareJunk.result();
            bareCpuNs = frontDoorProcessCpuNs() - cpuBefore;
        }
        bareStop = true;
        ::shutdown(bare, SHUT_RDWR);
        bareLoop.join();
        ::close(bare);

        FrontDoorWorld world;
        FrontDoorLogCounter logCounter;
        FrontDoorHostile junk;
        if (bareResult.isEmpty()
            || !junk.start(QStringLiteral("junk"), world.port(),
                FrontDoorStormAddresses + FrontDoorStormAddressesEach, 0, rate, seconds, 0, 2, 0)) {
            state.SkipWithError("a junk client did not run");
            break;
        }
        // The server at rest costs something too: measured over the same time first. The main
        // thread's share is told apart.
        qint64 cpuBefore = frontDoorProcessCpuNs();
        qint64 mainCpuBefore = benchmark_support::threadCpuNs();
        benchmark_support::runEventLoopFor(int(seconds * 1000));
        const qint64 idleCpuNs = frontDoorProcessCpuNs() - cpuBefore;
        const qint64 idleMainCpuNs = benchmark_support::threadCpuNs() - mainCpuBefore;
        cpuBefore = frontDoorProcessCpuNs();
        mainCpuBefore = benchmark_support::threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        junk.go();
        const QList<qint64> result = junk.result();
        const qint64 serverCpuNs = frontDoorProcessCpuNs() - cpuBefore - idleCpuNs;
        const qint64 mainCpuNs = benchmark_support::threadCpuNs() - mainCpuBefore - idleMainCpuNs;
        if (result.isEmpty() || result[1] == 0 || bareResult[1] == 0) {
            state.SkipWithError("a junk client gave no result");
            break;
        }
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        const double bareUs = double(bareCpuNs) / 1e3 / double(bareResult[1]);
        const double serverUs = double(serverCpuNs) / 1e3 / double(result[1]);
        state.counters["bare_connections"] = double(bareResult[1]);
        state.counters["bare_closed"] = double(bareClosed.load());
        state.counters["bare_cpu_us_per_conn"] = bareUs;
        state.counters["server_connections"] = double(result[1]);
        state.counters["server_closed_by_server"] = double(result[3]);
        state.counters["server_idle_cpu_ms"] = double(idleCpuNs) / 1e6;
        state.counters["server_cpu_us_per_conn"] = serverUs;
        state.counters["server_main_cpu_us_per_conn"] = double(mainCpuNs) / 1e3 / double(result[1]);
        state.counters["x_cpu_per_conn"] = frontDoorRatio(serverUs, bareUs);
    }
}
BENCHMARK(BM_FrontDoorJunkDisposalCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The lines that peers make the server log in a minute: 4,000 addresses sending junk and 4,000
// others sending a broken ClientHello, each about twice a minute, for two minutes of the
// process's log table (the windows start when its minute does). Beside the lines, the
// connections that would each have logged one line without the table; the bound is the table
// size, plus one summary per kind, plus one.
void BM_FrontDoorPeerLogBound(benchmark::State &state)
{
    frontDoorPrepare(state);
    constexpr qint64 PeersPerKind = 4000;
    constexpr int Minutes = 2;
    const double rate = double(PeersPerKind) * 2 / 60;
    state.SetLabel("lines about peers a minute beside the connections that would log one each");
    for (auto _ : state) {
        FrontDoorWorld world;
        FrontDoorLogCounter logCounter;
        FrontDoorHostile junk;
        FrontDoorHostile hellos;
        // A first round of the peers, up to a minute's wait for the table's, and the windows.
        const qint64 seconds = 30 + 60 + Minutes * 60 + 10;
        if (!junk.start(QStringLiteral("junk-repeat"), world.port(), FrontDoorLogJunkAddresses, PeersPerKind,
                rate, seconds, 0, 2, 0)
            || !hellos.start(QStringLiteral("hello-broken"), world.port(), FrontDoorLogHelloAddresses,
                PeersPerKind, rate, seconds, 0, 2, 0)) {
            state.SkipWithError("a hostile client did not run");
            break;
        }
        const std::shared_ptr<PeerLogLimiter> table = PeerLogLimiter::processWide();
        QElapsedTimer attack;
        attack.start();
        junk.go();
        hellos.go();
        // The peers' first round, then the windows of a minute from the start of the table's next
        // minute (a timer that wakes a little early is not yet in it).
        benchmark_support::runEventLoopFor(30000);
        benchmark_support::runEventLoopFor(int(table->millisToIntervalEnd()));
        if (table->millisToIntervalEnd() < 1000)
            benchmark_support::runEventLoopFor(int(table->millisToIntervalEnd()));
        QElapsedTimer clock;
        clock.start();
        qint64 mostLines = 0;
        for (int minute = 0; minute < Minutes; ++minute) {
            FrontDoorLogCounter::reset();
            benchmark_support::runEventLoopFor(int((minute + 1) * 60000 - clock.elapsed()));
            const qint64 lines = FrontDoorLogCounter::unknownProtocol.load()
                + FrontDoorLogCounter::tlsHandshakeFailed.load()
                + FrontDoorLogCounter::leftOutSummaries.load();
            const std::string name = "m" + std::to_string(minute + 1) + "_";
            state.counters[name + "unknown_protocol"] = double(FrontDoorLogCounter::unknownProtocol.load());
            state.counters[name + "tls_handshake_failed"]
                = double(FrontDoorLogCounter::tlsHandshakeFailed.load());
            state.counters[name + "summaries"] = double(FrontDoorLogCounter::leftOutSummaries.load());
            state.counters[name + "critical_and_warning"]
                = double(FrontDoorLogCounter::critical.load() + FrontDoorLogCounter::warning.load());
            state.counters[name + "peer_lines"] = double(lines);
            mostLines = qMax(mostLines, lines);
        }
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
        junk.stop();
        hellos.stop();
        const qint64 attackMs = attack.elapsed();
        const QList<qint64> junkResult = junk.result();
        const QList<qint64> helloResult = hellos.result();
        if (junkResult.isEmpty() || helloResult.isEmpty()) {
            state.SkipWithError("a hostile client gave no result");
            break;
        }
        // Without the table each of these connections logs a line: the baseline.
        const double connectionsPerMinute = double(junkResult[1] + helloResult[1]) / double(attackMs) * 60000;
        state.counters["baseline_lines_per_minute"] = connectionsPerMinute;
        state.counters["most_peer_lines_per_minute"] = double(mostLines);
        state.counters["bound"] = double(PeerLogLimiter::DefaultMaxEntries + 2 + 1);
        state.counters["x_lines"] = frontDoorRatio(double(mostLines), connectionsPerMinute);
    }
}
BENCHMARK(BM_FrontDoorPeerLogBound)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
