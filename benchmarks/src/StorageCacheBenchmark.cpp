// The user and membership caches at the scale of a large installation: 100,000 users and
// 1,000,000 memberships (every user in 10 of 10,000 rooms, chosen at random with a fixed
// seed, so a room has about 100 members and a user about 1,000 co-members), stored through
// the SQLite storage and then read through the caches.
//
// StorageCacheResidentMemory loads both caches once and reports the process's resident
// memory before and after each load (freed memory is handed back to the system before each
// reading), the load times (and those of the bare queries that the loads run) and the cost per
// user and per membership. The other benchmarks measure lookups on the loaded caches at random
// ids, two of them also through the SQLite storage for comparison.
//
// The database is built once, on first use, in a temporary folder.

#include "BenchmarkSupport.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"
#include "impl/UserCache.h"
#include "impl/UserToRoomRelationCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

constexpr int userCount = 100'000;
constexpr int roomCount = 10'000;
constexpr int roomsPerUser = 10;
constexpr quint32 seed = 20261212;

using benchmark_support::ensureApplication;

// The resident memory of the process in MiB, after handing freed heap memory back.
using benchmark_support::residentMiB;

QString userName(qint64 userId)
{
    return QStringLiteral("user.%1@example.org").arg(userId);
}

User makeCachedUser(qint64 userId)
{
    // A password hash of the usual length.
    const QString passwordHash = QString(64, QLatin1Char('f'));
    return User(userId, userName(userId), passwordHash, UserStatus::Active, userId % 1000 == 1,
        UserProperties(), 1'700'000'000'000 + userId, 1'700'000'000'000 + userId);
}

QtMessageHandler previousMessageHandler = nullptr;

// The storage logs its progress through a million memberships at Debug; the rest passes.
void dropDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && previousMessageHandler != nullptr)
        previousMessageHandler(type, context, text);
}

// The storage with its data and the two caches over it, loaded once.
struct World
{
    QTemporaryDir folder;
    std::unique_ptr<StorageImpl> storage;
    std::unique_ptr<storage_cache_impl::UserCache> userCache;
    std::unique_ptr<storage_cache_impl::UserToRoomRelationCache> relationCache;

    double residentBeforeMiB = 0;
    double residentWithUsersMiB = 0;
    double residentWithMembershipsMiB = 0;
    double userLoadMillis = 0;
    double membershipLoadMillis = 0;
    double userQueryMillis = 0;
    double membershipQueryMillis = 0;
    qint64 memberships = 0;

    World()
    {
        ensureApplication();
        previousMessageHandler = qInstallMessageHandler(dropDebugLines);
        storage = std::make_unique<StorageImpl>(folder.filePath(QStringLiteral("storage.sqlite")));
        storage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        populate();
        while (storage->database()->isInTransaction())
            QCoreApplication::processEvents();
        // The build's statement and page caches stay; only the caches' own memory is counted.
        storage = std::make_unique<StorageImpl>(folder.filePath(QStringLiteral("storage.sqlite")));
        userCache = std::make_unique<storage_cache_impl::UserCache>(storage->userDao());
        relationCache
            = std::make_unique<storage_cache_impl::UserToRoomRelationCache>(storage->userToRoomRelationDao());

        // The bare queries first, for comparison with the loads (which run the same queries).
        QElapsedTimer timer;
        timer.start();
        storage->userDao()->selectAllUsers();
        userQueryMillis = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        storage->userToRoomRelationDao()->selectAllUserToRoomRelations();
        membershipQueryMillis = double(timer.nsecsElapsed()) / 1e6;

        residentBeforeMiB = residentMiB();
        timer.restart();
        userCache->selectUserByUserId(1);
        userLoadMillis = double(timer.nsecsElapsed()) / 1e6;
        residentWithUsersMiB = residentMiB();

        timer.restart();
        memberships = relationCache->selectAllUserToRoomRelations().size();
        membershipLoadMillis = double(timer.nsecsElapsed()) / 1e6;
        residentWithMembershipsMiB = residentMiB();
        qInstallMessageHandler(previousMessageHandler);
    }

    void populate()
    {
        for (int roomId = 1; roomId <= roomCount; ++roomId) {
            storage->roomDao()->insertOrReplaceRoom(Room(
                roomId, RoomType::Private, QStringLiteral("room %1").arg(roomId), RoomProperties(), 1, 1));
        }
        QRandomGenerator random(seed);
        for (int userId = 1; userId <= userCount; ++userId) {
            storage->userDao()->insertOrReplaceUser(makeCachedUser(userId));
            FlatSet<qint64> roomIds;
            while (roomIds.size() < roomsPerUser)
                roomIds.insert(1 + random.bounded(roomCount));
            for (const qint64 roomId : roomIds) {
                UserToRoomRelationProperties properties;
                properties.m_isPinned = roomId % 7 == 0;
                storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                    UserToRoomRelation(userId, roomId, properties));
            }
        }
    }
};

World &world()
{
    static World instance;
    return instance;
}

qint64 randomUserId(QRandomGenerator *random)
{
    return 1 + random->bounded(userCount);
}

void StorageCacheResidentMemory(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.userCache->selectAllUsers().size());
    const double usersMiB = w.residentWithUsersMiB - w.residentBeforeMiB;
    const double membershipsMiB = w.residentWithMembershipsMiB - w.residentWithUsersMiB;
    state.counters["users"] = userCount;
    state.counters["memberships"] = double(w.memberships);
    state.counters["rss_before_MiB"] = w.residentBeforeMiB;
    state.counters["rss_loaded_MiB"] = w.residentWithMembershipsMiB;
    state.counters["users_MiB"] = usersMiB;
    state.counters["memberships_MiB"] = membershipsMiB;
    state.counters["bytes_per_user"] = usersMiB * 1024 * 1024 / userCount;
    state.counters["bytes_per_membership"] = membershipsMiB * 1024 * 1024 / double(w.memberships);
    state.counters["user_load_ms"] = w.userLoadMillis;
    state.counters["membership_load_ms"] = w.membershipLoadMillis;
    state.counters["user_query_ms"] = w.userQueryMillis;
    state.counters["membership_query_ms"] = w.membershipQueryMillis;
}
BENCHMARK(StorageCacheResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void StorageCacheUserById(benchmark::State &state)
{
    World &w = world();
    QRandomGenerator random(seed);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.userCache->selectUserByUserId(randomUserId(&random)));
}
BENCHMARK(StorageCacheUserById);

// The same lookups through the SQLite storage, for comparison.
void StorageCacheUserByIdFromDatabase(benchmark::State &state)
{
    World &w = world();
    QRandomGenerator random(seed);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.storage->userDao()->selectUserByUserId(randomUserId(&random)));
}
BENCHMARK(StorageCacheUserByIdFromDatabase);

void StorageCacheMembershipsByUserIdFromDatabase(benchmark::State &state)
{
    World &w = world();
    QRandomGenerator random(seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            w.storage->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(randomUserId(&random)));
    }
}
BENCHMARK(StorageCacheMembershipsByUserIdFromDatabase);

void StorageCacheUserByName(benchmark::State &state)
{
    World &w = world();
    QList<QString> names;
    QRandomGenerator random(seed);
    for (int i = 0; i < 4096; ++i)
        names.append(userName(randomUserId(&random)));
    qsizetype next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(w.userCache->selectUserByUserName(names.at(next++ % names.size())));
}
BENCHMARK(StorageCacheUserByName);

void StorageCacheMembershipsByUserId(benchmark::State &state)
{
    World &w = world();
    QRandomGenerator random(seed);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.relationCache->selectUserToRoomRelationsByUserId(randomUserId(&random)));
}
BENCHMARK(StorageCacheMembershipsByUserId);

void StorageCacheMembershipsByRoomId(benchmark::State &state)
{
    World &w = world();
    QRandomGenerator random(seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            w.relationCache->selectUserToRoomRelationsByRoomId(1 + random.bounded(roomCount)));
    }
}
BENCHMARK(StorageCacheMembershipsByRoomId);

void StorageCacheMembershipByUserIdAndRoomId(benchmark::State &state)
{
    World &w = world();
    QRandomGenerator random(seed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.relationCache->selectUserToRoomRelationByUserIdAndRoomId(
            randomUserId(&random), 1 + random.bounded(roomCount)));
    }
}
BENCHMARK(StorageCacheMembershipByUserIdAndRoomId);

// A remembered co-member set (the same user over and over).
void StorageCacheCoMembersRemembered(benchmark::State &state)
{
    World &w = world();
    w.relationCache->selectCoMemberUserIdsByUserId(42);
    for (auto _ : state)
        benchmark::DoNotOptimize(w.relationCache->selectCoMemberUserIdsByUserId(42));
}
BENCHMARK(StorageCacheCoMembersRemembered);

// A co-member set computed from the memberships (a new user each time), and the memory that
// the remembered sets of 20,000 users take (bounded by the cache).
void StorageCacheCoMembersComputed(benchmark::State &state)
{
    World &w = world();
    const double residentBefore = residentMiB();
    qint64 userId = 0;
    qint64 ids = 0;
    for (auto _ : state) {
        userId = userId % userCount + 1;
        const FlatSet<qint64> coMembers = w.relationCache->selectCoMemberUserIdsByUserId(userId);
        ids += coMembers.size();
    }
    state.counters["co_members_per_user"] = double(ids) / double(state.iterations());
    state.counters["remembered_sets"] = double(w.relationCache->coMemberSetCount());
    state.counters["remembered_sets_MiB"] = residentMiB() - residentBefore;
}
BENCHMARK(StorageCacheCoMembersComputed)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

} // namespace
