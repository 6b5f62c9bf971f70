// What one member's connections that never read make the server hold, against the real
// server (TLS on loopback, default limits, the web request processor, the engine over
// SQLite), the peers in a client process of their own, beside an honest client's figures
// without them in the same run:
//
//   BM_WebLedgerBigListing/24   24 connections of one member from one address, each asking
//                               once for the messages of a room that holds seven messages of
//                               1 MiB of U+0001 (written as \u0001 in JSON) and reading
//                               nothing: the resident memory they cost, the longest time the
//                               main thread did not come round, and an honest page fetch's
//                               worst time from another address;
//   BM_WebLedgerBigListing/0    the same without the attack (the baseline of the stall);
//   BM_WebLedgerStreams/N       N event streams of one member (60 from one address, 266 from
//                               three) that ping without reading: the resident memory they
//                               cost and how many the server still has open.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "HttpServer.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "PeakMemorySampler.h"
#include "PeerOutputLedger.h"
#include "RoomEngine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationSet.h"
#include "WebClientOptions.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpServer.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

namespace web_ledger_benchmark {

using benchmark_support::awaitClientLine;
using benchmark_support::clientLineNumbers;
using benchmark_support::spinUntil;

// The listing path given to the attacking client, "/api/v1/rooms/1/messages", spells this id out,
// so the two must change together.
constexpr qint64 LedgerRoomId = 1;
constexpr qint64 LedgerMemberCount = 3;
// Writes the big messages and lends its session to the attacking clients. It has to lie between 1
// and LedgerMemberCount, since only those ids get a token.
constexpr qint64 LedgerAttackerId = 1;
// Each character of a message becomes six in JSON, so one listing of all seven is about 7 * 6 = 42
// MiB of text, and 24 separate copies would be about 1 GiB.
constexpr int LedgerBigMessages = 7;

// Fills the storage first, then creates the server, wires its handlers, listens, and makes the
// sessions last. Both benchmarks share one instance, so each has to wait for its own connections
// to go before it ends.
struct LedgerWorld : benchmark_support::BenchmarkServerWorld
{
    http_request_processor_impl::HttpRequestProcessorImpl *http = nullptr;
    // Session ids in hex by user id, in the form the client process takes on its command line.
    QHash<qint64, QByteArray> tokens;
    quint16 port = 0;

    LedgerWorld()
        : BenchmarkServerWorld(QStringLiteral("ledger.db"), Sync::Off)
    {
        // Every accepted connection takes a descriptor in this process, so the limit is raised
        // before any socket is opened.
        OpenFileLimit::raiseToHardLimit();
        createMembersWithPasswords(LedgerMemberCount);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet members;
        for (qint64 userId = 1; userId <= LedgerMemberCount; ++userId)
            members.insert(UserToRoomRelation(userId, LedgerRoomId, {}));
        engine->roomEngine()->createRoom(
            Room(LedgerRoomId, RoomType::Public, QStringLiteral("all"), RoomProperties(), now, now), members);
        engine->serverPropertyEngine()->setWebClientOptions(WebClientOptions(true, true));
        // U+0001 is a single byte in UTF-8 but is escaped to six characters in JSON, which makes
        // the answer far larger than the stored text.
        const QString control(1048576, QChar(0x0001));
        for (int i = 0; i < LedgerBigMessages; ++i) {
            engine->textMessageEngine()->createTextMessage(LedgerAttackerId, LedgerRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain, control, TextMessageProperties());
            benchmark_support::commitTurn(storage);
        }
        // Waits for the setup's writes to be committed, so that they do not fall into the measured
        // time.
        spinUntil([&] { return !engine->hasOpenTransaction(); }, 60000, 1);

        createServer(Dispatch::FromServer, benchmark_support::writeTlsFiles(folder));
        http = new http_request_processor_impl::HttpRequestProcessorImpl(
            server.get(), processor, QString(), server.get());
        // Both signals are connected before listen(), so no connection can arrive without a
        // handler. The port, too, is read only once the server listens.
        QObject::connect(server.get(), &SorbelServer::newHttpConnection, http,
            &HttpRequestProcessor::handleHttpConnection);
        QObject::connect(server.get(), &SorbelServer::newWebSocketConnection, http,
            &HttpRequestProcessor::handleWebSocketConnection);
        listen();
        port = server->listeningHostPort().port();
        // Sessions are put straight into the pool, so the clients can present a token without a
        // login request adding to the figures.
        for (qint64 userId = 1; userId <= LedgerMemberCount; ++userId) {
            UserSession *session = server->userSessionPool()->createUserSession(userId,
                UserSession::newUserSessionId(), ClientType::Web, QString(), QString(), QByteArray(), false);
            tokens.insert(userId, session->userSessionId().toHex());
        }
    }

    const PeerOutputLedger &ledger() const { return *http->httpServer()->outputLedger(); }
};

// Built on the first call, which both benchmarks make ahead of their timed loop, and kept for the
// rest of the process.
LedgerWorld &ledgerWorld()
{
    static LedgerWorld instance;
    return instance;
}

// Returns without waiting for the process to start; callers wait for its first line instead. Its
// errors go to this process's stderr, which leaves stdout to the lines that are parsed here.
std::unique_ptr<QProcess> startLedgerClient(const QStringList &arguments)
{
    auto client = std::make_unique<QProcess>();
    client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client->start(QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_web_hostile_bench_client"),
        arguments);
    return client;
}

QString ledgerAddress(int index)
{
    return QStringLiteral("127.0.%1.%2").arg(index / 250).arg(index % 250 + 2);
}

// Lets the server work until what it holds for peers, and its memory, stop growing.
void ledgerSettle(const LedgerWorld &w)
{
    qint64 lastHeld = -1;
    double lastResident = -1;
    // At most 60 rounds of two seconds. The starting values of -1 match no real reading, so at
    // least two rounds run.
    for (int i = 0; i < 60; ++i) {
        // The condition is never true, so this runs for the full two seconds. A plain sleep would
        // stop the server, which works on this same thread.
        spinUntil([] { return false; }, 2000);
        const qint64 held = w.ledger().total();
        const double resident = benchmark_support::residentMiBNow();
        // The held bytes must be equal, but resident memory may drift by less than 1 MiB, as it
        // does even in an idle process: 500.0 then 500.6 counts as settled.
        if (held == lastHeld && std::abs(resident - lastResident) < 1.0)
            break;
        lastHeld = held;
        lastResident = resident;
    }
}

// Arg: the attacking connections (0: the honest client alone).
void BM_WebLedgerBigListing(benchmark::State &state)
{
    LedgerWorld &w = ledgerWorld();
    const int connections = int(state.range(0));
    // One honest client serves the whole benchmark and does a run for each "go". Its address
    // differs from the attacker's, so nothing counted per address mixes the two.
    auto honest = startLedgerClient({QStringLiteral("honest"), QStringLiteral("page"),
        QString::number(w.port), ledgerAddress(40), QStringLiteral("-"), QStringLiteral("13")});
    if (!benchmark_support::waitForClientReady(
            honest.get(), [] { return true; }, 60000)) {
        state.SkipWithError("the honest client did not start");
        return;
    }
    for (auto _ : state) {
        honest->write("go\n");
        // Taken before the attacker exists, so the ratio below compares two runs of the same
        // client and server. In the answer, number 0 is the successful fetches and number 2 the
        // worst time in nanoseconds.
        const QList<qint64> baseline = clientLineNumbers(awaitClientLine(honest.get(), "honest", 90000));
        const double rssBefore = benchmark_support::residentMiB();
        // Both samplers start before the attacker, so that the building of its answers is included
        // in the peak and the stalls.
        benchmark_support::PeakMemorySampler peak;
        benchmark_support::LoopStallSampler stalls;
        stalls.start();
        std::unique_ptr<QProcess> attacker;
        if (connections > 0) {
            attacker = startLedgerClient({QStringLiteral("get"), QString::number(w.port), ledgerAddress(1),
                QString::fromLatin1(w.tokens.value(LedgerAttackerId)), QString::number(connections),
                QStringLiteral("/api/v1/rooms/1/messages")});
            awaitClientLine(attacker.get(), "ready", 60000);
        }
        honest->write("go\n");
        const QList<qint64> during = clientLineNumbers(awaitClientLine(honest.get(), "honest", 90000));
        // Answers may still be building when the honest run ends, so the ledger and the peak are
        // read only after they stop growing.
        ledgerSettle(w);
        stalls.stop();
        state.counters["rss_before_MiB"] = rssBefore;
        state.counters["rss_growth_MiB"] = peak.peakMiB() - rssBefore;
        state.counters["held_for_peers_MiB"] = double(w.ledger().total()) / 1048576.0;
        state.counters["handed_to_sockets_MiB"] = double(w.ledger().handedOver()) / 1048576.0;
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["stalls_over_50ms"] = double(stalls.stallsOver50Ms());
        state.counters["page_baseline_worst_ms"] = double(baseline.value(2)) / 1e6;
        state.counters["page_ok"] = double(during.value(0));
        state.counters["page_worst_ms"] = double(during.value(2)) / 1e6;
        // A worst time of 2 ms before and 50 ms during the attack gives 25. A missing baseline
        // number reads as 0 and gives 0 instead of a division by zero.
        state.counters["page_worst_ratio"]
            = baseline.value(2) > 0 ? double(during.value(2)) / double(baseline.value(2)) : 0;
        if (attacker) {
            // The client is asked while it still runs, because ending it closes the connections
            // being counted.
            attacker->write("count\n");
            state.counters["connections_open"]
                = double(clientLineNumbers(awaitClientLine(attacker.get(), "open", 60000)).value(0));
            benchmark_support::endClient(attacker.get());
        }
        // Lets the server release what it held for the closed connections, so the next benchmark
        // does not start with it in its memory figures.
        spinUntil([&] { return w.ledger().total() == 0; }, 120000);
    }
    benchmark_support::endClient(honest.get());
}
// The run without the attack comes first, before the big answers can leave the process with a
// larger heap. Counters are assigned, not summed, so a second iteration would overwrite the first.
BENCHMARK(BM_WebLedgerBigListing)
    ->Arg(0)
    ->Arg(24)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: the streams and the addresses they come from.
void BM_WebLedgerStreams(benchmark::State &state)
{
    LedgerWorld &w = ledgerWorld();
    const int streams = int(state.range(0));
    const int addresses = int(state.range(1));
    for (auto _ : state) {
        const double rssBefore = benchmark_support::residentMiB();
        benchmark_support::PeakMemorySampler peak;
        auto attacker = startLedgerClient({QStringLiteral("streams"), QString::number(w.port),
            QStringLiteral("100"), QString::number(addresses),
            QString::fromLatin1(w.tokens.value(LedgerAttackerId)), QString::number(streams)});
        awaitClientLine(attacker.get(), "ready", 120000);
        ledgerSettle(w);
        auto *webSockets = w.http->webSocketServer();
        // A connection that is closing can still be in the server's list, so it is left out of the
        // count.
        int open = 0;
        for (const auto *connection : webSockets->connections())
            open += connection->isClosing() ? 0 : 1;
        state.counters["streams"] = streams;
        state.counters["rss_before_MiB"] = rssBefore;
        state.counters["rss_growth_MiB"] = peak.peakMiB() - rssBefore;
        state.counters["held_for_peers_MiB"] = double(w.ledger().total()) / 1048576.0;
        state.counters["streams_open_on_server"] = open;
        attacker->write("count\n");
        state.counters["streams_open_at_client"]
            = double(clientLineNumbers(awaitClientLine(attacker.get(), "open", 60000)).value(0));
        benchmark_support::endClient(attacker.get());
        // The next run counts the streams of this same server, so the old sockets must be gone
        // first.
        spinUntil([&] { return webSockets->socketCount() == 0; }, 120000);
    }
}
BENCHMARK(BM_WebLedgerStreams)
    ->Args({60, 1})
    ->Args({266, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace web_ledger_benchmark
