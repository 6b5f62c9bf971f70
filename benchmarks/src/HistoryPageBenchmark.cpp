// Members on addresses of their own, each with many frame connections that ask for the newest
// window of a room (a history page of about 7.3 MB) several times and never read: the server's
// resident memory beside its output ledger's server bound, the longest turn of its main thread
// and that thread's time waiting for a core, and an honest member's ping round trips and page
// fetches meanwhile, beside the same honest client with no flood. SORBEL_BENCH_CLIENT_CPUS puts
// the clients on cores of their own, so that the server's cores can be shared with busy
// processes alone. The server is the real one (request processing over SQLite) on the
// benchmark's main thread; the clients run in processes of their own.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "Engine.h"
#include "EngineImpl.h"
#include "LoopStallSampler.h"
#include "OpenFileLimit.h"
#include "PeakMemorySampler.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "TextMessageEngine.h"
#include "ThreadCoreWait.h"
#include "UserToRoomRelationSet.h"
#include "impl/TcpOutputLedger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

constexpr qint64 HistoryBenchRoomId = 1;
// Messages of 256 KiB: the newest window ends at the response budget, about 7.3 MB.
constexpr int HistoryBenchMessages = 40;
constexpr qsizetype HistoryBenchMessageCharacters = 256 * 1024;

QString historyPageClientProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_history_page_bench_client");
}

// Starts a client process with the arguments, on the cores that SORBEL_BENCH_CLIENT_CPUS names
// (a list for taskset -c) when it is set, so that the server's cores can be shared with busy
// processes of the machine's own while the clients run beside them.
void startHistoryClient(QProcess *client, const QStringList &arguments)
{
    const QByteArray cpus = qgetenv("SORBEL_BENCH_CLIENT_CPUS");
    if (cpus.isEmpty()) {
        client->start(historyPageClientProgram(), arguments);
        return;
    }
    client->start(QStringLiteral("taskset"),
        QStringList {"-c", QString::fromLatin1(cpus), historyPageClientProgram()} + arguments);
}

// A room of few messages of 4 MiB each, every member's: a page of one of them is a page of 4 MiB.
constexpr qint64 HugeMessagesRoomId = 3;
constexpr int HugeMessages = 8;
constexpr qsizetype HugeMessageCharacters = 4 * 1024 * 1024;

void createHugeMessagesRoom(benchmark_support::BenchmarkServerWorld &world, qint64 members)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet relations;
    for (qint64 userId = 1; userId <= members; ++userId) {
        relations.insert(UserToRoomRelation(userId, HugeMessagesRoomId, {}));
    }
    world.engine->roomEngine()->createRoom(
        Room(HugeMessagesRoomId, RoomType::Public, QStringLiteral("huge"), RoomProperties(), now, now),
        relations);
    for (int i = 0; i < HugeMessages; ++i) {
        world.engine->textMessageEngine()->createTextMessage(1, HugeMessagesRoomId, 0,
            TextMessageType::Regular, TextMarkupType::TextPlain,
            QString(HugeMessageCharacters, QLatin1Char(char('a' + i % 26))), TextMessageProperties());
    }
    benchmark_support::commitTurn(world.storage);
}

// The flood's room (many large messages, every member's) and the honest member's room of its
// own (three small messages), in a world of members 1 to honestMember.
void createHistoryRooms(benchmark_support::BenchmarkServerWorld &world, qint64 honestMember, qint64 ownRoomId)
{
    world.createMembersWithPasswords(honestMember);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet relations;
    for (qint64 userId = 1; userId <= honestMember; ++userId) {
        relations.insert(UserToRoomRelation(userId, HistoryBenchRoomId, {}));
    }
    world.engine->roomEngine()->createRoom(
        Room(HistoryBenchRoomId, RoomType::Public, QStringLiteral("history"), RoomProperties(), now, now),
        relations);
    for (int i = 0; i < HistoryBenchMessages; ++i) {
        world.engine->textMessageEngine()->createTextMessage(1, HistoryBenchRoomId, 0,
            TextMessageType::Regular, TextMarkupType::TextPlain,
            QString(HistoryBenchMessageCharacters, QLatin1Char(char('a' + i % 26))), TextMessageProperties());
    }
    if (ownRoomId > 0) {
        UserToRoomRelationSet own;
        own.insert(UserToRoomRelation(honestMember, ownRoomId, {}));
        world.engine->roomEngine()->createRoom(
            Room(ownRoomId, RoomType::Public, QStringLiteral("own"), RoomProperties(), now, now), own);
        for (int i = 0; i < 3; ++i) {
            world.engine->textMessageEngine()->createTextMessage(honestMember, ownRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("own %1").arg(i),
                TextMessageProperties());
        }
    }
    benchmark_support::commitTurn(world.storage);
}

// The server thread's time waiting for a core and on one, per second of the figures' time.
void addCoreWaitCounters(benchmark::State &state, const benchmark_support::ThreadCoreWait &coreWait)
{
    if (!coreWait.isAvailable()) {
        return;
    }
    state.counters["main_core_wait_ms_per_s"] = coreWait.waitMsPerSecond();
    state.counters["main_cpu_ms_per_s"] = coreWait.cpuMsPerSecond();
    state.counters["main_wait_per_turn_us"] = coreWait.meanWaitPerTurnUs();
}

// Starts the flood of the members (each CONNECTIONS connections asking PAGES windows of LIMIT
// messages of the room and never reading); false when it did not get ready.
bool startFlood(QProcess *flood, const QString &port, int members, int connections, int pages,
    qint64 roomId = HistoryBenchRoomId, int limit = 1000)
{
    flood->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startHistoryClient(flood,
        {"flood", port, QString::number(members), QString::number(connections), QString::number(pages),
            QString::number(roomId), QString::number(limit)});
    return benchmark_support::awaitClientLine(flood, "ready", 600000).startsWith("ready");
}

// Arguments: flooding members (0: none, the baseline), connections per member, pages per
// connection.
void BM_HistoryPagesUnread(benchmark::State &state)
{
    OpenFileLimit::raiseToHardLimit();
    const int members = int(state.range(0));
    const int connections = int(state.range(1));
    const int pages = int(state.range(2));
    const qint64 honestMember = members + 1;
    for (auto _ : state) {
        benchmark_support::BenchmarkServerWorld world(
            QStringLiteral("history.db"), benchmark_support::BenchmarkServerWorld::Sync::Off);
        world.createMembersWithPasswords(honestMember);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet relations;
        for (qint64 userId = 1; userId <= honestMember; ++userId) {
            relations.insert(UserToRoomRelation(userId, HistoryBenchRoomId, {}));
        }
        world.engine->roomEngine()->createRoom(
            Room(HistoryBenchRoomId, RoomType::Public, QStringLiteral("history"), RoomProperties(), now, now),
            relations);
        for (int i = 0; i < HistoryBenchMessages; ++i) {
            world.engine->textMessageEngine()->createTextMessage(1, HistoryBenchRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain,
                QString(HistoryBenchMessageCharacters, QLatin1Char(char('a' + i % 26))),
                TextMessageProperties());
        }
        benchmark_support::commitTurn(world.storage);
        world.createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer);
        world.listen();
        const QString port = QString::number(world.server->listeningHostPort().port());
        const tcp_connection_impl::TcpOutputLedger &ledger
            = world.server->tcpConnectionPool()->outputLedger();
        // The page is read into the storage cache once before the figures start.
        QProcess warmUp;
        startHistoryClient(&warmUp,
            {"honest", port, QString::number(honestMember), "3", QString::number(HistoryBenchRoomId)});
        benchmark_support::awaitClientLine(&warmUp, "honest", 60000);
        benchmark_support::endClient(&warmUp);
        benchmark_support::runEventLoopFor(500);

        const double before = benchmark_support::residentMiB();
        benchmark_support::PeakMemorySampler peak;
        // Starting a client process forks this one, which holds the server: that turn is the
        // benchmark's own, not the server's, and is left out of the figures.
        benchmark_support::LoopStallSampler stalls;
        // The server's thread: how long it waited for a core meanwhile.
        benchmark_support::ThreadCoreWait coreWait;
        QProcess flood;
        if (members > 0) {
            flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            startHistoryClient(&flood,
                {"flood", port, QString::number(members), QString::number(connections),
                    QString::number(pages), QString::number(HistoryBenchRoomId), "1000"});
        }
        stalls.start();
        coreWait.start();
        if (members > 0) {
            const QByteArray ready = benchmark_support::awaitClientLine(&flood, "ready", 600000);
            if (!ready.startsWith("ready")) {
                state.SkipWithError("the flooding client did not start");
                benchmark_support::endClient(&flood);
                return;
            }
            const QList<qint64> flooding = benchmark_support::clientLineNumbers(ready);
            state.counters["flooding_connections"] = flooding.isEmpty() ? 0 : double(flooding[0]);
        }
        QProcess honest;
        stalls.stop();
        coreWait.stop();
        startHistoryClient(&honest,
            {"honest", port, QString::number(honestMember), "20", QString::number(HistoryBenchRoomId)});
        stalls.start();
        coreWait.start();
        const QByteArray honestLine = benchmark_support::awaitClientLine(&honest, "honest", 120000);
        const QList<qint64> figures = benchmark_support::clientLineNumbers(honestLine);
        const double during = benchmark_support::residentMiBNow();
        stalls.stop();
        coreWait.stop();
        state.counters["rss_growth_MiB"] = during - before;
        state.counters["rss_peak_growth_MiB"] = peak.peakMiB() - before;
        state.counters["ledger_bound_MiB"] = double(ledger.bounds().total) / (1024.0 * 1024.0);
        state.counters["ledger_peak_MiB"] = double(ledger.peakTotal()) / (1024.0 * 1024.0);
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["longest_turn_cpu_ms"] = stalls.longestCpuTurnMs();
        state.counters["stalls_over_50ms"] = stalls.stallsOver50Ms();
        addCoreWaitCounters(state, coreWait);
        if (figures.size() == 8) {
            state.counters["ping_p50_ms"] = double(figures[0]) / 1000.0;
            state.counters["ping_p99_ms"] = double(figures[1]) / 1000.0;
            state.counters["ping_max_ms"] = double(figures[2]) / 1000.0;
            state.counters["page_max_ms"] = double(figures[3]) / 1000.0;
            state.counters["pages_answered"] = double(figures[4]);
            // A ping sent while the client's own page was on its way waits behind that page's
            // megabytes on the same connection, whatever the server's turns: the pings that did
            // not, apart.
            state.counters["ping_clear_p99_ms"] = double(figures[5]) / 1000.0;
            state.counters["pings_clear"] = double(figures[6]);
            state.counters["page_arrival_max_ms"] = double(figures[7]) / 1000.0;
        } else {
            state.SetLabel(("honest: " + honestLine).toStdString());
        }
        benchmark_support::endClient(&honest);
        benchmark_support::endClient(&flood);
        benchmark_support::spinUntil(
            [&] { return world.server->tcpConnectionPool()->connectionCount() == 0; }, 60000);
        benchmark_support::runEventLoopFor(10000);
        state.counters["rss_10s_after_MiB"] = benchmark_support::residentMiB() - before;
    }
}
BENCHMARK(BM_HistoryPagesUnread)
    ->Args({0, 24, 8})
    ->Args({16, 24, 8})
    ->Args({32, 24, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr qint64 OwnRoomId = 2;

// What the members flood with (BM_HistoryFloodOwnRoom's last argument).
enum class FloodKind {
    // Windows of up to 1,000 messages of the room of 256 KiB messages, about 7.3 MB each:
    // 24 connections of 8 pages per member.
    LargePages = 0,
    // Windows of one message of the room of 4 MiB messages: 8 connections of 8 pages per member.
    HugeMessagePages = 1,
};

// Arguments: flooding members (0: none, the baseline), how often (ms) the honest member asks,
// the limit of the honest member's pages, what the members flood with (FloodKind). An honest
// member asks for the newest window and the newest messages of its own small room (three
// messages) with the limit a real client asks (a client syncing a room asks for everything after
// an id: 1,000; one showing a room, 50) while the members flood with unread pages: how long its
// pages and pings take, and the server's resident memory 30 s after the flood beside before it.
void BM_HistoryFloodOwnRoom(benchmark::State &state)
{
    OpenFileLimit::raiseToHardLimit();
    const int members = int(state.range(0));
    const int periodMs = int(state.range(1));
    const int ownLimit = int(state.range(2));
    const auto floodKind = FloodKind(state.range(3));
    const qint64 honestMember = members + 1;
    for (auto _ : state) {
        benchmark_support::BenchmarkServerWorld world(
            QStringLiteral("history.db"), benchmark_support::BenchmarkServerWorld::Sync::Off);
        createHistoryRooms(world, honestMember, OwnRoomId);
        if (floodKind == FloodKind::HugeMessagePages) {
            createHugeMessagesRoom(world, honestMember);
        }
        world.createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer);
        world.listen();
        const QString port = QString::number(world.server->listeningHostPort().port());
        QProcess warmUp;
        startHistoryClient(&warmUp,
            {"honest", port, QString::number(honestMember), "3", QString::number(HistoryBenchRoomId)});
        benchmark_support::awaitClientLine(&warmUp, "honest", 60000);
        benchmark_support::endClient(&warmUp);
        benchmark_support::runEventLoopFor(500);
        const double before = benchmark_support::residentMiBNow();
        benchmark_support::PeakMemorySampler peak;

        // The honest member asks from before the flood on, through the time its pages are
        // queued, read and built, and while they wait unread.
        benchmark_support::LoopStallSampler stalls;
        benchmark_support::ThreadCoreWait coreWait;
        QProcess own;
        own.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startHistoryClient(&own,
            {"own", port, QString::number(honestMember), "40", QString::number(OwnRoomId),
                QString::number(periodMs), QString::number(ownLimit)});
        stalls.start();
        coreWait.start();
        QProcess flood;
        const bool isFloodStarted = members == 0
            || (floodKind == FloodKind::HugeMessagePages
                    ? startFlood(&flood, port, members, 8, 8, HugeMessagesRoomId, 1)
                    : startFlood(&flood, port, members, 24, 8));
        if (!isFloodStarted) {
            state.SkipWithError("the flooding client did not start");
            benchmark_support::endClient(&flood);
            benchmark_support::endClient(&own);
            return;
        }
        const QByteArray line = benchmark_support::awaitClientLine(&own, "own", 120000);
        stalls.stop();
        coreWait.stop();
        const QList<qint64> figures = benchmark_support::clientLineNumbers(line);
        if (figures.size() == 9) {
            state.counters["ping_p50_ms"] = double(figures[0]) / 1000.0;
            state.counters["ping_p99_ms"] = double(figures[1]) / 1000.0;
            state.counters["ping_max_ms"] = double(figures[2]) / 1000.0;
            state.counters["window_max_ms"] = double(figures[3]) / 1000.0;
            state.counters["latest_max_ms"] = double(figures[4]) / 1000.0;
            state.counters["windows"] = double(figures[5]);
            state.counters["latests"] = double(figures[6]);
            state.counters["window_p50_ms"] = double(figures[7]) / 1000.0;
            state.counters["latest_p50_ms"] = double(figures[8]) / 1000.0;
        } else {
            state.SetLabel(("own: " + line + " exit " + QByteArray::number(own.exitCode()) + " status "
                + QByteArray::number(int(own.exitStatus())) + " error "
                + QByteArray::number(int(own.error())))
                               .toStdString());
        }
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["stalls_over_50ms"] = stalls.stallsOver50Ms();
        addCoreWaitCounters(state, coreWait);
        state.counters["load1"] = benchmark_support::loadAverage();
        benchmark_support::endClient(&own);
        benchmark_support::endClient(&flood);
        benchmark_support::spinUntil(
            [&] { return world.server->tcpConnectionPool()->connectionCount() == 0; }, 60000);
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_peak_over_before_MiB"] = peak.peakMiB() - before;
        // As the server leaves it: nothing trimmed by the benchmark.
        benchmark_support::runEventLoopFor(30000);
        state.counters["rss_30s_after_over_before_MiB"] = benchmark_support::residentMiBNow() - before;
    }
}
BENCHMARK(BM_HistoryFloodOwnRoom)
    ->ArgNames({"members", "period_ms", "own_limit", "flood"})
    ->Args({0, 500, 1000, 0})
    ->Args({16, 500, 1000, 0})
    ->Args({32, 500, 1000, 0})
    ->Args({0, 500, 50, 0})
    ->Args({16, 500, 50, 0})
    ->Args({32, 500, 50, 0})
    ->Args({16, 500, 1000, 1})
    ->Args({16, 500, 50, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: flooding members (0: none, the baseline). Three rounds of the flood (24 connections
// of 8 unread pages per member) on one server: its resident memory before each round, at its
// peak and 30 s after the round's connections closed, as the server leaves it (nothing trimmed
// by the benchmark), and what the allocator says of it then: in use, or free and kept.
void BM_HistoryFloodMemoryRounds(benchmark::State &state)
{
    OpenFileLimit::raiseToHardLimit();
    const int members = int(state.range(0));
    constexpr int Rounds = 3;
    for (auto _ : state) {
        benchmark_support::BenchmarkServerWorld world(
            QStringLiteral("history.db"), benchmark_support::BenchmarkServerWorld::Sync::Off);
        createHistoryRooms(world, members + 1, 0);
        world.createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer);
        world.listen();
        const QString port = QString::number(world.server->listeningHostPort().port());
        QProcess warmUp;
        startHistoryClient(&warmUp,
            {"honest", port, QString::number(members + 1), "3", QString::number(HistoryBenchRoomId)});
        benchmark_support::awaitClientLine(&warmUp, "honest", 60000);
        benchmark_support::endClient(&warmUp);
        benchmark_support::runEventLoopFor(30000);
        const double first = benchmark_support::residentMiBNow();
        double worstAfter = 0;
        for (int round = 1; round <= Rounds; ++round) {
            const std::string name = "r" + std::to_string(round) + "_";
            const double before = benchmark_support::residentMiBNow();
            benchmark_support::PeakMemorySampler peak;
            QProcess flood;
            if (members > 0) {
                if (!startFlood(&flood, port, members, 24, 8)) {
                    state.SkipWithError("the flooding client did not start");
                    benchmark_support::endClient(&flood);
                    return;
                }
                // The pages the flood holds are built and wait unread meanwhile.
                benchmark_support::runEventLoopFor(10000);
            }
            benchmark_support::endClient(&flood);
            benchmark_support::spinUntil(
                [&] { return world.server->tcpConnectionPool()->connectionCount() == 0; }, 60000);
            const double peakMiB = peak.peakMiB();
            benchmark_support::runEventLoopFor(30000);
            const double after = benchmark_support::residentMiBNow();
            const struct mallinfo2 heap = mallinfo2();
            state.counters[name + "before_MiB"] = before;
            state.counters[name + "peak_MiB"] = peakMiB;
            state.counters[name + "after30s_MiB"] = after;
            state.counters[name + "after30s_over_first_MiB"] = after - first;
            state.counters[name + "heap_in_use_MiB"]
                = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
            state.counters[name + "heap_free_kept_MiB"] = double(heap.fordblks) / (1024.0 * 1024.0);
            worstAfter = std::max(worstAfter, after - first);
        }
        state.counters["worst_after30s_over_first_MiB"] = worstAfter;
        state.counters["load1"] = benchmark_support::loadAverage();
    }
}
BENCHMARK(BM_HistoryFloodMemoryRounds)
    ->Arg(0)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
