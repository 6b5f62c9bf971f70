// The honest logins while many addresses hold connections to the front door (see
// FrontDoorBenchmarkSupport.h for the server, the clients and the counters).
//
// - GlobalCap: 21 addresses with 50 silent sockets each (each opened again when the server
//   closes it) against the cap of 1,000 sockets in detection: the honest logins during it.
// - SilentAddresses: 5,000 addresses with one silent socket each (each opened again when the
//   server closes it): the honest logins during it.
// - OneByteAddresses: 1,000 addresses with one socket each that has sent one byte, 0x16 (the
//   start of a TLS record) or "Z" (no protocol begins so), each opened again when the server
//   closes it: the honest logins during it.
// - ReopenedAddresses: 1,000 addresses reopening one socket that sends 0x16 every 800 ms or
//   400 ms, or a whole ClientHello every 800 ms: the honest logins during it.
// - PlainKeepAlive: 1,000 plain connections of 1,000 addresses, each sending a kept-alive
//   request every 9 s (and coming back 9 s after the server closes it): the honest logins.
// - CompletedHandshakesHeld: 1,000 addresses each completing a handshake and holding it silent,
//   with the machine's pool: the honest logins.
//
// Those cases keep the bound of 1,000 sockets in detection they were made for. Two more take the
// machine's bound, as the server does, or that one:
//
// - HeldHandshakes: 1,000 addresses holding a whole ClientHello whose answer they never read, or
//   a handshake completed and then nothing: a browser's six connections at once and an office's
//   five at once, beside the same clients before the flood.
// - PlaceCost: what a place in detection costs the server in memory, by its state.

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"
#include "SorbelServer.h"
#include "listener/TcpListener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

namespace front_door_benchmark {
namespace {

// Which hostile peers hold the connections of a run, and whether their connections fill the
// sockets in detection before the attack phase starts.
struct FrontDoorHeldPeers
{
    QString mode = QStringLiteral("silent");
    qint64 firstAddress = FrontDoorSilentAddresses;
    qint64 holdMs = 0;
    bool fillsDetection = true;
    // The bound of sockets in detection these cases were made for.
    int maxUndecidedSockets = 1000;
};

// One run of silent sockets from many addresses against the sockets in detection while the
// honest client logs in: counters for the honest client, the server, the listener and the silent
// client. The attack phase, or an invalid one when the run was skipped.
FrontDoorPhase frontDoorSilentRun(benchmark::State &state, qint64 addresses, double socketsPerAddress,
    int threads, qint64 attackMillis, const FrontDoorHeldPeers &peers = FrontDoorHeldPeers())
{
    FrontDoorRun run(peers.maxUndecidedSockets);
    if (!run.isReady(state))
        return {};
    const TcpListener *listener = run.world.server->tcpListener();
    FrontDoorHostile silent;
    if (!silent.start(peers.mode, run.world.port(), peers.firstAddress, addresses, socketsPerAddress, 600,
            peers.holdMs, threads, 0)) {
        state.SkipWithError("silent client did not start");
        return {};
    }
    FrontDoorAttackMeter meter(run.world.port(), listener);
    silent.go();
    const bool isFull = benchmark_support::spinUntil(
        [&] { return listener->undecidedSocketCount() >= listener->maxUndecidedSockets(); },
        peers.fillsDetection ? 60000 : 3000);
    meter.startClock();
    const FrontDoorPhase attack
        = frontDoorPhase(&run.honest, [&] { benchmark_support::runEventLoopFor(attackMillis); });
    meter.stopClock();
    silent.stop();
    const QList<qint64> result = silent.result();
    if (!attack.isValid() || result.isEmpty()) {
        state.SkipWithError("a client gave no result");
        return {};
    }
    meter.setCounters(state, run.baseline, attack);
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

// The honest logins, those of a known address again and again, while 1,000 addresses each
// complete a handshake and then hold the connection silent, opening another when the server
// closes it at the time limit, with the machine's pool.
void BM_FrontDoorCompletedHandshakesHeld(benchmark::State &state)
{
    frontDoorPrepare(state);
    state.SetLabel("1,000 addresses x 1 completed handshake held silent, the machine's pool");
    FrontDoorHeldPeers peers;
    peers.mode = QStringLiteral("done-silent");
    peers.firstAddress = FrontDoorHeldHandshakeAddresses;
    peers.fillsDetection = false;
    peers.maxUndecidedSockets = TcpListenerSettings::AutomaticMaxUndecidedSockets;
    for (auto _ : state) {
        const FrontDoorPhase attack = frontDoorSilentRun(state, 1000, 1, 2, 30000, peers);
        if (!attack.isValid())
            break;
        frontDoorSetLoginsOkCounter(state, attack);
    }
}
BENCHMARK(BM_FrontDoorCompletedHandshakesHeld)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// A browser's six TLS connections at once (five trials, each from a fresh address) and an
// office's five at once (five rounds of 6 s, from one address) while 1,000 addresses hold one
// connection each, opened again whenever the server closes it: a whole ClientHello whose answer
// is never read (arg 0) or a handshake completed and then nothing (arg 1). Second arg: the bound
// of sockets in detection, 0 for the machine's (the server's own), or 1,000, the fixed figure it
// had, so that the pool is full and places give way. Third arg: 1 when the office logs in during
// the flood from the address of its baseline, a known address whose handshakes completed within
// the minute, beside the browsers' fresh ones; 0 from a fresh address. Baseline: the same clients
// before the flood, in the same run.
void BM_FrontDoorHeldHandshakes(benchmark::State &state)
{
    frontDoorPrepare(state);
    const bool isCompleted = state.range(0) == 1;
    const bool isOfficeKnown = state.range(2) == 1;
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = int(state.range(1));
    state.SetLabel(
        QStringLiteral("1,000 addresses holding %1, %2")
            .arg(isCompleted ? QStringLiteral("a completed handshake") : QStringLiteral("a ClientHello"),
                settings.maxUndecidedSockets == TcpListenerSettings::AutomaticMaxUndecidedSockets
                    ? QStringLiteral("the machine's pool")
                    : QStringLiteral("a pool of %1").arg(settings.maxUndecidedSockets))
            .append(isOfficeKnown ? QStringLiteral(", the office from a known address") : QString())
            .toStdString());
    for (auto _ : state) {
        FrontDoorWorld world(settings);
        const TcpListener *listener = world.server->tcpListener();
        const QString port = QString::number(world.port());
        const QList<qint64> baselineBurst = frontDoorClientRun(
            {QStringLiteral("burst"), port, QStringLiteral("none"), QStringLiteral("5"), QStringLiteral("1")},
            FrontDoorTimeoutMs);
        const QList<qint64> baselineOffice
            = frontDoorClientRun({QStringLiteral("office"), port, QStringLiteral("5"), QStringLiteral("0"),
                                     QStringLiteral("127.0.9.1")},
                4 * FrontDoorTimeoutMs);
        FrontDoorHostile held;
        if (!held.start(isCompleted ? QStringLiteral("done-silent") : QStringLiteral("hello-hold"),
                world.port(), FrontDoorHeldHandshakeAddresses, 1000, 1, 600, 0, 2, 0)) {
            state.SkipWithError("the holding client did not start");
            break;
        }
        held.go();
        // Every address holds its connection before the clients come.
        const bool isHeld = benchmark_support::spinUntil(
            [&] { return listener->undecidedSocketCount() >= qMin(1000, listener->maxUndecidedSockets()); },
            60000);
        const int heldAtStart = listener->undecidedSocketCount();
        QElapsedTimer clock;
        clock.start();
        const QList<qint64> burst = frontDoorClientRun({QStringLiteral("burst"), port, QStringLiteral("none"),
                                                           QStringLiteral("5"), QStringLiteral("101")},
            FrontDoorTimeoutMs);
        const QList<qint64> office = frontDoorClientRun(
            {QStringLiteral("office"), port, QStringLiteral("5"), QStringLiteral("0"),
                isOfficeKnown ? QStringLiteral("127.0.9.1") : QStringLiteral("127.0.9.2")},
            4 * FrontDoorTimeoutMs);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const int heldAtEnd = listener->undecidedSocketCount();
        held.stop();
        const QList<qint64> result = held.result();
        if (baselineBurst.isEmpty() || baselineOffice.isEmpty() || burst.isEmpty() || office.isEmpty()
            || result.isEmpty()) {
            state.SkipWithError("a client did not answer");
            break;
        }
        state.counters["pool"] = listener->maxUndecidedSockets();
        state.counters["held_at_start"] = heldAtStart;
        state.counters["held_at_end"] = heldAtEnd;
        state.counters["all_held"] = isHeld ? 1 : 0;
        state.counters["baseline_browser_failed"] = double(baselineBurst[1] - baselineBurst[0]);
        state.counters["browser_failed"] = double(burst[1] - burst[0]);
        state.counters["browser_attempted"] = double(burst[1]);
        state.counters["baseline_office_done"] = double(baselineOffice[0]);
        state.counters["office_done"] = double(office[0]);
        state.counters["office_attempted"] = double(office[1]);
        frontDoorSetHostileCounters(state, "held_", result);
    }
}
BENCHMARK(BM_FrontDoorHeldHandshakes)
    ->Args({0, TcpListenerSettings::AutomaticMaxUndecidedSockets, 0})
    ->Args({1, TcpListenerSettings::AutomaticMaxUndecidedSockets, 0})
    ->Args({0, 1000, 0})
    ->Args({1, 1000, 0})
    ->Args({1, TcpListenerSettings::AutomaticMaxUndecidedSockets, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The heap the C library has handed out (its arenas and its mapped blocks), and the resident
// memory, of this process.
qint64 frontDoorHeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

qint64 frontDoorResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}

// What a place in detection costs the server: 2,000 addresses hold one connection each that
// is silent (arg 0), has sent one byte of a TLS record (arg 1), a whole ClientHello whose answer
// it never reads (arg 2), or a completed handshake and nothing since (arg 3). Counted per place:
// the growth of the server process's heap in use and of its resident memory from before the
// connections to once all are held (and the server's threads have settled for 3 s).
void BM_FrontDoorPlaceCost(benchmark::State &state)
{
    frontDoorPrepare(state);
    constexpr int Places = 2000;
    struct Kind
    {
        const char *label;
        QString mode;
        UndecidedSocketCounter::Progress progress;
    };
    const std::vector<Kind> kinds = {
        {"silent", QStringLiteral("silent"), UndecidedSocketCounter::Progress::Silent},
        {"partly shown (0x16)", QStringLiteral("tlsbyte"), UndecidedSocketCounter::Progress::PartlyShown},
        {"handshake answered, held", QStringLiteral("hello-hold"),
            UndecidedSocketCounter::Progress::Handshake},
        {"handshake completed, silent", QStringLiteral("done-silent"),
            UndecidedSocketCounter::Progress::Handshake},
    };
    const Kind &kind = kinds[size_t(state.range(0))];
    state.SetLabel(QStringLiteral("2,000 places, %1").arg(QLatin1String(kind.label)).toStdString());
    for (auto _ : state) {
        TcpListenerSettings settings;
        // Nothing leaves detection by time while the places are counted.
        settings.detectionTimeoutMillis = 600000;
        FrontDoorWorld world(settings);
        const TcpListener *listener = world.server->tcpListener();
        FrontDoorHostile holders;
        if (!holders.start(
                kind.mode, world.port(), FrontDoorHeldHandshakeAddresses, Places, 1, 600, 0, 2, 0)) {
            state.SkipWithError("the holding client did not start");
            break;
        }
        benchmark_support::runEventLoopFor(3000);
        const qint64 heapBefore = frontDoorHeapInUse();
        const qint64 residentBefore = frontDoorResidentBytes();
        QElapsedTimer clock;
        clock.start();
        holders.go();
        const bool isHeld = benchmark_support::spinUntil(
            [&] { return listener->undecidedSocketCountAt(kind.progress) >= Places; }, 60000);
        benchmark_support::runEventLoopFor(3000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        const qint64 heapHeld = frontDoorHeapInUse();
        const qint64 residentHeld = frontDoorResidentBytes();
        const int held = listener->undecidedSocketCountAt(kind.progress);
        holders.stop();
        const QList<qint64> result = holders.result();
        if (!isHeld || result.isEmpty()) {
            state.SkipWithError("the places were not all held");
            break;
        }
        state.counters["places"] = held;
        state.counters["heap_bytes_per_place"] = double(heapHeld - heapBefore) / held;
        state.counters["resident_bytes_per_place"] = double(residentHeld - residentBefore) / held;
        frontDoorSetHostileCounters(state, "holders_", result);
    }
}
BENCHMARK(BM_FrontDoorPlaceCost)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace front_door_benchmark
