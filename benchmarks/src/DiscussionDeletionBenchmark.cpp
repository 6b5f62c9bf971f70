// Deleting a message with everything that answers it, through the engine as the server runs it
// (the engine facade over the storage cache over the SQLite storage), beside the bare SQLite
// storage deleting the same rows one by one in one transaction. Two shapes, each written anew
// (not timed) before every iteration with one SQL statement:
// - Discussion: a top-level message with 10,000 comments;
// - Chain: 100,000 messages each answering the one before, as a database of an earlier version
//   may hold them.
// The engine's figure includes its walk over the discussion chart, the attachment look-ups, the
// deletion events and the commit that ends the turn; the bare figure the deletes and the commit.

#include "BenchmarkSupport.h"
#include "DroppedLogLines.h"
#include "EngineImpl.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UserDao.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>

namespace discussion_deletion_benchmark {

constexpr qint64 roomId = 1;
constexpr qint64 rootId = 1;

enum class Shape {
    Discussion,
    Chain,
};

// The user and the room, written straight to the SQLite storage.
void prepare(StorageImpl *storage)
{
    storage->userDao()->insertOrReplaceUser(User(storage->userDao()->nextUserId(), QStringLiteral("writer"),
        QString(), UserStatus::Active, false, UserProperties(), 1, 1));
    storage->roomDao()->insertOrReplaceRoom(
        Room(storage->roomDao()->nextRoomId(), RoomType::Public, QStringLiteral("room"), RoomProperties(), 1, 1));
    benchmark_support::commitTurn(storage);
}

// The root and its answers: each answers the root (Discussion) or the message before (Chain).
void writeMessages(StorageImpl *storage, Shape shape, qint64 answerCount)
{
    const QString parent = shape == Shape::Discussion ? QStringLiteral("1") : QStringLiteral("ID - 1");
    storage->database()->exec(QStringLiteral(
        "WITH RECURSIVE N(ID) AS (SELECT 1 UNION ALL SELECT ID + 1 FROM N WHERE ID <= %1) "
        "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PARENT_TEXT_MESSAGE_ID, TEXT_MESSAGE_TYPE, "
        "TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) "
        "SELECT ID, 1, %2, CASE WHEN ID = 1 THEN 0 ELSE %3 END, 0, 1, 'A message of the discussion', X'', ID, ID "
        "FROM N")
                                  .arg(answerCount)
                                  .arg(roomId)
                                  .arg(parent));
}

struct Databases
{
    benchmark_support::DroppedLogLines droppedLogLines;
    QTemporaryDir engineFolder;
    QTemporaryDir bareFolder;
    // Owned by the engine through the storage cache.
    StorageImpl *engineStorage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    std::unique_ptr<StorageImpl> bareStorage;

    Databases()
    {
        benchmark_support::ensureApplication();
        engineStorage = new StorageImpl(engineFolder.filePath(QStringLiteral("engine.db")));
        engineStorage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        prepare(engineStorage);
        engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(engineStorage, nullptr), nullptr);
        bareStorage = std::make_unique<StorageImpl>(bareFolder.filePath(QStringLiteral("bare.db")));
        bareStorage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        prepare(bareStorage.get());
    }
};

Databases &databases()
{
    static Databases instance;
    return instance;
}

void engineDeletion(benchmark::State &state, Shape shape)
{
    Databases &db = databases();
    const qint64 answerCount = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        writeMessages(db.engineStorage, shape, answerCount);
        db.engine->clearStorageCache();
        state.ResumeTiming();
        db.engine->textMessageEngine()->deleteTextMessageByTextMessageId(rootId);
        benchmark_support::commitTurn(db.engineStorage);
    }
    if (db.engine->textMessageEngine()->textMessageCount() != 0)
        state.SkipWithError("rows left");
    state.SetItemsProcessed(state.iterations() * (answerCount + 1));
}

void bareDeletion(benchmark::State &state, Shape shape)
{
    Databases &db = databases();
    const qint64 answerCount = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        writeMessages(db.bareStorage.get(), shape, answerCount);
        state.ResumeTiming();
        // The same rows, deepest first as the engine takes them.
        TextMessageDao *dao = db.bareStorage->textMessageDao();
        for (qint64 id = answerCount + 1; id >= 1; --id)
            dao->deleteTextMessageByTextMessageId(id);
        benchmark_support::commitTurn(db.bareStorage.get());
    }
    if (db.bareStorage->textMessageDao()->selectTextMessageCount() != 0)
        state.SkipWithError("rows left");
    state.SetItemsProcessed(state.iterations() * (answerCount + 1));
}

void EngineDeleteDiscussion(benchmark::State &state)
{
    engineDeletion(state, Shape::Discussion);
}
BENCHMARK(EngineDeleteDiscussion)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BareDeleteDiscussion(benchmark::State &state)
{
    bareDeletion(state, Shape::Discussion);
}
BENCHMARK(BareDeleteDiscussion)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(5);

void EngineDeleteChain(benchmark::State &state)
{
    engineDeletion(state, Shape::Chain);
}
BENCHMARK(EngineDeleteChain)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BareDeleteChain(benchmark::State &state)
{
    bareDeletion(state, Shape::Chain);
}
BENCHMARK(BareDeleteChain)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace discussion_deletion_benchmark
