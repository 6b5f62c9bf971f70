// User look-ups on the main thread: a user search among 10,000 accounts and a users-by-ids
// answer for 1,000 ids, each run through its request handler (with the hash removal and the
// personal-details permission) beside the engine reads alone in the same run.
#include "BenchmarkServerWorld.h"
#include "BenchmarkSupport.h"
#include "EngineImpl.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "SorbelServer.h"
#include "StorageImpl.h"
#include "UserEngine.h"
#include "UserListFilters.h"
#include "UserSet.h"
#include "user/search/SearchUserRequest.h"
#include "user/search/SearchUserResponse.h"
#include "user/search/UsersByUserIdsRequest.h"
#include "user/search/UsersByUserIdsResponse.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace user_handlers_benchmark {

constexpr int UserCount = 10000;
constexpr int RequestedIdCount = 1000;
// A plain user (no administrator), so the personal-details permission is really asked.
constexpr qint64 RequesterUserId = 2;

const QStringList &firstNames()
{
    static const QStringList names {QStringLiteral("Andrew"), QStringLiteral("Joanna"),
        QStringLiteral("Stan"), QStringLiteral("Maria"), QStringLiteral("Peter"), QStringLiteral("Olga"),
        QStringLiteral("Kevin"), QStringLiteral("Lucy")};
    return names;
}

struct UserWorld : benchmark_support::BenchmarkServerWorld
{
    FlatSet<qint64> requestedIds;

    UserWorld()
        : BenchmarkServerWorld(QStringLiteral("users.db"), Sync::Full)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QList<qint64> ids;
        for (int i = 1; i <= UserCount; ++i) {
            UserProperties properties;
            properties.m_firstName = firstNames().at(i % firstNames().size());
            properties.m_lastName = QStringLiteral("Surname%1").arg(i);
            properties.m_jobTitle = QStringLiteral("Engineer");
            properties.setEmailAddress(QStringLiteral("user%1@example.org").arg(i));
            engine->userEngine()->createUser(
                User(i, QStringLiteral("login%1").arg(i, 5, 10, QLatin1Char('0')),
                    User::hashPassword(QStringLiteral("secret")), UserStatus::Active, i == 1, properties, now,
                    now));
            if (i % (UserCount / RequestedIdCount) == 0)
                ids.append(i);
        }
        requestedIds = FlatSet<qint64>(ids);
        benchmark_support::commitTurn(storage);
        createServer(Dispatch::ByBenchmark);
    }
};

UserWorld &userWorld()
{
    static UserWorld world;
    return world;
}

// Runs the handler of the request to its answer; the count of entities in it.
template<typename ResponseType, typename CountOf>
int answerCount(UserWorld &w, const client_server_protocol::Request &request, CountOf countOf)
{
    RequestHandler *handler = w.processor->createRequestHandler(request, RequesterUserId, QByteArray());
    int count = -1;
    QObject::connect(handler, &RequestHandler::responseCreated, handler,
        [&count, &countOf](client_server_protocol::Response *response) {
            count = int(countOf(*static_cast<ResponseType *>(response)));
            delete response;
        });
    handler->startAndDeleteLater();
    return count;
}

void BM_SearchUserAmongTenThousand(benchmark::State &state)
{
    UserWorld &w = userWorld();
    const client_server_protocol::SearchUserRequest request(1, QStringLiteral("an"));
    for (auto _ : state) {
        const int found = answerCount<client_server_protocol::SearchUserResponse>(w, request,
            [](const client_server_protocol::SearchUserResponse &r) { return r.foundUsers().size(); });
        benchmark::DoNotOptimize(found);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_SearchUserAmongTenThousand)->Unit(benchmark::kMicrosecond);

// The baseline: the engine's list of all users, which the search walks.
void BM_SearchUserBaselineEngineRead(benchmark::State &state)
{
    UserWorld &w = userWorld();
    for (auto _ : state) {
        const UserSet users = w.engine->userEngine()->allUsers();
        benchmark::DoNotOptimize(users.size());
    }
}
BENCHMARK(BM_SearchUserBaselineEngineRead)->Unit(benchmark::kMicrosecond);

// What the search filter itself costs over the engine's list: the share of the handler's time
// that is not its own.
void BM_SearchUserFilterAlone(benchmark::State &state)
{
    UserWorld &w = userWorld();
    for (auto _ : state) {
        const QList<User> found
            = searchUsers(w.engine->userEngine()->allUsers().users(), QStringLiteral("an"), 10);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_SearchUserFilterAlone)->Unit(benchmark::kMicrosecond);

void BM_UsersByUserIdsOfOneThousand(benchmark::State &state)
{
    UserWorld &w = userWorld();
    const client_server_protocol::UsersByUserIdsRequest request(1, w.requestedIds);
    for (auto _ : state) {
        const int found = answerCount<client_server_protocol::UsersByUserIdsResponse>(w, request,
            [](const client_server_protocol::UsersByUserIdsResponse &r) { return r.users().size(); });
        benchmark::DoNotOptimize(found);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_UsersByUserIdsOfOneThousand)->Unit(benchmark::kMicrosecond);

// The baseline: the same 1,000 users read from the engine by their ids.
void BM_UsersByUserIdsBaselineEngineRead(benchmark::State &state)
{
    UserWorld &w = userWorld();
    for (auto _ : state) {
        const UserSet users = w.engine->userEngine()->usersByUserIds(w.requestedIds);
        benchmark::DoNotOptimize(users.size());
    }
}
BENCHMARK(BM_UsersByUserIdsBaselineEngineRead)->Unit(benchmark::kMicrosecond);

} // namespace user_handlers_benchmark
