#pragma once

// What the benchmarks of the server's front door share (listener, protocol detection, TLS, the
// HTTP server behind it and the lingering close of answered connections, under hostile peers, on
// 127.0.0.1 with the production limits): the real server in this process, the hostile peers in
// processes of their own (raw sockets bound to many source addresses in 127.16.0.0/12), and an
// honest client in another process, which logs "member1" in from 127.0.0.2 and pings back to
// back, and during each phase logs "member2" in again and again from 127.0.0.3 (each a fresh TLS
// handshake).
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
// The process's open-file limit is raised to its hard limit (20,000 on the machine of the
// figures); the listener keeps its descriptor reserve of 256 below it. SORBEL_BENCH_SHOW_LINES=N
// shows the first N log lines above Debug (and the honest fetches' answer heads).
//
// The cases are in FrontDoorJunkBenchmark.cpp, FrontDoorPlainHttpBenchmark.cpp,
// FrontDoorHeldSocketsBenchmark.cpp, FrontDoorFourFloodsBenchmark.cpp,
// FrontDoorCertificateChangeBenchmark.cpp and FrontDoorAddressChurnBenchmark.cpp.

#include "BenchmarkServerWorld.h"
#include "LoopStallSampler.h"
#include "SslArgs.h"
#include "listener/TcpListenerSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

class TcpListener;

namespace front_door_benchmark {

constexpr int FrontDoorTimeoutMs = 120000;

// The first source-address indexes of the hostile peers, far apart.
constexpr qint64 FrontDoorHeldHandshakeAddresses = 260000;
constexpr qint64 FrontDoorJunkAddresses = 0;
constexpr qint64 FrontDoorPileUpAddresses = 200000;
constexpr qint64 FrontDoorLingerAddresses = 210000;
constexpr qint64 FrontDoorSilentAddresses = 220000;
constexpr qint64 FrontDoorSteadyAddresses = 230000;
// The four floods at once: abandoned ClientHellos, reopened one-byte sockets and plain GETs.
constexpr qint64 FrontDoorFloodHelloAddresses = 240000;
constexpr qint64 FrontDoorFloodByteAddresses = 245000;
constexpr qint64 FrontDoorFloodGetAddresses = 250000;
// Six junk processes, each with its own range of fresh addresses.
constexpr qint64 FrontDoorStormAddresses = 300000;
constexpr qint64 FrontDoorStormAddressesEach = 120000;
// The junk and broken-ClientHello peers of the log bound, 4,000 each.
constexpr qint64 FrontDoorLogJunkAddresses = 1100000;
constexpr qint64 FrontDoorLogHelloAddresses = 1110000;
// More addresses than the table of peers: up to 20,000 from 127.35.0.1 on.
constexpr qint64 FrontDoorChurnAddresses = 1235456;

// Counts the process's log lines by kind (any thread) while it lives; drops them.
class FrontDoorLogCounter
{
public:
    FrontDoorLogCounter();
    ~FrontDoorLogCounter();
    FrontDoorLogCounter(const FrontDoorLogCounter &) = delete;
    FrontDoorLogCounter &operator=(const FrontDoorLogCounter &) = delete;

    static void reset();

    static inline std::atomic<qint64> unknownProtocol {0};
    static inline std::atomic<qint64> critical {0};
    static inline std::atomic<qint64> warning {0};
    static inline std::atomic<qint64> leftOutSummaries {0};
    // Debug: "TLS handshake with … failed".
    static inline std::atomic<qint64> tlsHandshakeFailed {0};

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text);

    QtMessageHandler m_previous = nullptr;
};

// Samples, on a thread of its own, what the server holds: descriptors, its sockets in
// CLOSE-WAIT and ESTABLISHED, the lingering descriptors and the sockets in detection.
class FrontDoorResourceSampler
{
public:
    FrontDoorResourceSampler(quint16 port, const TcpListener *listener);
    ~FrontDoorResourceSampler();

    std::atomic<qint64> peakDescriptors {0};
    std::atomic<qint64> peakCloseWait {0};
    std::atomic<qint64> peakEstablished {0};
    std::atomic<qint64> peakLingering {0};
    std::atomic<qint64> peakUndecided {0};
    // The listening socket's accept queue (connections the system has completed and nobody has
    // accepted yet): the most seen, the last seen, and the samples that found it full (at the
    // listen backlog or beyond) of all samples.
    std::atomic<qint64> peakAcceptQueue {0};
    std::atomic<qint64> lastAcceptQueue {0};
    std::atomic<qint64> acceptQueueFullSamples {0};
    std::atomic<qint64> acceptQueueSamples {0};

    static qint64 descriptorCount();

private:
    static void raise(std::atomic<qint64> &peak, qint64 value);
    void run();
    // The server's side of its connections: the local port is the listener's.
    void countTcpStates();

    const quint16 m_port;
    const TcpListener *const m_listener;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The server with the production limits, the users "member1" to "member3" (passwords "pw1" ...),
// its certificate files, and the HTTP server over a web root with "index.html" and the
// 64 KiB "big.js". The listener's settings are the production ones unless the case gives its
// own (the bound of sockets in detection is then the machine's, as the server's own).
struct FrontDoorWorld : benchmark_support::BenchmarkServerWorld
{
    explicit FrontDoorWorld(const TcpListenerSettings &listenerSettings = TcpListenerSettings());

    quint16 port() const;

    SslArgs tlsFiles;
};

// The honest client process (see FrontDoorBenchmarkClient.cpp).
class FrontDoorHonest
{
public:
    ~FrontDoorHonest();

    QByteArray start(quint16 port);
    void begin();
    // LOGINS_OK LOGINS_ATTEMPTED LOGIN_WORST_NS LOGIN_P50_NS PING_P50_NS PING_P99_NS PING_MAX_NS PINGS
    // HANDSHAKE_P50_NS HANDSHAKE_MAX_NS
    QList<qint64> end();
    // WHOLE N SHORTEST_BYTES EXPECTED_BYTES
    QList<qint64> fetch(int count, const QByteArray &path);

private:
    QProcess m_process;
};

// A hostile client process (see FrontDoorBenchmarkClient.cpp).
class FrontDoorHostile
{
public:
    ~FrontDoorHostile();

    // True once it is armed.
    bool start(const QString &mode, quint16 port, qint64 firstAddress, qint64 addresses, double rate,
        qint64 seconds, qint64 holdMs, int threads, qint64 maxHeld);
    void go();
    void stop();
    // OPENED CONNECTED FAILED CLOSED_BY_SERVER FIRST_BYTES_SENT WHOLE CUT PEAK_HELD; empty when
    // the client did not answer.
    QList<qint64> result(int timeoutMs = FrontDoorTimeoutMs);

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

FrontDoorPhase frontDoorBaseline(FrontDoorHonest *honest);

double frontDoorRatio(double attack, double baseline);

void frontDoorSetPhaseCounters(
    benchmark::State &state, const FrontDoorPhase &baseline, const FrontDoorPhase &attack);

void frontDoorSetServerCounters(benchmark::State &state, const FrontDoorResourceSampler &sampler);

void frontDoorSetListenerCounters(benchmark::State &state, const TcpListener *listener, qint64 attemptsBefore,
    qint64 mainCpuNs, double seconds);

void frontDoorSetHostileCounters(
    benchmark::State &state, const std::string &prefix, const QList<qint64> &result);

// The iteration time (the attack phase's seconds) and the counters of the honest client's phases
// and of the server.
void frontDoorSetAttackCounters(benchmark::State &state, const FrontDoorPhase &baseline,
    const FrontDoorPhase &attack, const FrontDoorResourceSampler &sampler, double seconds);

// The share of the honest client's logins that succeeded during the attack.
void frontDoorSetLoginsOkCounter(benchmark::State &state, const FrontDoorPhase &attack);

// Measures a case's attack phase: what the server holds (sampled from the meter's start), the
// listener's accept calls from the same start, and from startClock on the main thread's CPU time
// (until the counters are set) and the time (until stopClock).
class FrontDoorAttackMeter
{
public:
    FrontDoorAttackMeter(quint16 port, const TcpListener *listener);

    void startClock();
    void stopClock();
    // The iteration time and the counters of the honest client's phases, the server and the
    // listener.
    void setCounters(
        benchmark::State &state, const FrontDoorPhase &baseline, const FrontDoorPhase &attack) const;

private:
    const TcpListener *const m_listener;
    FrontDoorResourceSampler m_sampler;
    const qint64 m_attemptsBefore;
    qint64 m_cpuBefore = 0;
    QElapsedTimer m_clock;
    double m_seconds = 0;
};

// Everything a case needs before its attack: the server, the log counter, the honest client
// logged in, and the baseline.
struct FrontDoorRun
{
    FrontDoorWorld world;
    FrontDoorLogCounter logCounter;
    FrontDoorHonest honest;
    FrontDoorPhase baseline;
    QByteArray error;

    explicit FrontDoorRun(int maxUndecidedSockets = TcpListenerSettings::AutomaticMaxUndecidedSockets);

    // False, with the case skipped with the error, when the run did not start.
    bool isReady(benchmark::State &state) const;
};

// A standing client process (burst, office: see FrontDoorBenchmarkClient.cpp), started now and
// run beside others until its result is asked for.
class FrontDoorStandingClient
{
public:
    void start(const QStringList &arguments);
    // DONE ATTEMPTED once it has ended; empty when it did not answer.
    QList<qint64> result(int timeoutMs);

private:
    QProcess m_process;
};

// Runs a standing client process (burst, office: see FrontDoorBenchmarkClient.cpp) to its end:
// DONE ATTEMPTED; empty when it did not answer.
QList<qint64> frontDoorClientRun(const QStringList &arguments, int timeoutMs);

// The application, the open-file limit raised to its hard limit, and the limit's counter.
void frontDoorPrepare(benchmark::State &state);

} // namespace front_door_benchmark
