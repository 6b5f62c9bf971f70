/*
 * Runs the real server in this process, drives client processes against it over their standard
 * input and output, and turns what both sides saw into benchmark counters. A FrontDoorRun builds
 * the server, counts log lines, starts the honest client and measures a baseline; a case then
 * starts its other clients, measures the attack with a FrontDoorAttackMeter and hands both phases
 * to the counter functions. Client answers are lines of numbers read by position, so a list's
 * length must be checked before it is indexed. The log counts are static, shared by the whole
 * process, and must be reset before the phase they are to describe.
 */
#include "FrontDoorBenchmarkSupport.h"

#include "BenchmarkClientProcess.h"
#include "BenchmarkSupport.h"
#include "HttpRequestProcessor.h"
#include "LoginThrottleSettings.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "listener/TcpListener.h"
#include "ssl/impl/SocketLingerer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <utility>

#include <dirent.h>

namespace front_door_benchmark {

namespace {

constexpr int FrontDoorBaselineMs = 5000;
constexpr int FrontDoorPingerUser = 1;
constexpr int FrontDoorLoginUser = 2;

constexpr qint64 FrontDoorBigFileSize = 65536;

// The client program is looked for beside the benchmark's own executable. The application object
// must exist by then, since applicationDirPath depends on it; frontDoorPrepare sees to that.
QString frontDoorClientProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_front_door_bench_client");
}

} // namespace

// Qt takes a plain function as its message handler, which is why the counts are static. The
// previous handler is kept for the destructor to put back.
FrontDoorLogCounter::FrontDoorLogCounter()
{
    reset();
    m_previous = qInstallMessageHandler(&FrontDoorLogCounter::handle);
}

FrontDoorLogCounter::~FrontDoorLogCounter()
{
    qInstallMessageHandler(m_previous);
}

void FrontDoorLogCounter::reset()
{
    unknownProtocol = 0;
    critical = 0;
    warning = 0;
    leftOutSummaries = 0;
    tlsHandshakeFailed = 0;
}

// Counts by the start or content of the text, so rewording one of these lines in the server leaves
// its counter at 0 without any error. Nothing is passed on to the previous handler.
void FrontDoorLogCounter::handle(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // SORBEL_BENCH_SHOW_LINES=N shows the first N lines above Debug on standard error.
    static const int shown = qEnvironmentVariableIntValue("SORBEL_BENCH_SHOW_LINES");
    // Raised only for lines that are neither Debug nor Info, since the && stops before fetch_add
    // for those: they do not use up the N lines to show.
    static std::atomic<int> showing {0};
    if (type != QtDebugMsg && type != QtInfoMsg && showing.fetch_add(1) < shown)
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtDebugMsg && text.startsWith(QLatin1String("TLS handshake with")))
        ++tlsHandshakeFailed;
    // The unknown-protocol lines are a part of the critical count, and the left-out summaries
    // below a part of the warning count, so the counters must not be added up.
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

// The thread starts in the body, once the peaks, the port and the listener it reads have been
// initialised. The listener may be null and must otherwise outlive the sampler.
FrontDoorResourceSampler::FrontDoorResourceSampler(quint16 port, const TcpListener *listener)
    : m_port(port)
    , m_listener(listener)
{
    m_thread = std::thread([this] { run(); });
}

// The join is needed because destroying a running std::thread ends the program. It can wait for a
// last round and its 100 ms sleep.
FrontDoorResourceSampler::~FrontDoorResourceSampler()
{
    m_stop = true;
    m_thread.join();
}

// The count includes the descriptor that opendir itself holds while the folder is read. If the
// folder cannot be opened the result is 0, which leaves the peak as it was.
qint64 FrontDoorResourceSampler::descriptorCount()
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

// Compares and stores in two steps, which is enough while the sampling thread is the only writer;
// a second writer could overwrite a higher peak with a lower one.
void FrontDoorResourceSampler::raise(std::atomic<qint64> &peak, qint64 value)
{
    if (value > peak)
        peak = value;
}

void FrontDoorResourceSampler::run()
{
    int round = 0;
    while (!m_stop) {
        raise(peakDescriptors, descriptorCount());
        raise(peakLingering, qtaux_network_impl::SocketLingerer::lingeringCount());
        if (m_listener != nullptr)
            raise(peakUndecided, m_listener->undecidedSocketCount());
        // Reading the connection table is left to rounds 0, 5, 10 and so on, about twice a second,
        // while the other values are sampled about ten times a second. A shorter peak can fall
        // between two samples.
        if (round++ % 5 == 0)
            countTcpStates();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void FrontDoorResourceSampler::countTcpStates()
{
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return;
    // The table writes ports as four upper-case hexadecimal digits after a colon: port 8080 is
    // matched as ":1F90" and port 80 as ":0050".
    const QByteArray port = ':' + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
    qint64 closeWait = 0;
    qint64 established = 0;
    // The first line holds the column headings.
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        // Field 1 is the local address. Matching it alone leaves out the clients' ends of the same
        // connections, which have the server's port as their remote one.
        if (fields.size() < 5 || !fields[1].endsWith(port))
            continue;
        // The state column is hexadecimal: 08 is CLOSE-WAIT, 01 ESTABLISHED and 0A LISTEN.
        if (fields[3] == "08") {
            ++closeWait;
        } else if (fields[3] == "01") {
            ++established;
        } else if (fields[3] == "0A") {
            // A listening socket's receive queue is its accept queue ("tx_queue:rx_queue").
            const qint64 queued = fields[4].mid(fields[4].indexOf(':') + 1).toLongLong(nullptr, 16);
            lastAcceptQueue = queued;
            raise(peakAcceptQueue, queued);
            ++acceptQueueSamples;
            // The backlog compared with is that of default settings. This fits a FrontDoorRun,
            // whose settings differ from the defaults in maxUndecidedSockets only.
            if (queued >= TcpListenerSettings().listenBacklogSize)
                ++acceptQueueFullSamples;
        }
    }
    raise(peakCloseWait, closeWait);
    raise(peakEstablished, established);
}

// The order matters: the TLS files are written before the configuration that names them, and the
// server exists before the HTTP processor is attached to it.
FrontDoorWorld::FrontDoorWorld(const TcpListenerSettings &listenerSettings)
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
    config.listenerSettings = listenerSettings;
    config.loginThrottleSettings = LoginThrottleSettings();
    createServer(Dispatch::FromServer, config);
    HttpRequestProcessor *http = HttpRequestProcessor::create(server.get(), processor, webRoot, server.get());
    // Both signals are connected before listen(), so that no connection can arrive while nobody
    // handles it.
    QObject::connect(
        server.get(), &SorbelServer::newHttpConnection, http, &HttpRequestProcessor::handleHttpConnection);
    QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, http,
        &HttpRequestProcessor::handleWebSocketConnection);
    listen();
    // The bound the server took, as it logs it at start (its debug lines are not shown here).
    if (const TcpListener *listener = server->tcpListener()) {
        std::fprintf(stderr, "Connections in protocol detection at once: at most %d\n",
            listener->maxUndecidedSockets());
    }
}

quint16 FrontDoorWorld::port() const
{
    return server->listeningHostPort().port();
}

FrontDoorHonest::~FrontDoorHonest()
{
    benchmark_support::endClient(&m_process);
}

// Returns the client's line as it came: "ready" on success, while FrontDoorRun puts anything else
// in its error text. Standard error is forwarded, which keeps the client's messages apart from the
// answers on standard output.
QByteArray FrontDoorHonest::start(quint16 port)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(frontDoorClientProgram(),
        {QStringLiteral("honest"), QString::number(port), QString::number(FrontDoorPingerUser),
            QString::number(FrontDoorLoginUser)});
    return benchmark_support::awaitClientLine(&m_process, "ready", FrontDoorTimeoutMs);
}

void FrontDoorHonest::begin()
{
    m_process.write("begin\n");
}

// Ends the phase that begin() opened and waits for its numbers. FrontDoorPhase::isValid checks
// that there are ten of them.
QList<qint64> FrontDoorHonest::end()
{
    m_process.write("end\n");
    return benchmark_support::clientLineNumbers(
        benchmark_support::awaitClientLine(&m_process, "result", FrontDoorTimeoutMs));
}

QList<qint64> FrontDoorHonest::fetch(int count, const QByteArray &path)
{
    m_process.write("fetch " + QByteArray::number(count) + ' ' + path + '\n');
    return benchmark_support::clientLineNumbers(
        benchmark_support::awaitClientLine(&m_process, "fetched", FrontDoorTimeoutMs));
}

FrontDoorHostile::~FrontDoorHostile()
{
    benchmark_support::endClient(&m_process);
}

// The arguments are passed by position, so their order here is the one the client must read.
// Arming is separate from go(), which lets a case reset its counts and start its meter before the
// flood begins.
bool FrontDoorHostile::start(const QString &mode, quint16 port, qint64 firstAddress, qint64 addresses,
    double rate, qint64 seconds, qint64 holdMs, int threads, qint64 maxHeld)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(frontDoorClientProgram(),
        {mode, QString::number(port), QString::number(firstAddress), QString::number(addresses),
            QString::number(rate), QString::number(seconds), QString::number(holdMs),
            QString::number(threads), QString::number(maxHeld)});
    return benchmark_support::awaitClientLine(&m_process, "armed", FrontDoorTimeoutMs) == "armed";
}

void FrontDoorHostile::go()
{
    m_process.write("go\n");
}

void FrontDoorHostile::stop()
{
    m_process.write("stop\n");
}

QList<qint64> FrontDoorHostile::result(int timeoutMs)
{
    const QList<qint64> numbers = benchmark_support::clientLineNumbers(
        benchmark_support::awaitClientLine(&m_process, "result", timeoutMs));
    // Anything but eight numbers becomes an empty list, so a caller needs only isEmpty() before it
    // indexes the result.
    return numbers.size() == 8 ? numbers : QList<qint64>();
}

FrontDoorPhase frontDoorBaseline(FrontDoorHonest *honest)
{
    return frontDoorPhase(honest, [] { benchmark_support::runEventLoopFor(FrontDoorBaselineMs); });
}

// Gives 0 instead of dividing by zero, so a ratio of 0 can also mean that the baseline had nothing
// to compare with. It serves for shares too: 45 logins of 60 give 0.75, which callers multiply by
// 100.
double frontDoorRatio(double attack, double baseline)
{
    return baseline > 0 ? attack / baseline : 0;
}

// Both phases must be valid, since the positions are read unchecked. Client times come in
// nanoseconds, so 2,500,000 becomes 2.5 ms; the stall is in milliseconds already.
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
    state.counters["peak_accept_queue"] = double(sampler.peakAcceptQueue.load());
    // With 3 full samples of 120 this is 2.5 %. There may be no samples at all, when the table
    // could not be read.
    state.counters["accept_queue_full_pct"] = sampler.acceptQueueSamples.load() > 0
        ? double(sampler.acceptQueueFullSamples.load()) / double(sampler.acceptQueueSamples.load()) * 100
        : 0;
    state.counters["fd_limit"] = double(OpenFileLimit::current());
}

// Only the accept calls are a difference from an earlier reading; the back-offs and refusals are
// reported as the listener gives them. As an example of the CPU share, 30e9 ns in 60 seconds is 50
// %.
void frontDoorSetListenerCounters(benchmark::State &state, const TcpListener *listener, qint64 attemptsBefore,
    qint64 mainCpuNs, double seconds)
{
    state.counters["accept_calls"] = double(listener->acceptAttempts() - attemptsBefore);
    state.counters["accept_back_offs"] = listener->acceptBackOffs();
    state.counters["classified_refused"] = double(listener->classifiedSocketsRefused());
    state.counters["main_cpu_pct"] = seconds > 0 ? double(mainCpuNs) / 1e9 / seconds * 100 : 0;
}

// Reports only positions 1 to 3. Later ones can differ in meaning by mode, as the address churn
// case shows, so the case reports those itself.
void frontDoorSetHostileCounters(
    benchmark::State &state, const std::string &prefix, const QList<qint64> &result)
{
    state.counters[prefix + "connected"] = double(result[1]);
    state.counters[prefix + "failed"] = double(result[2]);
    state.counters[prefix + "closed_by_server"] = double(result[3]);
}

void frontDoorSetAttackCounters(benchmark::State &state, const FrontDoorPhase &baseline,
    const FrontDoorPhase &attack, const FrontDoorResourceSampler &sampler, double seconds)
{
    // Google Benchmark uses this time only for a benchmark registered with UseManualTime().
    state.SetIterationTime(seconds);
    frontDoorSetPhaseCounters(state, baseline, attack);
    frontDoorSetServerCounters(state, sampler);
}

void frontDoorSetLoginsOkCounter(benchmark::State &state, const FrontDoorPhase &attack)
{
    state.counters["attack_logins_ok_pct"]
        = frontDoorRatio(double(attack.honest[0]), double(attack.honest[1])) * 100;
}

// The listener is dereferenced here and so must not be null, although the sampler alone would
// accept that.
FrontDoorAttackMeter::FrontDoorAttackMeter(quint16 port, const TcpListener *listener)
    : m_listener(listener)
    , m_sampler(port, listener)
    , m_attemptsBefore(listener->acceptAttempts())
{ }

void FrontDoorAttackMeter::startClock()
{
    m_cpuBefore = benchmark_support::threadCpuNs();
    m_clock.start();
}

// Keeps the elapsed time while the timer itself runs on. Without this call before setCounters the
// seconds stay 0, and so do the iteration time and the CPU share.
void FrontDoorAttackMeter::stopClock()
{
    m_seconds = double(m_clock.elapsed()) / 1e3;
}

void FrontDoorAttackMeter::setCounters(
    benchmark::State &state, const FrontDoorPhase &baseline, const FrontDoorPhase &attack) const
{
    frontDoorSetAttackCounters(state, baseline, attack, m_sampler, m_seconds);
    frontDoorSetListenerCounters(
        state, m_listener, m_attemptsBefore, benchmark_support::threadCpuNs() - m_cpuBefore, m_seconds);
}

namespace {

TcpListenerSettings frontDoorListenerSettings(int maxUndecidedSockets)
{
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = maxUndecidedSockets;
    return settings;
}

} // namespace

// The members are built in the order of their declaration, so the log counter is installed only
// after the server has started. They go in reverse: the honest client ends while the server still
// lives. A failure is kept in error, because no benchmark state is at hand here to skip with.
FrontDoorRun::FrontDoorRun(int maxUndecidedSockets)
    : world(frontDoorListenerSettings(maxUndecidedSockets))
{
    const QByteArray ready = honest.start(world.port());
    if (ready != "ready") {
        error = "honest client: " + ready;
        return;
    }
    baseline = frontDoorBaseline(&honest);
    if (!baseline.isValid())
        error = "honest client gave no baseline";
    // Drops the lines logged during the login and the baseline, so that the counts begin with the
    // attack.
    FrontDoorLogCounter::reset();
}

// After false the caller must leave its benchmark loop, since SkipWithError does not do that by
// itself.
bool FrontDoorRun::isReady(benchmark::State &state) const
{
    if (error.isEmpty())
        return true;
    state.SkipWithError(error.constData());
    return false;
}

// Does not wait for the client, so several can be started one after another and run at once.
void FrontDoorStandingClient::start(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(frontDoorClientProgram(), arguments);
}

// Call it once: it closes the client's standard input after the answer and gives the process up to
// 10 seconds to exit. An answer without exactly two numbers becomes an empty list.
QList<qint64> FrontDoorStandingClient::result(int timeoutMs)
{
    const QList<qint64> numbers = benchmark_support::clientLineNumbers(
        benchmark_support::awaitClientLine(&m_process, "result", timeoutMs));
    m_process.closeWriteChannel();
    m_process.waitForFinished(10000);
    return numbers.size() == 2 ? numbers : QList<qint64>();
}

QList<qint64> frontDoorClientRun(const QStringList &arguments, int timeoutMs)
{
    FrontDoorStandingClient client;
    client.start(arguments);
    return client.result(timeoutMs);
}

// Call this before building a FrontDoorRun, which needs the application object for its client
// processes. The raised limit is also inherited by the processes started afterwards.
void frontDoorPrepare(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    state.counters["fd_limit"] = double(OpenFileLimit::current());
}

} // namespace front_door_benchmark
