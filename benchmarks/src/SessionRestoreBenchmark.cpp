// Sessions that pile up and sessions that come back, against the whole server (listener, frame
// connections, the login handler, the session pool and the session preserver over SQLite), the
// clients in a separate process:
//
// - Session flood: "member1" logs in 19,626 times over the frame protocol, each time on a new
//   TLS connection as an Android device with a device token of its own (16 connections at a
//   time; each closes once answered, the device's session stays), while "member2" pings back to
//   back. Reported: logins per second over the first and the last 1,000, the longest time the
//   main thread's loop did not come round (sampled by a 1 ms timer), member2's ping round trips
//   before and during the flood, the growth of the server's resident memory, and the sessions
//   member1 holds at the end (the bound of a kind: 64). Beside it, as the baseline of the same
//   run, the same logins as a desktop client, whose session ends with its connection.
// - Restart restore: a server started over a database with 19,626 stored sessions of one user,
//   and over one with 100,000 stored sessions of 10,000 users (ten each, spread over the table
//   as the periodic rewrite leaves them). Reported: the time from the server's creation until
//   the restore has finished, the longest stall of the main thread's loop meanwhile (from the
//   server's creation, and from the moment it listens), the number of slices, the lookup of a
//   device of member1 after a slice (as its login makes it: the time it takes the main
//   thread and the rows it reads), a lookup by id hash of a stored session at the same point
//   (as a DeleteUserSession makes it: the rows read in the caller's turn, the time to its
//   answer and the longest turn meanwhile), and a desktop login of member1 sent as soon as the server
//   listens: the time to its answer and whether sessions were still waiting when its session was
//   made. Beside it, as the baseline of the same run, bare SQLite reading the same rows (every
//   column of every row).
//   A third database holds the worst case of a login during the restore: 19,626 stored sessions
//   of one user, of which the 10 Web ones are older than all the device ones, so the login's
//   lookup reads every row before it knows the user's Web sessions.

#if __has_include("session_info/UserSessionPreserver.h")

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "EngineImpl.h"
#include "LoopStallSampler.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int SessionFloodLogins = 19626;
constexpr int SessionRestoreTimeoutMs = 600000;

QString sessionFloodClientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_session_flood_bench_client");
}

void BM_SessionFlood(benchmark::State &state)
{
    const bool isDeviceFlood = state.range(0) == 0;
    state.SetLabel(isDeviceFlood ? "device logins of one member" : "baseline: desktop logins");
    for (auto _ : state) {
        benchmark_support::BenchmarkServerWorld world(
            QStringLiteral("bench.db"), benchmark_support::BenchmarkServerWorld::Sync::Full);
        world.createMembersWithPasswords(2);
        world.createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer,
            benchmark_support::serverConfig(world.folder, benchmark_support::writeTlsFiles(world.folder)));
        world.listen();
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(sessionFloodClientPath(),
            {isDeviceFlood ? "device" : "desktop", QString::number(world.server->listeningHostPort().port()),
                QString::number(SessionFloodLogins)});
        const QByteArray armed
            = benchmark_support::awaitClientLine(&client, "armed", SessionRestoreTimeoutMs);
        if (armed != "armed") {
            state.SkipWithError(("client: " + armed).constData());
            break;
        }
        const double residentBefore = benchmark_support::residentMiB();
        benchmark_support::LoopStallSampler stalls;
        stalls.start();
        client.write("go\n");
        const QByteArray result
            = benchmark_support::awaitClientLine(&client, "result", SessionRestoreTimeoutMs);
        stalls.stop();
        const double residentAfter = benchmark_support::residentMiB();
        const QByteArray ping = benchmark_support::awaitClientLine(&client, "ping", 10000);
        const QList<qint64> results = benchmark_support::clientLineNumbers(result);
        const QList<qint64> pings = benchmark_support::clientLineNumbers(ping);
        benchmark_support::endClient(&client);
        if (results.size() != 5 || pings.size() != 7) {
            state.SkipWithError(("client: " + result + " / " + ping).constData());
            break;
        }
        // The desktop sessions end with their connections, a turn later.
        benchmark_support::spinUntil([] { return false; }, 200);
        state.SetIterationTime(double(results[2]) / 1e9);
        state.counters["logins_ok"] = double(results[0]);
        state.counters["logins_failed"] = double(results[1]);
        state.counters["all_answered_ms"] = double(results[2]) / 1e6;
        state.counters["first_1000_per_s"] = double(results[3]);
        state.counters["last_1000_per_s"] = double(results[4]);
        benchmark_support::setPingCounters(state, pings, "flood");
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["stalls_over_50ms"] = stalls.stallsOver50Ms();
        state.counters["rss_growth_mib"] = residentAfter - residentBefore;
        state.counters["member_sessions_at_end"]
            = double(world.server->userSessionPool()->userSessionCountOfUser(1));
    }
}
BENCHMARK(BM_SessionFlood)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stored rows of a restart: users 1 to userCount, rowsPerUser each (member1 logs in during
// the restore), in an order that spreads each user's rows over the table.
struct SessionRestoreRows
{
    qint64 userCount = 0;
    qint64 rowsPerUser = 0;
    // 0: every other row of a user is a Web one, of mixed ages; otherwise the user's last rows
    // are this many Web ones, older than all the device ones.
    qint64 oldestWebRowCount = 0;
};

// Writes the rows straight into the table in one transaction. *lastUserSessionId: the id of
// the last row written.
bool sessionRestoreInsertRows(
    sqlite3 *database, const SessionRestoreRows &shape, QByteArray *lastUserSessionId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<std::pair<qint64, qint64>> rows;
    rows.reserve(size_t(shape.userCount * shape.rowsPerUser));
    for (qint64 userId = 1; userId <= shape.userCount; ++userId) {
        for (qint64 i = 0; i < shape.rowsPerUser; ++i)
            rows.emplace_back(userId, i);
    }
    std::mt19937 random(3);
    std::shuffle(rows.begin(), rows.end(), random);
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(database,
               "INSERT INTO USER_SESSION_SNAPSHOT (USER_SESSION_ID, USER_ID, PROPERTIES, "
               "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS) VALUES (?, ?, ?, ?)",
               -1, &insert, nullptr)
            != SQLITE_OK)
        return false;
    bool isOk = true;
    for (const auto &[userId, i] : rows) {
        const bool isWeb
            = shape.oldestWebRowCount == 0 ? i % 2 == 1 : i >= shape.rowsPerUser - shape.oldestWebRowCount;
        const qint64 lastAccess = shape.oldestWebRowCount == 0 ? now - (i % 600) * 1000 : now - i * 10;
        *lastUserSessionId = UserSession::newUserSessionId();
        const QByteArray idHex = lastUserSessionId->toHex();
        const QByteArray properties
            = UserSessionSnapshotProperties(isWeb ? ClientType::Web : ClientType::Android,
                isWeb ? QString() : QStringLiteral("device-%1-%2").arg(userId).arg(i), QString(),
                QByteArray(), false, UserPushNotificationOptions())
                  .toByteArray();
        sqlite3_bind_blob(insert, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, userId);
        sqlite3_bind_blob(insert, 3, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, lastAccess);
        isOk = isOk && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && isOk;
}

// The users (member1 with the password "pw1", the others with a hash made once) and the rows,
// in the world's database before its server is made.
bool sessionRestorePrepare(benchmark_support::BenchmarkServerWorld &world, const SessionRestoreRows &shape,
    QByteArray *lastUserSessionId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString otherHash = User::hashPassword(QStringLiteral("pw-other"));
    for (qint64 userId = 1; userId <= shape.userCount; ++userId) {
        world.engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
            userId == 1 ? User::hashPassword(QStringLiteral("pw1")) : otherHash, UserStatus::Active, false,
            UserProperties(), now, now));
    }
    benchmark_support::spinUntil([&] { return !world.engine->hasOpenTransaction(); }, 120000, 1);
    return sessionRestoreInsertRows(world.storage->database()->handle(), shape, lastUserSessionId);
}

// Bare SQLite: every column of every row, on a connection of its own.
qint64 sessionRestoreBareReadNs(const QString &path, qint64 *rowCount)
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    const qint64 startNs = benchmark_support::nowNs();
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(database, "SELECT * FROM USER_SESSION_SNAPSHOT", -1, &select, nullptr);
    qint64 rows = 0;
    qint64 bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        bytes += sqlite3_column_bytes(select, 0);
        bytes += sqlite3_column_int64(select, 1);
        bytes += sqlite3_column_bytes(select, 2);
        bytes += sqlite3_column_int64(select, 3);
        ++rows;
    }
    sqlite3_finalize(select);
    const qint64 totalNs = benchmark_support::nowNs() - startNs;
    sqlite3_close(database);
    benchmark::DoNotOptimize(bytes);
    *rowCount = rows;
    return totalNs;
}

void BM_SessionRestore(benchmark::State &state)
{
    const SessionRestoreRows shape = state.range(0) == 0 ? SessionRestoreRows {1, SessionFloodLogins, 0}
        : state.range(0) == 1                            ? SessionRestoreRows {10000, 10, 0}
                                                         : SessionRestoreRows {1, SessionFloodLogins, 10};
    const bool isBaseline = state.range(1) == 1;
    state.SetLabel(std::to_string(shape.userCount * shape.rowsPerUser) + " stored sessions of "
        + std::to_string(shape.userCount) + (shape.userCount == 1 ? " user" : " users")
        + (shape.oldestWebRowCount > 0 ? ", the Web ones oldest" : "")
        + (isBaseline ? ", baseline: bare SQLite reading the rows" : ""));
    for (auto _ : state) {
        auto world = std::make_unique<benchmark_support::BenchmarkServerWorld>(
            QStringLiteral("bench.db"), benchmark_support::BenchmarkServerWorld::Sync::Full);
        QByteArray storedUserSessionId;
        if (!sessionRestorePrepare(*world, shape, &storedUserSessionId)) {
            state.SkipWithError("the rows could not be stored");
            break;
        }
        if (isBaseline) {
            qint64 rows = 0;
            const qint64 ns
                = sessionRestoreBareReadNs(world->folder.filePath(QStringLiteral("bench.db")), &rows);
            state.SetIterationTime(double(ns) / 1e9);
            state.counters["rows_read"] = double(rows);
            state.counters["read_ms"] = double(ns) / 1e6;
            continue;
        }

        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(sessionFloodClientPath(), {"login", "1", "0"});
        const QByteArray armed = benchmark_support::awaitClientLine(&client, "armed", 60000);
        if (armed != "armed") {
            state.SkipWithError(("client: " + armed).constData());
            break;
        }

        benchmark_support::LoopStallSampler stalls;
        stalls.start();
        const qint64 startNs = benchmark_support::nowNs();
        world->createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer,
            benchmark_support::serverConfig(world->folder, benchmark_support::writeTlsFiles(world->folder)));
        UserSessionPreserver *preserver
            = world->server->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
        qint64 finishedNs = 0;
        int restored = -1;
        QObject::connect(preserver, &UserSessionPreserver::restoreFinished, preserver, [&](int count) {
            finishedNs = benchmark_support::nowNs();
            restored = count;
        });
        // A device of member1 that logs in during the restore, looked up on the server's side
        // after the first slice seen here (the first ones may run while the server is made): the
        // turn it takes, and the rows it reads.
        qint64 lookupNs = -1;
        qint64 lookupRowsRead = -1;
        int lookupAfterSlice = -1;
        qint64 hashLookupNs = -1;
        qint64 hashLookupAnswerNs = -1;
        benchmark_support::LoopStallSampler hashLookupStalls;
        qint64 hashLookupRowsRead = -1;
        bool hashLookupFound = false;
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, preserver, [&](int slice) {
            if (lookupNs >= 0)
                return;
            lookupAfterSlice = slice;
            const qint64 rowsBefore = preserver->restoreRowsRead();
            const qint64 lookupStartNs = benchmark_support::nowNs();
            world->server->userSessionPool()->userSessionByDevice(
                1, ClientType::Android, QStringLiteral("device-1-0"));
            lookupNs = benchmark_support::nowNs() - lookupStartNs;
            lookupRowsRead = preserver->restoreRowsRead() - rowsBefore;
            // The first lookup by id hash of the restore, as a DeleteUserSession of a stored
            // session makes it: the caller's turn, and the longest turn until it is answered.
            const qint64 hashRowsBefore = preserver->restoreRowsRead();
            const qint64 hashLookupStartNs = benchmark_support::nowNs();
            hashLookupStalls.start();
            world->server->userSessionPool()->userSessionByUserSessionIdHashWhenReady(
                UserSession::hashOfUserSessionId(storedUserSessionId), preserver,
                [&, hashLookupStartNs](UserSession *session) {
                    hashLookupStalls.stop();
                    hashLookupFound = session != nullptr;
                    hashLookupAnswerNs = benchmark_support::nowNs() - hashLookupStartNs;
                });
            hashLookupNs = benchmark_support::nowNs() - hashLookupStartNs;
            hashLookupRowsRead = preserver->restoreRowsRead() - hashRowsBefore;
        });
        int slicesAtLogin = -1;
        bool wasRestoringAtLogin = false;
        QObject::connect(world->server->userSessionPool(), &UserSessionPool::userSessionCreated, preserver,
            [&](UserSession *session) {
                if (session->clientType() == ClientType::LinuxDesktop) {
                    slicesAtLogin = preserver->restoreSliceCount();
                    wasRestoringAtLogin = preserver->isRestoring();
                }
            });
        world->listen();
        // Once the server listens: its construction (keys, files, listener) is not counted.
        benchmark_support::LoopStallSampler listeningStalls;
        listeningStalls.start();
        client.write("go " + QByteArray::number(world->server->listeningHostPort().port()) + '\n');
        benchmark_support::spinUntil([&] { return restored >= 0; }, SessionRestoreTimeoutMs, 1);
        stalls.stop();
        listeningStalls.stop();
        const QByteArray answer = benchmark_support::awaitClientLine(&client, "answer", 60000);
        const QList<qint64> answerNumbers = benchmark_support::clientLineNumbers(answer);
        benchmark_support::endClient(&client);
        if (restored < 0 || answerNumbers.size() != 2) {
            state.SkipWithError(("restore or client: " + answer).constData());
            break;
        }
        state.SetIterationTime(double(finishedNs - startNs) / 1e9);
        state.counters["restored"] = restored;
        state.counters["restore_ms"] = double(finishedNs - startNs) / 1e6;
        state.counters["slices"] = preserver->restoreSliceCount();
        state.counters["rows_read"] = double(preserver->restoreRowsRead());
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["stalls_over_50ms"] = stalls.stallsOver50Ms();
        state.counters["listening_longest_stall_ms"] = double(listeningStalls.longestStallMs());
        state.counters["lookup_ms"] = double(lookupNs) / 1e6;
        state.counters["lookup_rows_read"] = double(lookupRowsRead);
        state.counters["lookup_after_slice"] = lookupAfterSlice;
        state.counters["hash_lookup_ms"] = double(hashLookupNs) / 1e6;
        state.counters["hash_lookup_rows_read"] = double(hashLookupRowsRead);
        state.counters["hash_lookup_answer_ms"] = double(hashLookupAnswerNs) / 1e6;
        state.counters["hash_lookup_longest_turn_ms"] = double(hashLookupStalls.longestStallMs());
        state.counters["hash_lookup_found"] = hashLookupFound ? 1 : 0;
        state.counters["login_ok"] = double(answerNumbers[0]);
        state.counters["login_answer_ms"] = double(answerNumbers[1]) / 1e6;
        state.counters["login_slices_before"] = slicesAtLogin;
        state.counters["login_while_restoring"] = wasRestoringAtLogin ? 1 : 0;
        world.reset();
    }
}
BENCHMARK(BM_SessionRestore)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

#endif
