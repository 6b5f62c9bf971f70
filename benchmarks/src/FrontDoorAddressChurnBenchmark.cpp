// More addresses than the server remembers (see FrontDoorBenchmarkSupport.h for the server, the
// clients and the counters): whole ClientHellos from 20,000 (or 10,000) addresses in turn,
// 127.35.0.1 to 127.35.78.188 (127.35.39.94), 4,000 connections a second, each closed by its
// peer 400 ms after it connected whatever the server did, for a minute (or until the newcomers
// below are done, when they take longer: a handshake that gets no answer waits 30 s). The
// table of peers forgets them faster than they come back, so every address of the flood is a
// newcomer again and again, as a new honest one is. During it, each in a process of its own:
//
// - a new browser: ten fresh addresses (127.0.8.11 to 127.0.8.20) one after the other, each
//   opening six TLS connections at once, 4 s apart: 60 handshakes;
// - a new office (127.0.9.2): five rounds 6 s apart of five TLS handshakes at once: 25;
// - a known address (127.0.0.3, the honest client's, whose logins completed their handshakes
//   before the flood began): its fresh TLS logins one after the other, all through the minute.
//
// Reported: the flood's own refusal rate (those the server refused at connect or closed, or
// answered with an alert, before it began their handshake) of all its connections
// (flood_refused_pct) and of those the server answered one way or the other before their peer
// closed them (flood_refused_of_answered_pct), the shares of the flood's connections whose
// handshake the server began and that it left unanswered in 400 ms, the new browser's and the
// new office's failure rates and the known address's success share, each beside its baseline in
// the same run (the same clients from other new addresses, with no flood), and what the flood
// cost the server. goals_met is 1 when neither newcomer failed more often than the flood was
// refused (of all its connections) and the known address succeeded 90 % of the time or more;
// goals_met_of_answered the same against the rate of the answered connections.
//
// The newcomers wait up to 30 s for each answer, so every one of their connections is answered
// (begun or refused) and counts in their failure rate, while a flood connection still waiting
// for the server when its peer closes it after 400 ms is neither. The rate of all the flood's
// connections counts those as not refused, and so is low; the rate of the answered ones leaves
// them out, and is high, since a refusal is answered at once and a handshake that begins waits
// for its signing. The newcomers' own chance lies between the two.

#include "BenchmarkSupport.h"
#include "FrontDoorBenchmarkSupport.h"
#include "SorbelServer.h"
#include "listener/TcpListener.h"

#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace front_door_benchmark {
namespace {

constexpr double ChurnConnectionsPerSecond = 4000;
constexpr qint64 ChurnHoldMs = 400;
constexpr int ChurnMs = 60000;
// The flood runs this long before the newcomers come: the addresses have all come round once
// (twice for 10,000) and the table forgets as fast as it will.
constexpr int ChurnWarmUpMs = 5000;
constexpr int BrowserTrials = 10;
constexpr int BrowserPauseMs = 4000;
constexpr int OfficeRounds = 5;
// A newcomer that fails every handshake waits 30 s for each.
constexpr int NewcomerTimeoutMs = 4 * FrontDoorTimeoutMs;
constexpr double KnownAddressGoalPct = 90;

// What the new browser and the new office did: DONE ATTEMPTED each.
struct Newcomers
{
    QList<qint64> browser;
    QList<qint64> office;

    bool isValid() const { return browser.size() == 2 && office.size() == 2; }
};

// The new browser from 127.0.8.<firstBrowser> on and the new office at officeAddress, at once.
Newcomers runNewcomers(quint16 port, int firstBrowser, const QString &officeAddress)
{
    FrontDoorStandingClient browser;
    browser.start({QStringLiteral("burst"), QString::number(port), QStringLiteral("none"),
        QString::number(BrowserTrials), QString::number(firstBrowser), QString::number(BrowserPauseMs)});
    FrontDoorStandingClient office;
    office.start({QStringLiteral("office"), QString::number(port), QString::number(OfficeRounds),
        QStringLiteral("0"), officeAddress});
    Newcomers newcomers;
    newcomers.browser = browser.result(NewcomerTimeoutMs);
    newcomers.office = office.result(NewcomerTimeoutMs);
    return newcomers;
}

double failedPct(const QList<qint64> &doneAttempted)
{
    return frontDoorRatio(double(doneAttempted[1] - doneAttempted[0]), double(doneAttempted[1])) * 100;
}

double knownOkPct(const FrontDoorPhase &phase)
{
    return frontDoorRatio(double(phase.honest[0]), double(phase.honest[1])) * 100;
}

void setNewcomerCounters(benchmark::State &state, const std::string &prefix, const Newcomers &newcomers)
{
    for (const auto &[name, doneAttempted] :
        {std::pair {"browser_", &newcomers.browser}, std::pair {"office_", &newcomers.office}}) {
        const std::string counter = prefix + name;
        state.counters[counter + "done"] = double((*doneAttempted)[0]);
        state.counters[counter + "attempted"] = double((*doneAttempted)[1]);
        state.counters[counter + "failed_pct"] = failedPct(*doneAttempted);
    }
}

// The flood's result is OPENED CONNECTED FAILED CLOSED_BY_SERVER - BEGUN REFUSED_AFTER_CONNECT -
// (see FrontDoorHostilePeers.h): refused are those that failed to connect and those refused
// after it.
double floodRefusedPct(const QList<qint64> &flood)
{
    return frontDoorRatio(double(flood[2] + flood[6]), double(flood[0])) * 100;
}

// Of the connections refused or begun: those the server answered before the peer closed them.
double floodRefusedOfAnsweredPct(const QList<qint64> &flood)
{
    return frontDoorRatio(double(flood[2] + flood[6]), double(flood[2] + flood[6] + flood[5])) * 100;
}

void setFloodCounters(benchmark::State &state, const QList<qint64> &flood)
{
    frontDoorSetHostileCounters(state, "flood_", flood);
    const double opened = double(flood[0]);
    state.counters["flood_opened"] = opened;
    state.counters["flood_begun"] = double(flood[5]);
    state.counters["flood_refused_pct"] = floodRefusedPct(flood);
    state.counters["flood_refused_of_answered_pct"] = floodRefusedOfAnsweredPct(flood);
    state.counters["flood_begun_pct"] = frontDoorRatio(double(flood[5]), opened) * 100;
    // Neither begun nor refused when the peer closed it: unanswered in 400 ms (and the few still
    // open when the flood stopped).
    state.counters["flood_unanswered_pct"]
        = frontDoorRatio(double(flood[0] - flood[2] - flood[5] - flood[6]), opened) * 100;
}

void BM_FrontDoorMoreAddressesThanTable(benchmark::State &state)
{
    frontDoorPrepare(state);
    const qint64 addresses = state.range(0);
    state.SetLabel(QStringLiteral("ClientHellos from %1 addresses, 4,000/s, each closed after 400 ms; "
                                  "new browser, new office, known address")
                       .arg(addresses)
                       .toStdString());
    for (auto _ : state) {
        FrontDoorRun run;
        if (!run.isReady(state))
            break;
        const quint16 port = run.world.port();
        Newcomers baselineNewcomers;
        const FrontDoorPhase baseline = frontDoorPhase(
            &run.honest, [&] { baselineNewcomers = runNewcomers(port, 1, QStringLiteral("127.0.9.1")); });
        FrontDoorHostile flood;
        // Stopped when the phase ends, however long the newcomers take.
        if (!flood.start(QStringLiteral("hello-churn"), port, FrontDoorChurnAddresses, addresses,
                ChurnConnectionsPerSecond, 10 * ChurnMs / 1000, ChurnHoldMs, 2, 0)) {
            state.SkipWithError("the flood did not start");
            break;
        }
        FrontDoorLogCounter::reset();
        FrontDoorAttackMeter meter(port, run.world.server->tcpListener());
        meter.startClock();
        Newcomers newcomers;
        const FrontDoorPhase attack = frontDoorPhase(&run.honest, [&] {
            QElapsedTimer clock;
            clock.start();
            flood.go();
            benchmark_support::runEventLoopFor(ChurnWarmUpMs);
            newcomers = runNewcomers(port, BrowserTrials + 1, QStringLiteral("127.0.9.2"));
            benchmark_support::runEventLoopFor(int(std::max<qint64>(0, ChurnMs - clock.elapsed())));
        });
        meter.stopClock();
        flood.stop();
        const QList<qint64> floodResult = flood.result();
        if (!baseline.isValid() || !attack.isValid() || !baselineNewcomers.isValid() || !newcomers.isValid()
            || floodResult.isEmpty()) {
            state.SkipWithError("a client gave no result");
            break;
        }
        meter.setCounters(state, baseline, attack);
        setFloodCounters(state, floodResult);
        setNewcomerCounters(state, "base_", baselineNewcomers);
        setNewcomerCounters(state, "", newcomers);
        state.counters["base_known_ok_pct"] = knownOkPct(baseline);
        state.counters["known_ok_pct"] = knownOkPct(attack);
        const auto goalsMet = [&](double refusedPct) {
            return failedPct(newcomers.browser) <= refusedPct && failedPct(newcomers.office) <= refusedPct
                    && knownOkPct(attack) >= KnownAddressGoalPct
                ? 1
                : 0;
        };
        state.counters["goals_met"] = goalsMet(floodRefusedPct(floodResult));
        state.counters["goals_met_of_answered"] = goalsMet(floodRefusedOfAnsweredPct(floodResult));
    }
}
BENCHMARK(BM_FrontDoorMoreAddressesThanTable)
    ->Arg(20000)
    ->Arg(10000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace front_door_benchmark
