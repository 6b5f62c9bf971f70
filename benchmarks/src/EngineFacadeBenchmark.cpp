// The engine as the server runs it (the engine facade over the storage cache over the SQLite
// storage) beside the bare SQLite storage making the same storage calls, on two databases with
// the same content: 1,000 users, a public room of all 1,000 (room 1) and a room of 100,000
// messages with the same members (room 2), its messages read by user 1 except for the newest
// 100. Measured (the writes last, so that the reads see the same rooms in both databases):
// - EngineCreateTextMessageTurn / BareCreateTextMessageTurn: a turn of 100 messages written
//   field by field into room 1 by its members in turn, and the commit that ends the turn; the
//   bare storage makes the engine's calls (an id from the counter, the existing-message,
//   sender and room checks, the insert);
// - ...NewestPageAndChecksum: the 50 newest messages of room 2 and its summary checksum in
//   pages of 100; ...NewestPage: the page alone;
// - ...UnreadSummary: the unread messages of user 1 in his rooms; Cold empties the storage
//   cache before each call (not timed), Warm reads a loaded cache.
//
// Both databases are built once, on first use, in temporary folders.

#include "BenchmarkSupport.h"
#include "DroppedLogLines.h"
#include "EngineImpl.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"
#include "UnreadTextMessagesSummary.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace engine_facade_benchmark {

constexpr qint64 memberCount = 1'000;
constexpr qint64 writeRoomId = 1;
constexpr qint64 bigRoomId = 2;
constexpr qint64 bigRoomMessageCount = 100'000;
constexpr qint64 unreadByReader = 100;
constexpr qint64 readerUserId = 1;
constexpr int messagesPerTurn = 100;
constexpr int pageSize = 50;
constexpr int checksumPageSize = 100;

using benchmark_support::commitTurn;

TextMessage bigRoomMessage(qint64 sequenceNumber)
{
    const qint64 textMessageId = sequenceNumber + 1;
    const qint64 senderUserId = 2 + sequenceNumber % (memberCount - 1);
    const qint64 createdUtcMillis = 1'700'000'000'000 + sequenceNumber * 1000;
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(senderUserId, createdUtcMillis);
    if (sequenceNumber < bigRoomMessageCount - unreadByReader)
        properties.m_textMessageReadTimestamps.insert(readerUserId, createdUtcMillis + 5000);
    return TextMessage(textMessageId, senderUserId, bigRoomId, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("Message number %1 of the big room").arg(sequenceNumber),
        properties, createdUtcMillis, createdUtcMillis);
}

// Users, rooms, memberships and the big room's messages, written straight to the SQLite storage.
void populate(StorageImpl *storage)
{
    for (qint64 userId = 1; userId <= memberCount; ++userId) {
        storage->userDao()->insertOrReplaceUser(User(storage->userDao()->nextUserId(),
            QStringLiteral("user%1").arg(userId), User::hashPassword(QStringLiteral("secret")),
            UserStatus::Active, userId == 1, UserProperties(), 1, 1));
    }
    for (const qint64 roomId : {writeRoomId, bigRoomId}) {
        storage->roomDao()->insertOrReplaceRoom(Room(storage->roomDao()->nextRoomId(), RoomType::Public,
            QStringLiteral("room%1").arg(roomId), RoomProperties(), 1, 1));
        for (qint64 userId = 1; userId <= memberCount; ++userId) {
            storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
    }
    commitTurn(storage);
    TextMessageDao *textMessageDao = storage->textMessageDao();
    for (qint64 sequenceNumber = 0; sequenceNumber < bigRoomMessageCount; ++sequenceNumber) {
        textMessageDao->nextTextMessageId();
        textMessageDao->insertTextMessage(bigRoomMessage(sequenceNumber));
        if (sequenceNumber % 10'000 == 9'999)
            commitTurn(storage);
    }
    commitTurn(storage);
}

struct Databases
{
    // The storage reports its turns and cache saves at Debug; the rest passes.
    benchmark_support::DroppedLogLines droppedLogLines {benchmark_support::DroppedLogLines::Kept::AboveDebug};
    QTemporaryDir engineFolder;
    QTemporaryDir bareFolder;
    // Owned by the engine through the storage cache.
    StorageImpl *engineStorage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    std::unique_ptr<StorageImpl> bareStorage;
    qint64 newestBigRoomMessageId = bigRoomMessageCount;

    Databases()
    {
        benchmark_support::ensureApplication();
        engineStorage = new StorageImpl(engineFolder.filePath(QStringLiteral("engine.db")));
        engineStorage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        populate(engineStorage);
        engine = std::make_unique<engine_impl::EngineImpl>(
            StorageCache::create(engineStorage, nullptr), nullptr);
        bareStorage = std::make_unique<StorageImpl>(bareFolder.filePath(QStringLiteral("bare.db")));
        bareStorage->database()->exec(QStringLiteral("PRAGMA synchronous = OFF"));
        populate(bareStorage.get());
    }

    ~Databases()
    {
        engine.reset();
        bareStorage.reset();
    }
};

Databases &databases()
{
    static Databases instance;
    return instance;
}

QString turnText(qint64 sequenceNumber)
{
    return QStringLiteral("A message written in a turn, number %1").arg(sequenceNumber);
}

void EngineNewestPageAndChecksum(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageEngine *textMessages = world.engine->textMessageEngine();
    const qint64 newerThan = world.newestBigRoomMessageId - pageSize;
    for (auto _ : state) {
        const TextMessageSet page = textMessages->textMessagesNewerThan(bigRoomId, newerThan, pageSize);
        const QByteArray checksum
            = textMessages->textMessageSummaryChecksumByRoomId(bigRoomId, checksumPageSize);
        if (page.size() != pageSize || checksum.size() != 20) {
            state.SkipWithError("unexpected page");
            return;
        }
        benchmark::DoNotOptimize(checksum.constData());
    }
}
BENCHMARK(EngineNewestPageAndChecksum)->Unit(benchmark::kMicrosecond);

void BareNewestPageAndChecksum(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageDao *textMessageDao = world.bareStorage->textMessageDao();
    const qint64 newerThan = world.newestBigRoomMessageId - pageSize;
    for (auto _ : state) {
        const TextMessageSet page
            = textMessageDao->selectTextMessagesNewerThan(bigRoomId, newerThan, pageSize);
        const QByteArray checksum
            = textMessageDao->selectTextMessageSummaryChecksumByRoomId(bigRoomId, checksumPageSize);
        if (page.size() != pageSize || checksum.size() != 20) {
            state.SkipWithError("unexpected page");
            return;
        }
        benchmark::DoNotOptimize(checksum.constData());
    }
}
BENCHMARK(BareNewestPageAndChecksum)->Unit(benchmark::kMicrosecond);

// The page alone: the checksum above is answered from memory by the storage cache but
// computed over the whole room by the bare storage.
void EngineNewestPage(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageEngine *textMessages = world.engine->textMessageEngine();
    const qint64 newerThan = world.newestBigRoomMessageId - pageSize;
    for (auto _ : state) {
        if (textMessages->textMessagesNewerThan(bigRoomId, newerThan, pageSize).size() != pageSize) {
            state.SkipWithError("unexpected page");
            return;
        }
    }
}
BENCHMARK(EngineNewestPage)->Unit(benchmark::kMicrosecond);

void BareNewestPage(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageDao *textMessageDao = world.bareStorage->textMessageDao();
    const qint64 newerThan = world.newestBigRoomMessageId - pageSize;
    for (auto _ : state) {
        if (textMessageDao->selectTextMessagesNewerThan(bigRoomId, newerThan, pageSize).size() != pageSize) {
            state.SkipWithError("unexpected page");
            return;
        }
    }
}
BENCHMARK(BareNewestPage)->Unit(benchmark::kMicrosecond);

void checkUnreadSummary(benchmark::State &state, const UnreadTextMessagesSummary &summary)
{
    const FlatSet<qint64> unread = summary.unreadTextMessageIdsByRoomId().value(bigRoomId);
    if (unread.size() != unreadByReader)
        state.SkipWithError("unexpected unread summary");
}

void EngineUnreadSummaryCold(benchmark::State &state)
{
    Databases &world = databases();
    for (auto _ : state) {
        state.PauseTiming();
        world.engine->clearStorageCache();
        state.ResumeTiming();
        checkUnreadSummary(
            state, world.engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(readerUserId));
    }
}
BENCHMARK(EngineUnreadSummaryCold)->Unit(benchmark::kMillisecond);

void EngineUnreadSummaryWarm(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageEngine *textMessages = world.engine->textMessageEngine();
    textMessages->textMessagePropertiesInRoomsOfUserId(readerUserId);
    for (auto _ : state)
        checkUnreadSummary(state, textMessages->textMessagePropertiesInRoomsOfUserId(readerUserId));
}
BENCHMARK(EngineUnreadSummaryWarm)->Unit(benchmark::kMicrosecond);

void BareUnreadSummary(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageDao *textMessageDao = world.bareStorage->textMessageDao();
    for (auto _ : state)
        checkUnreadSummary(state, textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(readerUserId));
}
BENCHMARK(BareUnreadSummary)->Unit(benchmark::kMillisecond);

void EngineCreateTextMessageTurn(benchmark::State &state)
{
    Databases &world = databases();
    TextMessageEngine *textMessages = world.engine->textMessageEngine();
    qint64 sequenceNumber = 0;
    for (auto _ : state) {
        for (int i = 0; i < messagesPerTurn; ++i, ++sequenceNumber) {
            textMessages->createTextMessage(1 + sequenceNumber % memberCount, writeRoomId, 0,
                TextMessageType::Regular, TextMarkupType::TextPlain, turnText(sequenceNumber),
                TextMessageProperties());
        }
        commitTurn(world.engineStorage);
    }
    state.SetItemsProcessed(state.iterations() * messagesPerTurn);
}
BENCHMARK(EngineCreateTextMessageTurn)->Unit(benchmark::kMicrosecond);

void BareCreateTextMessageTurn(benchmark::State &state)
{
    Databases &world = databases();
    StorageImpl *storage = world.bareStorage.get();
    qint64 sequenceNumber = 0;
    for (auto _ : state) {
        for (int i = 0; i < messagesPerTurn; ++i, ++sequenceNumber) {
            const qint64 userId = 1 + sequenceNumber % memberCount;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            TextMessageProperties properties;
            properties.m_lastEditedUtcMillis = now;
            properties.m_textMessageReadTimestamps.insert(userId, now);
            TextMessageDao *textMessageDao = storage->textMessageDao();
            const qint64 textMessageId = textMessageDao->nextTextMessageId();
            const TextMessage textMessage(textMessageId, userId, writeRoomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, turnText(sequenceNumber), properties, now, now);
            if (!textMessageDao->selectTextMessageByTextMessageId(textMessageId).isNull()
                || storage->userDao()->selectUserByUserId(userId).isNull()
                || storage->roomDao()->selectRoomByRoomId(writeRoomId).isNull()) {
                state.SkipWithError("a check failed");
                return;
            }
            textMessageDao->insertTextMessage(textMessage);
        }
        commitTurn(storage);
    }
    state.SetItemsProcessed(state.iterations() * messagesPerTurn);
}
BENCHMARK(BareCreateTextMessageTurn)->Unit(benchmark::kMicrosecond);

} // namespace engine_facade_benchmark
