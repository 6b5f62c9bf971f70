// The engine toolkit's main-thread work in large organisations, over the engine as the server
// runs it (the engine facade over the storage cache over the SQLite storage), on one database
// of 100,000 users: an unnamed public room of users 1 to 1,000 (room 1), and ten public rooms
// of 100 members each (rooms 2 to 11) of which user 50,000 is a member, each with 100 text
// messages from its members. Measured:
// - DisplayNameRefreshAfterNicknameChange: the display-name watcher's refresh of room 1 after
//   a member changed his nickname, with the names of all 1,000 members cached (each refresh
//   changes every cached name, as the nickname alternates); the storage write of the change is
//   not timed;
//   DisplayNameBaselineRoomUsersRead: the one read that a refresh needs at the least, the
//   room's users from the loaded cache, and the one name composed of them;
//   DisplayNamePerViewerCompose: the names of the 1,000 viewers composed one by one without
//   the cache (a read of the room and its users per viewer), for comparison;
// - UsersToRoomsChartOfMember: the chart of user 50,000 built from the loaded cache;
//   UsersToRoomsChartBaselineBareSqlite: the same ids, times and memberships read with three
//   plain SQL queries from the same database into the same maps.
//
// The database is built once, on first use, in a temporary folder.

#include "BenchmarkSupport.h"
#include "DroppedLogLines.h"
#include "Engine.h"
#include "EngineImpl.h"
#include "Room.h"
#include "RoomDao.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatement.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"
#include "UserUpdatedEngineEvent.h"
#include "UsersToRoomsChart.h"
#include "UsersToRoomsChartBuilder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMap>
#include <QSignalBlocker>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace engine_toolkit_benchmark {

constexpr qint64 userCount = 100'000;
constexpr qint64 bigRoomId = 1;
constexpr qint64 bigRoomMemberCount = 1'000;
constexpr qint64 renamedUserId = 500;
constexpr qint64 chartUserId = 50'000;
constexpr qint64 chartRoomCount = 10;
constexpr qint64 chartRoomMemberCount = 100;
constexpr qint64 messagesPerChartRoom = 100;

using benchmark_support::commitTurn;

// The members of chart room 2 + k: the chart's user and 99 users of their own.
qint64 chartRoomMember(qint64 k, qint64 j)
{
    return j == 0 ? chartUserId : 60'000 + k * chartRoomMemberCount + j;
}

void populate(StorageImpl *storage)
{
    const QString passwordHash = User::hashPassword(QStringLiteral("secret"));
    for (qint64 userId = 1; userId <= userCount; ++userId) {
        UserProperties properties;
        properties.m_firstName = QStringLiteral("First%1").arg(userId);
        properties.m_lastName = QStringLiteral("Last%1").arg(userId);
        storage->userDao()->insertOrReplaceUser(User(storage->userDao()->nextUserId(),
            QStringLiteral("user%1").arg(userId), passwordHash, UserStatus::Active, false, properties, 1, 1));
        if (userId % 10'000 == 0)
            commitTurn(storage);
    }
    storage->roomDao()->insertOrReplaceRoom(
        Room(storage->roomDao()->nextRoomId(), RoomType::Public, QString(), RoomProperties(), 1, 1));
    for (qint64 userId = 1; userId <= bigRoomMemberCount; ++userId) {
        storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
            UserToRoomRelation(userId, bigRoomId, UserToRoomRelationProperties()));
    }
    for (qint64 k = 0; k < chartRoomCount; ++k) {
        const qint64 roomId = storage->roomDao()->nextRoomId();
        storage->roomDao()->insertOrReplaceRoom(
            Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), 1, 1));
        for (qint64 j = 0; j < chartRoomMemberCount; ++j) {
            storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                UserToRoomRelation(chartRoomMember(k, j), roomId, UserToRoomRelationProperties()));
        }
        for (qint64 m = 0; m < messagesPerChartRoom; ++m) {
            const qint64 textMessageId = storage->textMessageDao()->nextTextMessageId();
            storage->textMessageDao()->insertTextMessage(TextMessage(textMessageId,
                chartRoomMember(k, m % chartRoomMemberCount), roomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("Message %1").arg(m), TextMessageProperties(), 1, 1));
        }
    }
    commitTurn(storage);
}

struct Database
{
    // The storage reports its turns and cache saves at Debug; the rest passes.
    benchmark_support::DroppedLogLines droppedLogLines {benchmark_support::DroppedLogLines::Kept::AboveDebug};
    QTemporaryDir folder;
    // Owned by the engine through the storage cache.
    StorageImpl *storage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    RoomsDisplayNamesWatcher *watcher = nullptr;

    Database()
    {
        benchmark_support::ensureApplication();
        storage = new StorageImpl(folder.filePath(QStringLiteral("toolkit.db")));
        storage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        populate(storage);
        engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(storage, nullptr), nullptr);
        watcher = RoomsDisplayNamesWatcher::instance(engine.get());
        for (qint64 viewer = 1; viewer <= bigRoomMemberCount; ++viewer)
            watcher->roomDisplayName(bigRoomId, viewer);
        // Load the cache's users, rooms and memberships.
        UsersToRoomsChartBuilder(chartUserId, engine.get()).build();
    }

    ~Database() { engine.reset(); }
};

Database &database()
{
    static Database instance;
    return instance;
}

void DisplayNameRefreshAfterNicknameChange(benchmark::State &state)
{
    Database &db = database();
    UserEngine *userEngine = db.engine->userEngine();
    qint64 changedNames = 0;
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        const User before = userEngine->userByUserId(renamedUserId);
        UserProperties properties = before.properties();
        properties.m_nickname = flip ? QStringLiteral("Kim") : QStringLiteral("Kimberly");
        flip = !flip;
        const User after(before.userId(), before.userName(), before.passwordHash(), before.status(),
            before.isAdmin(), properties, before.createdUtcMillis(), before.lastModifiedUtcMillis() + 1);
        {
            // The watcher is told below, inside the timing.
            const QSignalBlocker blocker(db.engine.get());
            userEngine->updateUser(after);
        }
        commitTurn(db.storage);
        qint64 changed = 0;
        const QMetaObject::Connection counter = QObject::connect(db.watcher,
            &RoomsDisplayNamesWatcher::roomDisplayNameChanged, [&changed](qint64, qint64) { ++changed; });
        state.ResumeTiming();

        db.watcher->onEngineEvent(UserUpdatedEngineEvent(after, before));

        state.PauseTiming();
        QObject::disconnect(counter);
        changedNames += changed;
        state.ResumeTiming();
    }
    state.counters["names_changed_per_refresh"] = double(changedNames) / double(state.iterations());
}
BENCHMARK(DisplayNameRefreshAfterNicknameChange)->Unit(benchmark::kMicrosecond);

void DisplayNameBaselineRoomUsersRead(benchmark::State &state)
{
    Database &db = database();
    for (auto _ : state) {
        const UserSet users = db.engine->userEngine()->usersByRoomId(bigRoomId);
        QStringList names;
        names.reserve(users.size());
        for (const User &user : users)
            names.append(user.displayName());
        benchmark::DoNotOptimize(names.join(QStringLiteral(", ")));
    }
}
BENCHMARK(DisplayNameBaselineRoomUsersRead)->Unit(benchmark::kMicrosecond);

void DisplayNamePerViewerCompose(benchmark::State &state)
{
    Database &db = database();
    for (auto _ : state) {
        for (qint64 viewer = 1; viewer <= bigRoomMemberCount; ++viewer) {
            benchmark::DoNotOptimize(
                RoomsDisplayNamesWatcher::composeRoomDisplayName(bigRoomId, viewer, db.engine.get()));
        }
    }
}
BENCHMARK(DisplayNamePerViewerCompose)->Unit(benchmark::kMillisecond);

void UsersToRoomsChartOfMember(benchmark::State &state)
{
    Database &db = database();
    qsizetype users = 0;
    for (auto _ : state) {
        const UsersToRoomsChart chart = UsersToRoomsChartBuilder(chartUserId, db.engine.get()).build();
        users = chart.userIdToLastModifiedPairs().size();
        benchmark::DoNotOptimize(chart.userToRoomRelations().size());
    }
    state.counters["users"] = double(users);
}
BENCHMARK(UsersToRoomsChartOfMember)->Unit(benchmark::kMicrosecond);

void UsersToRoomsChartBaselineBareSqlite(benchmark::State &state)
{
    Database &db = database();
    SQLiteDatabase *sqlite = db.storage->database();
    const QString myRooms = QStringLiteral("SELECT ROOM_ID FROM USER_TO_ROOM_RELATION WHERE USER_ID = ?1");
    SQLiteStatement rooms(QStringLiteral("SELECT ROOM_ID, LAST_MODIFIED_UTC_MILLIS FROM ROOM WHERE ROOM_ID IN (")
            + myRooms + QLatin1Char(')'),
        sqlite);
    SQLiteStatement users(QStringLiteral("SELECT USER_ID, LAST_MODIFIED_UTC_MILLIS FROM USER WHERE USER_ID = ?1 "
                                         "OR USER_ID IN (SELECT USER_ID FROM USER_TO_ROOM_RELATION WHERE ROOM_ID IN (")
            + myRooms
            + QStringLiteral(") UNION SELECT USER_ID FROM TEXT_MESSAGE WHERE ROOM_ID IN (") + myRooms
            + QStringLiteral("))"),
        sqlite);
    SQLiteStatement memberships(
        QStringLiteral("SELECT USER_ID, ROOM_ID, PROPERTIES FROM USER_TO_ROOM_RELATION WHERE ROOM_ID IN (")
            + myRooms + QLatin1Char(')'),
        sqlite);
    qsizetype userCountRead = 0;
    for (auto _ : state) {
        QMap<qint64, qint64> roomIdToLastModified;
        rooms.bind(1, chartUserId);
        while (rooms.nextRow()) {
            qint64 id = 0;
            qint64 lastModified = 0;
            rooms.column(0, id);
            rooms.column(1, lastModified);
            roomIdToLastModified.insert(id, lastModified);
        }
        rooms.reset();
        QMap<qint64, qint64> userIdToLastModified;
        users.bind(1, chartUserId);
        while (users.nextRow()) {
            qint64 id = 0;
            qint64 lastModified = 0;
            users.column(0, id);
            users.column(1, lastModified);
            userIdToLastModified.insert(id, lastModified);
        }
        users.reset();
        QList<UserToRoomRelation> relations;
        memberships.bind(1, chartUserId);
        while (memberships.nextRow()) {
            qint64 userId = 0;
            qint64 roomId = 0;
            QByteArray properties;
            memberships.column(0, userId);
            memberships.column(1, roomId);
            memberships.column(2, properties);
            relations.append(
                UserToRoomRelation(userId, roomId, UserToRoomRelationProperties::fromByteArray(properties)));
        }
        memberships.reset();
        userCountRead = userIdToLastModified.size();
        benchmark::DoNotOptimize(relations.size());
        benchmark::DoNotOptimize(roomIdToLastModified.size());
    }
    state.counters["users"] = double(userCountRead);
}
BENCHMARK(UsersToRoomsChartBaselineBareSqlite)->Unit(benchmark::kMicrosecond);

} // namespace engine_toolkit_benchmark
