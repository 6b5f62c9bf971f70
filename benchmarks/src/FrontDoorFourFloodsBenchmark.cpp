// The front door under every attack at once (see FrontDoorBenchmarkSupport.h for the server, the
// clients and the counters): for a minute, four hostile processes beside the honest client,
//
// - 500 addresses each reopening a connection every 800 ms that sends a whole ClientHello and
//   reads nothing of the answer (every handshake it begins is abandoned),
// - 500 addresses each reopening a connection every 400 ms that sends one byte, 0x16,
// - junk from a fresh address per connection, 1,000 a second,
// - plain GETs from 2,000 addresses: each a kept-alive request a second (arg 0; the server
//   answers it with the redirect and closes, and the address comes back a second later), or
//   2,000 a second held open and never read (arg 1);
//
// and the honest logins during it beside its baseline, the listening socket's accept queue
// (its most, and how often it was full), and what the attack cost the server. Second arg: the
// bound of sockets in detection, 0 for the machine's (the server's own), or 1,000, the fixed
// figure it had.

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"
#include "SorbelServer.h"
#include "listener/TcpListener.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace front_door_benchmark {
namespace {

struct FrontDoorFlood
{
    const char *name;
    QString mode;
    qint64 firstAddress;
    // Fresh addresses when 0.
    qint64 addresses;
    // Connections per second (fresh addresses), or per address (held modes).
    double rate;
    qint64 holdMs;
    qint64 maxHeld;
};

void BM_FrontDoorFourFloods(benchmark::State &state)
{
    frontDoorPrepare(state);
    constexpr qint64 Seconds = 60;
    const bool isPileUp = state.range(0) == 1;
    const std::vector<FrontDoorFlood> floods = {
        {"hello_", QStringLiteral("hello-reopen"), FrontDoorFloodHelloAddresses, 500, 1, 800, 0},
        {"byte_", QStringLiteral("tlsbyte-reopen"), FrontDoorFloodByteAddresses, 500, 1, 400, 0},
        {"junk_", QStringLiteral("junk"), FrontDoorStormAddresses, 0, 1000, 0, 0},
        isPileUp ? FrontDoorFlood {"get_", QStringLiteral("pileup"), FrontDoorFloodGetAddresses, 2000, 2000,
            0, 4000}
                 : FrontDoorFlood {"get_", QStringLiteral("keepalive"), FrontDoorFloodGetAddresses, 2000, 1,
                     1000, 0},
    };
    const int maxUndecidedSockets = int(state.range(1));
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(isPileUp ? QStringLiteral("abandoned ClientHellos, reopened 0x16, junk and 2,000 "
                                                      "GETs/s held, at once")
                                     : QStringLiteral("abandoned ClientHellos, reopened 0x16, junk and "
                                                      "kept-alive GETs of 2,000 addresses, at once"),
                           maxUndecidedSockets == TcpListenerSettings::AutomaticMaxUndecidedSockets
                               ? QStringLiteral("the machine's pool")
                               : QStringLiteral("a pool of %1").arg(maxUndecidedSockets))
                       .toStdString());
    for (auto _ : state) {
        FrontDoorRun run(maxUndecidedSockets);
        if (!run.isReady(state))
            break;
        const TcpListener *listener = run.world.server->tcpListener();
        std::vector<std::unique_ptr<FrontDoorHostile>> hostiles;
        bool isArmed = true;
        for (const FrontDoorFlood &flood : floods) {
            hostiles.push_back(std::make_unique<FrontDoorHostile>());
            // A little longer than the phase: the floods are stopped when it ends.
            isArmed = isArmed
                && hostiles.back()->start(flood.mode, run.world.port(), flood.firstAddress, flood.addresses,
                    flood.rate, Seconds + 10, flood.holdMs, 2, flood.maxHeld);
        }
        if (!isArmed) {
            state.SkipWithError("a hostile client did not start");
            break;
        }
        FrontDoorAttackMeter meter(run.world.port(), listener);
        meter.startClock();
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            for (const auto &hostile : hostiles)
                hostile->go();
            benchmark_support::runEventLoopFor(int(Seconds * 1000));
        });
        meter.stopClock();
        for (const auto &hostile : hostiles)
            hostile->stop();
        bool hasResults = attack.isValid();
        for (size_t i = 0; i < floods.size(); ++i) {
            const QList<qint64> result = hostiles[i]->result();
            if (result.isEmpty()) {
                hasResults = false;
                continue;
            }
            frontDoorSetHostileCounters(state, floods[i].name, result);
        }
        if (!hasResults) {
            state.SkipWithError("a client gave no result");
            break;
        }
        meter.setCounters(state, run.baseline, attack);
        frontDoorSetLoginsOkCounter(state, attack);
        state.counters["base_logins_ok_pct"]
            = frontDoorRatio(double(run.baseline.honest[0]), double(run.baseline.honest[1])) * 100;
        state.counters["x_logins_ok_pct"]
            = frontDoorRatio(state.counters["attack_logins_ok_pct"], state.counters["base_logins_ok_pct"]);
    }
}
BENCHMARK(BM_FrontDoorFourFloods)
    ->Args({0, TcpListenerSettings::AutomaticMaxUndecidedSockets})
    ->Args({1, TcpListenerSettings::AutomaticMaxUndecidedSockets})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace front_door_benchmark
