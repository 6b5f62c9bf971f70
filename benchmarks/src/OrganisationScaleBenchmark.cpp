// The organisation at scale, against the server program in a process of its own (the benchmark's
// build of it, which samples its main thread's turns) and a client process:
//
// A store of N accounts ("member1", an administrator, to "memberN"), each with one stored session
// of an Android device (or none, the baseline of the same size), written straight into the
// tables. The client tries to connect from before the server starts; once the server listens it
// logs member1 in and starts a pinger (member2). Once the restore has ended, member1 clears the
// storage cache and member3 logs in; then member1 asks, once each, what an administrator may ask
// about every account (see below); then the server is stopped with SIGTERM. Where wanted, every
// account is a member of one public room without a name, whose name is then made of the names
// of all its members. Reported:
// - the time from the server's start to its listening, to member1's answer and to the end of
//   the restore, and the longest main-thread turn until then (wall and thread CPU: a loaded
//   machine lengthens the first, not the second), plus the build of the application, in whose
//   course the listener starts;
// - the time of the cache clear's answer and of member3's login after it, and the longest turn
//   meanwhile;
// - for each of the administrator's questions (user search, presence statuses, the user
//   pictures' checksum and the users-to-rooms chart as frames; GET /api/v1/users and
//   GET /api/v1/rooms over HTTPS, the first of them after a REST login whose turns count with
//   it) whether a good answer came ("_ok"), the time to it and the longest turn meanwhile, and
//   the REST body's size or the frame's payload as it came (the kept connections ask for
//   compressed frames and ping as the native clients do);
// - likewise for what member3, no administrator, asks about those he shares a room with (the
//   statuses, the pictures' checksum, the intercom summaries, the ping times and scores, his own
//   users-to-rooms chart) and, in a room of all only, what a text message of his costs (its
//   events and its push hand-off): "member3_" before the question's name;
// - in a room of all, what the organisation's changes cost, in this order: the push hand-off
//   of member3's message (from its answer until the push queue has drained, "push_"), member1's taking
//   member5 out of the room ("remove_"), naming it after the REST listing composed its name ("rename_"), a
//   call in it naming every other account ("call_"), an import of 1,000 accounts ("import_"), with stored
//   sessions a periodic save ("save_") and the expiry of 1,000 sessions together
//   ("expire_"), and last member1's deleting the room ("delete_");
// - how many steps (the clear with the next login, each question) ended without a good answer:
//   an error answer, a closed connection or none within the client's time-out, each told on
//   standard error, never waited for beyond it;
// - the time from SIGTERM to the process's end, and its exit code;
// - the resident memory at the restore's end and at the end (the difference of the runs with
//   and without sessions, per session, is what a restored session costs);
// - the pinger's p50, p99 and longest round trip from its login to the end, how many took over
//   100 ms, and when the longest was sent: its time from the start and the phase it fell in
//   (ping_max_phase, by the index of PhaseNames; also named in the label).

#if __has_include("session_info/UserSessionPreserver.h")

#include "BenchmarkClientProcess.h"
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "BenchmarkTimes.h"
#include "EngineImpl.h"
#include "Room.h"
#include "RoomEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "UserToRoomRelationSet.h"
#include "session/UserSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTcpServer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <csignal>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int ScaleTimeoutMs = 1800000;
// The client ends every step within 60 s, told failed when no answer came; this only guards
// against a client that stopped.
constexpr int StepTimeoutMs = 90000;
constexpr qint64 OrganisationRoomId = 1;

// What member1 asks as an administrator, in this order, by the client's names.
const char *const AdminQuestions[] = {"search", "presence", "pictures", "chart", "users", "rooms"};
// What member3 asks afterwards as a member of the organisation's room.
const char *const MemberQuestions[]
    = {"presence", "pictures", "intercom", "pingtimes", "pingscores", "chart", "message"};
// The changes in the room of all, in this order (see above).
const char *const ChangeSteps[] = {"push", "remove", "rename", "call", "import", "save", "expire", "delete"};
// How long after member3's message the push hand-off may take: the push sender waits 5 s.
constexpr qint64 PushWatchNs = 60LL * 1000 * 1000 * 1000;
// The sessions that expire together.
constexpr int ExpiringSessionCount = 1000;

// The phases of a run, in their order, by which the pinger's longest round trip is placed: from
// the start to the restore's end, until the cache clear, the clear and member3's login, each
// question from its preceding reading of the turns to the next one's, each change in the room
// of all, and the end.
const char *const PhaseNames[] = {"restore", "after_restore", "clear", "search", "presence", "pictures",
    "chart", "users", "rooms", "member3_presence", "member3_pictures", "member3_intercom",
    "member3_pingtimes", "member3_pingscores", "member3_chart", "member3_message", "push", "remove", "rename",
    "call", "import", "save", "expire", "delete", "end"};
constexpr int FirstQuestionPhase = 3;
constexpr int FirstChangePhase
    = FirstQuestionPhase + int(std::size(AdminQuestions) + std::size(MemberQuestions));
constexpr int EndPhase = FirstChangePhase + int(std::size(ChangeSteps));
static_assert(std::size(PhaseNames) == EndPhase + 1, "a phase name for each phase");

QString scaleProgramPath(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

// Users 4 to accountCount as copies of user 3 under their own names, members of the room of
// the whole organisation as user 3 is (if he is), and a session of an Android device of each
// user when wanted, in one transaction.
bool writeScaleRows(const QString &databasePath, qint64 accountCount, bool withSessions)
{
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK)
        return false;
    const QByteArray users = "WITH RECURSIVE n(x) AS (SELECT 4 UNION ALL SELECT x + 1 FROM n WHERE x < "
        + QByteArray::number(accountCount)
        + ") INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, PROPERTIES, "
          "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) SELECT x, 'member' || x, PASSWORD_HASH, "
          "ACCOUNT_STATUS, 0, PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS FROM n, USER WHERE "
          "USER_ID = 3";
    const QByteArray members = "WITH RECURSIVE n(x) AS (SELECT 4 UNION ALL SELECT x + 1 FROM n WHERE x < "
        + QByteArray::number(accountCount)
        + ") INSERT INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) SELECT x, ROOM_ID, PROPERTIES "
          "FROM n, USER_TO_ROOM_RELATION WHERE USER_ID = 3";
    bool isOk = sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK
        && (accountCount < 4
            || (sqlite3_exec(database, users.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
                && sqlite3_exec(database, members.constData(), nullptr, nullptr, nullptr) == SQLITE_OK));
    sqlite3_stmt *insert = nullptr;
    if (isOk && withSessions) {
        isOk = sqlite3_prepare_v2(database,
                   "INSERT INTO USER_SESSION_SNAPSHOT (USER_SESSION_ID, USER_ID, PROPERTIES, "
                   "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS) VALUES (?, ?, ?, ?)",
                   -1, &insert, nullptr)
            == SQLITE_OK;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 userId = 1; isOk && userId <= accountCount; ++userId) {
            const QByteArray idHex = UserSession::newUserSessionId().toHex();
            const QByteArray properties
                = UserSessionSnapshotProperties(ClientType::Android, QStringLiteral("device-%1").arg(userId),
                    QString(), QByteArray(), false, UserPushNotificationOptions())
                      .toByteArray();
            sqlite3_bind_blob(insert, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, userId);
            sqlite3_bind_blob(insert, 3, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, now - (userId % 600) * 1000);
            isOk = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }
    isOk = sqlite3_exec(database, isOk ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK
        && isOk;
    sqlite3_close(database);
    return isOk;
}

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void BM_OrganisationScale(benchmark::State &state)
{
    const qint64 accountCount = state.range(0);
    const bool withSessions = state.range(1) == 1;
    const bool withRoom = state.range(2) == 1;
    const std::string label = std::to_string(accountCount) + " accounts, "
        + (withSessions ? "one stored session each" : "baseline: no stored session")
        + (withRoom ? ", one room of all" : "");
    state.SetLabel(label);
    for (auto _ : state) {
        // The schema and the three members with passwords through the engine; the rest in bulk.
        const QString databaseName = QStringLiteral("sorbel_server_database_v9.db");
        benchmark_support::BenchmarkServerWorld world(
            databaseName, benchmark_support::BenchmarkServerWorld::Sync::Off);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (qint64 userId = 1; userId <= 3; ++userId) {
            world.engine->userEngine()->createUser(User(userId, QStringLiteral("member%1").arg(userId),
                User::hashPassword(QStringLiteral("pw%1").arg(userId)), UserStatus::Active, userId == 1,
                UserProperties(), now, now));
        }
        if (withRoom) {
            UserToRoomRelationSet members;
            for (qint64 userId = 1; userId <= 3; ++userId)
                members.insert(UserToRoomRelation(userId, OrganisationRoomId, {}));
            world.engine->roomEngine()->createRoom(
                Room(OrganisationRoomId, RoomType::Public, QString(), RoomProperties(), now, now), members);
        }
        benchmark_support::spinUntil([&] { return !world.engine->hasOpenTransaction(); }, 60000, 1);
        world.engine.reset();
        if (!writeScaleRows(world.folder.filePath(databaseName), accountCount, withSessions)) {
            state.SkipWithError("the rows could not be stored");
            break;
        }
        const SslArgs tls = benchmark_support::writeTlsFiles(world.folder);
        const quint16 port = freeLoopbackPort();

        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(
            scaleProgramPath("sorbel_organisation_scale_bench_client"), {"scale", QString::number(port)});
        if (benchmark_support::awaitClientLine(&client, "armed", 60000) != "armed") {
            state.SkipWithError("the client did not start");
            break;
        }
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        const qint64 startNs = benchmark_support::nowNs();
        server.start(scaleProgramPath("sorbel_organisation_scale_bench_server"),
            {"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--storage-dir", world.folder.path(),
                "--ssl-certificate", tls.sslCertificatePath(), "--ssl-private-key", tls.sslPrivateKeyPath(),
                "--log-dir", world.folder.filePath(QStringLiteral("logs"))});
        const QList<qint64> constructed = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&server, "scale-constructed", ScaleTimeoutMs));
        const QList<qint64> restored = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&server, "scale-restored", ScaleTimeoutMs));
        const QList<qint64> listen = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&client, "listen", ScaleTimeoutMs));
        const QList<qint64> answer = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&client, "answer", ScaleTimeoutMs));
        if (constructed.size() != 1 || restored.size() != 5 || listen.size() != 1 || answer.size() != 2) {
            state.SkipWithError("the start was not reported");
            server.kill();
            server.waitForFinished();
            break;
        }
        // The cache clear and the next login, between two readings of the longest turn; only
        // over member1's connection when its login worked (a start that kept the handshake
        // waiting too long may have cost it), and not waited for beyond its time-out.
        // When each phase began (0 for one that did not run).
        std::vector<qint64> phaseStartNs(std::size(PhaseNames), 0);
        phaseStartNs[0] = startNs;
        phaseStartNs[1] = restored[1];
        server.write("turns\n");
        benchmark_support::awaitClientLine(&server, "scale-turns", 60000);
        const qint64 clearSentNs = benchmark_support::nowNs();
        phaseStartNs[2] = clearSentNs;
        QList<qint64> cleared;
        if (answer[0] == 1) {
            client.write("clear\n");
            cleared = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&client, "cleared", StepTimeoutMs));
        }
        server.write("turns\n");
        const QList<qint64> clearTurns = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&server, "scale-turns", 60000));
        // Each question between two readings of the longest turn ("asked OK BYTES NS NS").
        struct Asked
        {
            QList<qint64> answer;
            QList<qint64> turns;
        };
        std::vector<Asked> askeds;
        for (const char *question : AdminQuestions) {
            if (answer[0] != 1)
                break;
            phaseStartNs[FirstQuestionPhase + askeds.size()] = benchmark_support::nowNs();
            server.write("turns\n");
            benchmark_support::awaitClientLine(&server, "scale-turns", 60000);
            client.write("ask " + QByteArray(question) + '\n');
            Asked asked;
            asked.answer = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&client, "asked", StepTimeoutMs));
            server.write("turns\n");
            asked.turns = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&server, "scale-turns", 60000));
            askeds.push_back(asked);
        }
        std::vector<Asked> memberAskeds;
        for (const char *question : MemberQuestions) {
            if (cleared.size() != 3 || cleared[0] != 1)
                break;
            if (!withRoom && QByteArray(question) == "message") {
                // Without the room of all there is no room to write to.
                memberAskeds.push_back(Asked());
                continue;
            }
            phaseStartNs[FirstQuestionPhase + std::size(AdminQuestions) + memberAskeds.size()]
                = benchmark_support::nowNs();
            server.write("turns\n");
            benchmark_support::awaitClientLine(&server, "scale-turns", 60000);
            client.write("ask3 " + QByteArray(question) + '\n');
            Asked asked;
            asked.answer = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&client, "asked", StepTimeoutMs));
            server.write("turns\n");
            asked.turns = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&server, "scale-turns", 60000));
            memberAskeds.push_back(asked);
        }
        // Last, the changes in the room of all, each between two readings of the longest turn
        // (the push hand-off's from the reading after member3's message).
        std::vector<Asked> changes;
        const qint64 messageSentNs
            = memberAskeds.size() == std::size(MemberQuestions) && memberAskeds.back().answer.size() == 4
            ? memberAskeds.back().answer[2]
            : 0;
        for (const char *step : ChangeSteps) {
            const QByteArray name(step);
            Asked change;
            const bool isRun = withRoom && answer[0] == 1 && (name != "push" || messageSentNs != 0)
                && (withSessions || (name != "save" && name != "expire"));
            if (!isRun) {
                changes.push_back(change);
                continue;
            }
            phaseStartNs[FirstChangePhase + changes.size()] = benchmark_support::nowNs();
            if (name == "push") {
                // Left to run: the turns have been read at the message's answer. The queue has
                // drained when the server tells what it could not send (the benchmark has no
                // push-token service: every push of the message is counted in that line).
                const qint64 sentNs = benchmark_support::nowNs();
                bool hasDrained = false;
                while (!hasDrained && benchmark_support::nowNs() < messageSentNs + PushWatchNs) {
                    server.waitForReadyRead(50);
                    while (!hasDrained && server.canReadLine())
                        hasDrained = server.readLine().contains("pushes of text message");
                }
                change.answer = {hasDrained ? 1 : 0, 0, sentNs, benchmark_support::nowNs()};
            } else {
                server.write("turns\n");
                benchmark_support::awaitClientLine(&server, "scale-turns", 60000);
                const qint64 sentNs = benchmark_support::nowNs();
                if (name == "save" || name == "expire") {
                    server.write(name == "save"
                            ? "save\n"
                            : "expire " + QByteArray::number(ExpiringSessionCount) + '\n');
                    const QList<qint64> done = benchmark_support::clientLineNumbers(
                        benchmark_support::awaitClientLine(&server, "scale-" + name + 'd', StepTimeoutMs));
                    change.answer = {done.size() == 1 ? 1 : 0, 0, sentNs, done.value(0, sentNs)};
                } else {
                    client.write("ask " + name
                        + (name == "call" ? ' ' + QByteArray::number(accountCount) : QByteArray()) + '\n');
                    change.answer = benchmark_support::clientLineNumbers(
                        benchmark_support::awaitClientLine(&client, "asked", StepTimeoutMs));
                }
            }
            server.write("turns\n");
            change.turns = benchmark_support::clientLineNumbers(
                benchmark_support::awaitClientLine(&server, "scale-turns", 60000));
            changes.push_back(change);
        }
        phaseStartNs[EndPhase] = benchmark_support::nowNs();
        client.write("end\n");
        const QList<qint64> pings = benchmark_support::clientLineNumbers(
            benchmark_support::awaitClientLine(&client, "ping", 60000));
        benchmark_support::endClient(&client);

        const qint64 stopNs = benchmark_support::nowNs();
        ::kill(pid_t(server.processId()), SIGTERM);
        const bool hasStopped = server.waitForFinished(ScaleTimeoutMs);
        const qint64 stoppedNs = benchmark_support::nowNs();

        // "scale-restored COUNT NS TURN_MS CPU_US RSS_KIB".
        const QList<qint64> &r = restored;
        state.SetIterationTime(double(r[1] - startNs) / 1e9);
        state.counters["restored"] = double(r[0]);
        state.counters["built_ms"] = double(constructed[0] - startNs) / 1e6;
        state.counters["listen_ms"] = double(listen[0] - startNs) / 1e6;
        state.counters["login_answer_ms"] = double(answer[1] - startNs) / 1e6;
        state.counters["login_ok"] = double(answer[0]);
        state.counters["restore_end_ms"] = double(r[1] - startNs) / 1e6;
        state.counters["restore_longest_turn_ms"] = double(r[2]);
        state.counters["restore_longest_cpu_turn_ms"] = double(r[3]) / 1000.0;
        state.counters["restore_rss_mib"] = double(r[4]) / 1024.0;
        // The steps that ended without a good answer (each told on standard error by the client).
        int failedSteps = 0;
        if (cleared.size() == 3 && clearTurns.size() == 3) {
            state.counters["clear_login_ok"] = double(cleared[0]);
            if (cleared[0] == 1) {
                state.counters["clear_answer_ms"] = double(cleared[1] - clearSentNs) / 1e6;
                state.counters["clear_then_login_ms"] = double(cleared[2] - cleared[1]) / 1e6;
            } else {
                ++failedSteps;
            }
            state.counters["clear_longest_turn_ms"] = double(clearTurns[0]);
            state.counters["clear_longest_cpu_turn_ms"] = double(clearTurns[1]) / 1000.0;
            state.counters["end_rss_mib"] = double(clearTurns[2]) / 1024.0;
        }
        for (size_t index = 0; index < askeds.size(); ++index) {
            const Asked &asked = askeds[index];
            const std::string name = AdminQuestions[index];
            if (asked.answer.size() != 4 || asked.turns.size() != 3)
                continue;
            state.counters[name + "_ok"] = double(asked.answer[0]);
            state.counters[name + "_longest_turn_ms"] = double(asked.turns[0]);
            state.counters[name + "_longest_cpu_turn_ms"] = double(asked.turns[1]) / 1000.0;
            if (asked.answer[0] != 1) {
                ++failedSteps;
                continue;
            }
            state.counters[name + "_answer_ms"] = double(asked.answer[3] - asked.answer[2]) / 1e6;
            // The REST body, or the frame's payload as it came (compressed or not).
            const bool isRest = name == "users" || name == "rooms";
            state.counters[name + (isRest ? "_body_mib" : "_frame_mib")]
                = double(asked.answer[1]) / (1024.0 * 1024.0);
        }
        for (size_t index = 0; index < memberAskeds.size(); ++index) {
            const Asked &asked = memberAskeds[index];
            const std::string name = std::string("member3_") + MemberQuestions[index];
            if (asked.answer.size() != 4 || asked.turns.size() != 3)
                continue;
            state.counters[name + "_ok"] = double(asked.answer[0]);
            state.counters[name + "_longest_turn_ms"] = double(asked.turns[0]);
            state.counters[name + "_longest_cpu_turn_ms"] = double(asked.turns[1]) / 1000.0;
            if (asked.answer[0] != 1) {
                ++failedSteps;
                continue;
            }
            state.counters[name + "_answer_ms"] = double(asked.answer[3] - asked.answer[2]) / 1e6;
        }
        for (size_t index = 0; index < changes.size(); ++index) {
            const Asked &change = changes[index];
            const std::string name = ChangeSteps[index];
            if (change.answer.size() != 4 || change.turns.size() != 3)
                continue;
            state.counters[name + "_ok"] = double(change.answer[0]);
            state.counters[name + "_longest_turn_ms"] = double(change.turns[0]);
            state.counters[name + "_longest_cpu_turn_ms"] = double(change.turns[1]) / 1000.0;
            if (change.answer[0] == 1)
                state.counters[name + "_answer_ms"] = double(change.answer[3] - change.answer[2]) / 1e6;
            else
                ++failedSteps;
        }
        state.counters["failed_steps"] = double(failedSteps);
        if (pings.size() == 6) {
            state.counters["ping_p50_ms"] = double(pings[0]) / 1e6;
            state.counters["ping_p99_ms"] = double(pings[1]) / 1e6;
            state.counters["ping_max_ms"] = double(pings[2]) / 1e6;
            state.counters["pings"] = double(pings[3]);
            state.counters["pings_over_100ms"] = double(pings[5]);
            // The last phase that had begun when the longest was sent.
            const qint64 longestSentNs = pings[4];
            size_t phase = 0;
            for (size_t index = 0; index < phaseStartNs.size(); ++index) {
                if (phaseStartNs[index] != 0 && phaseStartNs[index] <= longestSentNs)
                    phase = index;
            }
            state.counters["ping_max_at_ms"] = double(longestSentNs - startNs) / 1e6;
            state.counters["ping_max_phase"] = double(phase);
            state.SetLabel(label + "; longest ping in " + PhaseNames[phase]);
        }
        state.counters["sigterm_ms"] = hasStopped ? double(stoppedNs - stopNs) / 1e6 : -1.0;
        state.counters["exit_code"] = hasStopped ? server.exitCode() : -1;
        state.counters["load"] = benchmark_support::loadAverage();
    }
}
BENCHMARK(BM_OrganisationScale)
    ->ArgNames({"accounts", "sessions", "room"})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Args({300000, 0, 0})
    ->Args({300000, 1, 0})
    ->Args({300000, 0, 1})
    ->Args({300000, 1, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

#endif
