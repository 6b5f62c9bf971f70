// Members of a public room of 1,000 writing at once, each waiting for the answer to its
// create-message request before it sends the next, while every member is connected and
// receives every new message: the writers and the 1,000 connections are TLS clients of a
// separate process. Reports the answered messages per second, the latency of the answers
// (p50, p99) and the server main thread's CPU time per recipient of each message (all its work
// in the window, requests, storage and COMMITs included, over every delivery), for 1, 10 and
// 100 writers. The database flushes every COMMIT to disk.

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "OpenFileLimit.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

namespace {

constexpr int WritersBenchMemberCount = 1000;
constexpr qint64 WritersBenchRoomId = 1;
constexpr int WritersBenchMillis = 8000;

qint64 writersBenchThreadCpuNs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void BM_ConcurrentWritersInRoomOfThousand(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    OpenFileLimit::raiseToHardLimit();
    const int writerCount = int(state.range(0));
    state.SetLabel(QStringLiteral("%1 writers, 1,000 members online").arg(writerCount).toStdString());

    benchmark_support::BenchmarkServerWorld world(
        QStringLiteral("writers.db"), benchmark_support::BenchmarkServerWorld::Sync::Full);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (qint64 userId = 1; userId <= WritersBenchMemberCount; ++userId) {
        world.engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
            QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), now, now));
        members.insert(UserToRoomRelation(userId, WritersBenchRoomId, {}));
    }
    world.engine->roomEngine()->createRoom(
        Room(WritersBenchRoomId, RoomType::Public, QStringLiteral("all"), RoomProperties(), now, now), members);
    benchmark_support::commitTurn(world.storage);
    world.createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer,
        benchmark_support::writeTlsFiles(world.folder));
    world.server->restartTcpUdpListeners();

    std::vector<TcpConnection *> connections;
    QObject::connect(world.server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, world.server.get(),
        [&](TcpConnection *connection) { connections.push_back(connection); });
    QProcess client;
    client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_writer_bench_client"),
        {QString::number(world.server->listeningHostPort().port()), QString::number(WritersBenchMemberCount),
            QString::number(writerCount), QString::number(WritersBenchMillis)});
    const bool ready = benchmark_support::waitForClientReady(
        &client, [&] { return connections.size() == size_t(WritersBenchMemberCount); }, 60000);
    if (!ready || connections.size() != size_t(WritersBenchMemberCount)) {
        state.SkipWithError("the client process did not connect every member");
        client.kill();
        client.waitForFinished();
        return;
    }
    // The connections come in the client's order: connection i is member i + 1.
    for (size_t index = 0; index < connections.size(); ++index) {
        UserSession *session = world.server->userSessionPool()->createUserSession(qint64(index) + 1,
            UserSession::newUserSessionId(), ClientType::Windows, QString(), QString(), QByteArray(), false);
        connections[index]->setClientProtocolVersion(21);
        connections[index]->setUserSessionId(session->userSessionId());
    }
    benchmark_support::spinUntil([] { return false; }, 3000, 1);

    std::vector<qint64> latencies;
    qint64 elapsedNs = 0;
    qint64 answered = 0;
    qint64 mainThreadCpuNs = 0;
    for (auto _ : state) {
        // The first message starts the writers.
        const qint64 cpuStart = writersBenchThreadCpuNs();
        world.engine->textMessageEngine()->createTextMessage(WritersBenchMemberCount, WritersBenchRoomId, 0,
            TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("start"), {});
        // A blocking wait, so that the main thread's CPU time is its work alone.
        QByteArray line;
        QEventLoop loop;
        const auto readLines = [&] {
            while (client.canReadLine()) {
                const QByteArray read = client.readLine().trimmed();
                if (read.startsWith("w ")) {
                    line = read;
                    loop.quit();
                }
            }
        };
        QObject::connect(&client, &QProcess::readyReadStandardOutput, &loop, readLines);
        QTimer::singleShot(WritersBenchMillis + 120000, &loop, &QEventLoop::quit);
        readLines();
        if (line.isEmpty())
            loop.exec();
        mainThreadCpuNs = writersBenchThreadCpuNs() - cpuStart;
        const QList<QByteArray> fields = line.mid(2).split(' ');
        if (fields.size() < 2) {
            state.SkipWithError("the writers did not finish");
            break;
        }
        answered = fields.at(0).toLongLong();
        elapsedNs = fields.at(1).toLongLong();
        for (qsizetype i = 2; i < fields.size(); ++i)
            latencies.push_back(fields.at(i).toLongLong());
    }
    if (elapsedNs > 0 && answered > 0) {
        state.counters["messages_per_s"] = double(answered) * 1e9 / double(elapsedNs);
        state.counters["p50_ms"] = double(benchmark_support::percentile(latencies, 0.50)) / 1e6;
        state.counters["p99_ms"] = double(benchmark_support::percentile(latencies, 0.99)) / 1e6;
        // Everything the main thread did in the window (requests, storage, COMMITs, broadcasts)
        // over every delivery of every message.
        state.counters["main_cpu_us_per_recipient"]
            = double(mainThreadCpuNs) / 1e3 / double(answered) / double(WritersBenchMemberCount);
    }
    client.closeWriteChannel();
    if (!client.waitForFinished(10000))
        client.kill();
}

} // namespace

BENCHMARK(BM_ConcurrentWritersInRoomOfThousand)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
