// The periodic save of the stored sessions, against the whole server (listener, frame
// connections, the session pool and the session preserver over SQLite with full sync), the
// logged-in client in a separate process:
//
// A server starts over a database with 100,000 stored sessions of 10,000 users (ten each,
// spread over the table) and restores them; "member2" then logs in from the client process and
// pings back to back. After a first save, not measured, three saves follow, before each of
// which 1,000 sessions (one in a hundred) have been used. Reported: the longest time the main thread's loop
// did not come round during the saves (sampled by a 1 ms timer), member2's ping round trips before and during
// them, and per save its rows read and written, its slices and the time it took. Beside it, in the same run:
// - bare SQLite updating the last access of the same 1,000 rows, by session id, in one
//   transaction on a connection of its own (the baseline), three times;
// - the engine's replace-all of the same sessions (every row deleted and written again), the
//   way the save was once made, on the same server and client.

#if __has_include("session_info/UserSessionSnapshotSaver.h")

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "EngineImpl.h"
#include "LoopStallSampler.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "session_info/UserSessionSnapshotSaver.h"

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

constexpr qint64 SessionSaveUserCount = 10000;
constexpr qint64 SessionSaveRowsPerUser = 10;
constexpr int SessionSaveUsedPerSave = 1000;
constexpr int SessionSaveRounds = 3;
constexpr int SessionSaveTimeoutMs = 600000;

enum class SessionSaveVariant { Save = 0, BareSqlite = 1, ReplaceAll = 2 };

QString sessionSaveClientPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sorbel_session_save_bench_client");
}

// The users (member2 with the password "pw2", the others with a hash made once) and the rows
// straight into the table in one transaction, in an order that spreads each user's rows over
// it. The session ids as stored (hexadecimal), in row order.
bool sessionSavePrepare(benchmark_support::BenchmarkServerWorld &world, std::vector<QByteArray> *idsHex)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString otherHash = User::hashPassword(QStringLiteral("pw-other"));
    for (qint64 userId = 1; userId <= SessionSaveUserCount; ++userId) {
        world.engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
            userId == 2 ? User::hashPassword(QStringLiteral("pw2")) : otherHash, UserStatus::Active, false,
            UserProperties(), now, now));
    }
    benchmark_support::spinUntil([&] { return !world.engine->hasOpenTransaction(); }, 120000, 1);

    std::vector<std::pair<qint64, qint64>> rows;
    for (qint64 userId = 1; userId <= SessionSaveUserCount; ++userId) {
        for (qint64 i = 0; i < SessionSaveRowsPerUser; ++i)
            rows.emplace_back(userId, i);
    }
    std::mt19937 random(5);
    std::shuffle(rows.begin(), rows.end(), random);
    sqlite3 *database = world.storage->database()->handle();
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
        const bool isWeb = i % 2 == 1;
        const QByteArray idHex = UserSession::newUserSessionId().toHex();
        const QByteArray properties
            = UserSessionSnapshotProperties(isWeb ? ClientType::Web : ClientType::Android,
                isWeb ? QString() : QStringLiteral("device-%1-%2").arg(userId).arg(i), QString(),
                QByteArray(), false, UserPushNotificationOptions())
                  .toByteArray();
        sqlite3_bind_blob(insert, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, userId);
        sqlite3_bind_blob(insert, 3, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, now - (i % 600) * 1000);
        isOk = isOk && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        idsHex->push_back(idHex);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && isOk;
}

// Bare SQLite: the last access of every used row set by its session id, in one transaction on
// a connection of its own with full sync. The longest of the rounds, in nanoseconds.
qint64 sessionSaveBareUpdateNs(const QString &path, const std::vector<QByteArray> &idsHex, qint64 *rowCount)
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_exec(database, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(database,
        "UPDATE USER_SESSION_SNAPSHOT SET LAST_ACCESSED_BY_CLIENT_UTC_MILLIS = ? WHERE USER_SESSION_ID = ?",
        -1, &update, nullptr);
    qint64 longestNs = 0;
    qint64 rows = 0;
    const size_t step = idsHex.size() / SessionSaveUsedPerSave;
    for (int round = 0; round < SessionSaveRounds; ++round) {
        const qint64 startNs = benchmark_support::nowNs();
        sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t index = size_t(round); index < idsHex.size(); index += step) {
            sqlite3_bind_int64(update, 1, QDateTime::currentMSecsSinceEpoch());
            sqlite3_bind_blob(update, 2, idsHex[index].constData(), int(idsHex[index].size()), SQLITE_STATIC);
            sqlite3_step(update);
            rows += sqlite3_changes(database);
            sqlite3_reset(update);
        }
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
        longestNs = std::max(longestNs, benchmark_support::nowNs() - startNs);
    }
    sqlite3_finalize(update);
    sqlite3_close(database);
    *rowCount = rows / SessionSaveRounds;
    return longestNs;
}

void BM_SessionSave(benchmark::State &state)
{
    const auto variant = SessionSaveVariant(state.range(0));
    state.SetLabel(variant == SessionSaveVariant::Save
            ? "100000 stored sessions of 10000 users, 1000 used per save"
            : variant == SessionSaveVariant::BareSqlite
            ? "baseline: bare SQLite updating the last access of 1000 rows"
            : "former save: the engine's replace-all of every row");
    for (auto _ : state) {
        auto world = std::make_unique<benchmark_support::BenchmarkServerWorld>(
            QStringLiteral("bench.db"), benchmark_support::BenchmarkServerWorld::Sync::Full);
        std::vector<QByteArray> idsHex;
        if (!sessionSavePrepare(*world, &idsHex)) {
            state.SkipWithError("the rows could not be stored");
            break;
        }
        if (variant == SessionSaveVariant::BareSqlite) {
            qint64 rows = 0;
            const qint64 ns
                = sessionSaveBareUpdateNs(world->folder.filePath(QStringLiteral("bench.db")), idsHex, &rows);
            state.SetIterationTime(double(ns) / 1e9);
            state.counters["rows_written"] = double(rows);
            state.counters["longest_update_ms"] = double(ns) / 1e6;
            continue;
        }

        world->createServer(benchmark_support::BenchmarkServerWorld::Dispatch::FromServer,
            benchmark_support::serverConfig(world->folder, benchmark_support::writeTlsFiles(world->folder)));
        UserSessionPreserver *preserver
            = world->server->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
        UserSessionSnapshotSaver *saver = preserver->saver();
        world->listen();
        if (!benchmark_support::spinUntil(
                [&] { return preserver->isRestoreFinished(); }, SessionSaveTimeoutMs, 1)) {
            state.SkipWithError("the restore did not end");
            break;
        }
        benchmark_support::commitTurn(world->storage);

        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(
            sessionSaveClientPath(), {"pinger", QString::number(world->server->listeningHostPort().port())});
        const QByteArray armed = benchmark_support::awaitClientLine(&client, "armed", 60000);
        if (armed != "armed") {
            state.SkipWithError(("client: " + armed).constData());
            break;
        }
        client.write("go\n");

        // The rows stored above are not quite what the sessions write (an Android session's VoIP
        // token is its device token): a first save, not measured, brings them to the sessions'
        // form, as the save of any running server has long done.
        if (variant == SessionSaveVariant::Save) {
            preserver->saveAllUserSessionSnapshots();
            benchmark_support::spinUntil([&] { return !saver->isRunning(); }, SessionSaveTimeoutMs, 1);
            state.counters["first_save_rows_written"] = double(saver->rowsWritten());
            benchmark_support::commitTurn(world->storage);
        }
        const QList<UserSession *> sessions = world->server->userSessionPool()->allUserSessions();
        benchmark_support::LoopStallSampler stalls;
        qint64 longestSaveNs = 0;
        qint64 rowsRead = 0;
        qint64 rowsWritten = 0;
        int slices = 0;
        for (int round = 0; round < SessionSaveRounds; ++round) {
            // Not sampled: what the clients would have done.
            const size_t step = size_t(sessions.size()) / SessionSaveUsedPerSave;
            for (size_t index = size_t(round); index < size_t(sessions.size()); index += step)
                sessions[qsizetype(index)]->userSessionExpirer()->touch();
            stalls.start();
            const qint64 startNs = benchmark_support::nowNs();
            if (variant == SessionSaveVariant::Save) {
                preserver->saveAllUserSessionSnapshots();
                benchmark_support::spinUntil([&] { return !saver->isRunning(); }, SessionSaveTimeoutMs, 1);
                rowsRead = std::max(rowsRead, saver->rowsRead());
                rowsWritten = std::max(rowsWritten, saver->rowsWritten());
                slices = std::max(slices, saver->sliceCount());
            } else {
                QList<UserSessionSnapshot> snapshots;
                for (const UserSession *session : world->server->userSessionPool()->allUserSessions()) {
                    if (UserSessionPreserver::isResumable(session))
                        snapshots.append(UserSessionPreserver::snapshotOf(session));
                }
                world->engine->userSessionSnapshotEngine()->replaceAllUserSessionSnapshots(snapshots);
                rowsWritten = snapshots.size();
            }
            benchmark_support::commitTurn(world->storage);
            longestSaveNs = std::max(longestSaveNs, benchmark_support::nowNs() - startNs);
            // A few turns more, for the pings the save held up.
            benchmark_support::spinUntil([] { return false; }, 50, 1);
            stalls.stop();
        }
        client.write("report\n");
        const QByteArray ping = benchmark_support::awaitClientLine(&client, "ping", 60000);
        const QList<qint64> pings = benchmark_support::clientLineNumbers(ping);
        benchmark_support::endClient(&client);
        if (pings.size() != 7) {
            state.SkipWithError(("client: " + ping).constData());
            break;
        }
        state.SetIterationTime(double(longestSaveNs) / 1e9);
        state.counters["sessions"] = double(sessions.size());
        state.counters["longest_stall_ms"] = double(stalls.longestStallMs());
        state.counters["stalls_over_50ms"] = stalls.stallsOver50Ms();
        state.counters["longest_save_ms"] = double(longestSaveNs) / 1e6;
        state.counters["rows_read"] = double(rowsRead);
        state.counters["rows_written"] = double(rowsWritten);
        state.counters["slices"] = slices;
        benchmark_support::setPingCounters(state, pings, "save");
        world.reset();
    }
}
BENCHMARK(BM_SessionSave)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

#endif
