// History synchronisation of one room of 1,000,000 messages through the storage cache and
// through the bare SQLite storage below it: the summary checksum of the room's pages, one
// page of the id-to-last-modified map, one page of 50 messages by id, the discussion chart
// and a user's unread summary. Argument 0 reads the bare storage, 1 the warm cache; the
// ratio of the two is the cache's speed-up. MessageCacheResidentMemory reports what the warm
// cache holds in resident memory and how long warming it took.
//
// The room is built once, on first use, in a temporary folder (a top-level message followed
// by nine discussion messages, over and over; read by user 2 throughout and by user 1 except
// for the newest 1,000 messages).

#include "BenchmarkSupport.h"
#include "Room.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <memory>

namespace {

constexpr qint64 roomId = 1;
constexpr qint64 cachedMessagesInRoom = 1'000'000;
constexpr qint64 cachedUnreadByUserOne = 1'000;
constexpr int cachedPageSize = 50;

using benchmark_support::ensureApplication;

// The resident memory of the process in MiB, after handing freed heap memory back.
using benchmark_support::residentMiB;

TextMessage makeCachedMessage(qint64 textMessageId, qint64 sequenceNumber)
{
    const qint64 parentTextMessageId = sequenceNumber % 10 == 0 ? 0 : textMessageId - sequenceNumber % 10;
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(2, 1'000'000 + sequenceNumber);
    if (sequenceNumber < cachedMessagesInRoom - cachedUnreadByUserOne)
        properties.m_textMessageReadTimestamps.insert(1, 1'000'000 + sequenceNumber);
    const qint64 createdUtcMillis = 1'700'000'000'000 + sequenceNumber * 1000;
    return TextMessage(textMessageId, 1 + sequenceNumber % 3, roomId, parentTextMessageId,
        TextMessageType::Regular, TextMarkupType::TextMarkdown,
        QStringLiteral("Message number %1 of the room, with a few words of text.").arg(sequenceNumber),
        properties, createdUtcMillis, createdUtcMillis);
}

// The SQLite storage with the big room and the caching storage over it, built once.
class CachedRoom
{
public:
    static CachedRoom &instance()
    {
        static CachedRoom room;
        return room;
    }

    // Argument 0: the bare storage; 1: the caching storage.
    TextMessageDao *textMessageDao(const benchmark::State &state)
    {
        return state.range(0) == 0 ? m_bare->textMessageDao() : m_cache->textMessageDao();
    }
    qint64 middleTextMessageId() const { return m_firstTextMessageId + cachedMessagesInRoom / 2; }

    double cacheResidentMiB() const { return m_cacheResidentMiB; }
    qint64 warmUpMillis() const { return m_warmUpMillis; }
    qint64 snapshotBytes() const { return m_snapshotBytes; }

private:
    CachedRoom()
    {
        ensureApplication();
        m_bare = new StorageImpl(m_folder.filePath("storage.sqlite"));
        m_bare->database()->exec("PRAGMA synchronous = OFF");
        m_bare->userDao()->insertOrReplaceUser(
            User(1, "user1", "hash", UserStatus::Active, false, UserProperties(), 1, 1));
        m_bare->userDao()->insertOrReplaceUser(
            User(2, "user2", "hash", UserStatus::Active, false, UserProperties(), 1, 1));
        m_bare->userDao()->insertOrReplaceUser(
            User(3, "user3", "hash", UserStatus::Active, false, UserProperties(), 1, 1));
        m_bare->roomDao()->insertOrReplaceRoom(
            Room(roomId, RoomType::Public, "big room", RoomProperties(), 1, 1));
        for (qint64 userId = 1; userId <= 3; ++userId) {
            m_bare->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
        TextMessageDao *dao = m_bare->textMessageDao();
        for (qint64 sequenceNumber = 0; sequenceNumber < cachedMessagesInRoom; ++sequenceNumber) {
            const qint64 textMessageId = dao->nextTextMessageId();
            if (sequenceNumber == 0)
                m_firstTextMessageId = textMessageId;
            dao->insertTextMessage(makeCachedMessage(textMessageId, sequenceNumber));
            if (sequenceNumber % 10'000 == 9'999)
                QCoreApplication::processEvents(); // the storage commits the turn's transaction
        }
        QCoreApplication::processEvents();

        const double residentBefore = residentMiB();
        QElapsedTimer timer;
        timer.start();
        m_cache = StorageCache::create(m_bare, nullptr);
        TextMessageDao *cached = m_cache->textMessageDao();
        cached->selectTextMessageSummaryChecksumByRoomId(roomId, cachedPageSize);
        cached->selectDiscussionChartByRoomId(roomId);
        for (qint64 userId = 1; userId <= 3; ++userId)
            cached->selectTextMessagePropertiesInRoomsOfUserId(userId);
        FlatSet<qint64> recentIds;
        for (qint64 id = m_firstTextMessageId + cachedMessagesInRoom - 10'240;
             id < m_firstTextMessageId + cachedMessagesInRoom; ++id)
            recentIds.insert(id);
        cached->selectTextMessagesByTextMessageIds(recentIds);
        m_warmUpMillis = timer.elapsed();
        m_cacheResidentMiB = residentMiB() - residentBefore;
        m_snapshotBytes = static_cast<storage_cache_impl::StorageCacheImpl *>(m_cache)->toByteArray().size();
    }

    QTemporaryDir m_folder;
    StorageImpl *m_bare = nullptr; // owned by the cache
    StorageCache *m_cache = nullptr; // lives until the process ends, like the application
    qint64 m_firstTextMessageId = 0;
    double m_cacheResidentMiB = 0;
    qint64 m_warmUpMillis = 0;
    qint64 m_snapshotBytes = 0;
};

// What a client asks first when it synchronises the room: the checksum over all pages.
void MessageCacheSummaryChecksum(benchmark::State &state)
{
    TextMessageDao *dao = CachedRoom::instance().textMessageDao(state);
    for (auto _ : state) {
        const QByteArray checksum = dao->selectTextMessageSummaryChecksumByRoomId(roomId, cachedPageSize);
        if (checksum.size() != 20)
            state.SkipWithError("no checksum");
        benchmark::DoNotOptimize(checksum);
    }
}
BENCHMARK(MessageCacheSummaryChecksum)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One page of the id-to-last-modified map in the middle of the room, with its checksum.
void MessageCacheIdMapPage(benchmark::State &state)
{
    CachedRoom &room = CachedRoom::instance();
    TextMessageDao *dao = room.textMessageDao(state);
    const EntityIdRange range(room.middleTextMessageId(), room.middleTextMessageId() + cachedPageSize - 1);
    for (auto _ : state) {
        const EntityIdToLastModifiedMap map
            = dao->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(roomId, range);
        if (map.size() != cachedPageSize)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(map.toEntityPages(cachedPageSize).summaryChecksum());
    }
}
BENCHMARK(MessageCacheIdMapPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The 50 messages of a page that differs, by id, among the most recent ones (held by the
// cache's recently-used messages once read).
void MessageCacheMessagePage(benchmark::State &state)
{
    CachedRoom &room = CachedRoom::instance();
    TextMessageDao *dao = room.textMessageDao(state);
    FlatSet<qint64> ids;
    const qint64 first = room.middleTextMessageId() + cachedMessagesInRoom / 2 - 5 * cachedPageSize;
    for (qint64 id = first; id < first + cachedPageSize; ++id)
        ids.insert(id);
    for (auto _ : state) {
        const TextMessageSet page = dao->selectTextMessagesByTextMessageIds(ids);
        if (page.size() != cachedPageSize)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(MessageCacheMessagePage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void MessageCacheDiscussionChart(benchmark::State &state)
{
    TextMessageDao *dao = CachedRoom::instance().textMessageDao(state);
    for (auto _ : state) {
        const DiscussionChart chart = dao->selectDiscussionChartByRoomId(roomId);
        if (chart.topLevelTextMessageIds().size() != cachedMessagesInRoom / 10)
            state.SkipWithError("wrong chart");
        benchmark::DoNotOptimize(chart);
    }
}
BENCHMARK(MessageCacheDiscussionChart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void MessageCacheUnreadSummary(benchmark::State &state)
{
    TextMessageDao *dao = CachedRoom::instance().textMessageDao(state);
    for (auto _ : state) {
        const UnreadTextMessagesSummary summary = dao->selectTextMessagePropertiesInRoomsOfUserId(1);
        if (summary.unreadTextMessageCount(roomId) != cachedUnreadByUserOne)
            state.SkipWithError("wrong unread count");
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(MessageCacheUnreadSummary)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The resident memory that the warm cache of the room takes (its id-to-last-modified map,
// checksums, discussion chart, three unread summaries and 10,240 recent messages), how long
// warming it from the database took, and the size of the snapshot it would save.
void MessageCacheResidentMemory(benchmark::State &state)
{
    CachedRoom &room = CachedRoom::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(room.cacheResidentMiB());
    state.counters["cacheResidentMiB"] = room.cacheResidentMiB();
    state.counters["warmUpMs"] = double(room.warmUpMillis());
    state.counters["snapshotMiB"] = double(room.snapshotBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(MessageCacheResidentMemory)->Iterations(1);

} // namespace
