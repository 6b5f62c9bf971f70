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

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"
#include "SorbelServer.h"
#include "listener/TcpListener.h"

#include <QString>

#include <benchmark/benchmark.h>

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
};

// One run of silent sockets from many addresses against the sockets in detection while the
// honest client logs in: counters for the honest client, the server, the listener and the silent
// client. The attack phase, or an invalid one when the run was skipped.
FrontDoorPhase frontDoorSilentRun(benchmark::State &state, qint64 addresses, double socketsPerAddress,
    int threads, qint64 attackMillis, const FrontDoorHeldPeers &peers = FrontDoorHeldPeers())
{
    FrontDoorRun run;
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
        [&] { return listener->undecidedSocketCount() >= TcpListenerSettings::DefaultMaxUndecidedSockets; },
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

} // namespace
} // namespace front_door_benchmark
