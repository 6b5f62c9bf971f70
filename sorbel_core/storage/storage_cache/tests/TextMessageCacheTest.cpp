/*
 * Checks that the text message cache agrees with the database after writes, failed writes, bulk
 * deletes and a snapshot round trip. The cache reads and writes through a counting DAO, while the
 * expected values come straight from the SQL DAO beneath it, so comparisons do not disturb the
 * counts. The tests first load sub-caches, then write, then compare: an entry that was not loaded
 * beforehand would simply be read fresh and could hide missing upkeep. Subclasses of the counting
 * DAO alter stored values or throw at chosen moments.
 */
#include "MessageStoreFixture.h"

#include "impl/TextMessageCache.h"

#include "exceptions/DataLayerException.h"
#include "serialization/ArgList.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <utility>

using storage_cache_impl::TextMessageCache;

namespace {

// The base text for comparisons; a test that expects some loaded entries replaces single sizes in
// a copy.
const QString emptyText
    = "TextMessageCache[m_textMessageHash.size()=0, m_textMessageIdToLastModifiedCache.size()=0, "
      "m_unreadTextMessagesSummaryCache.size()=0, m_textMessageSummaryChecksumCache.size()=0, "
      "m_userIdsByRoomIdCache.size()=0, m_discussionChartCache.size()=0, "
      "m_issueChartCache.size()=0]";

// Stores every updated message one millisecond later than it was given, as a database
// trigger or a concurrent writer might.
class ShiftingTextMessageDao : public CountingTextMessageDao
{
public:
    using CountingTextMessageDao::CountingTextMessageDao;

    void updateTextMessage(const TextMessage &textMessage) override
    {
        TextMessage shifted = textMessage;
        shifted.setLastModifiedUtcMillis(textMessage.lastModifiedUtcMillis() + 1);
        CountingTextMessageDao::updateTextMessage(shifted);
    }
};

// Marks the first message as read and then fails, as a statement that fails part-way through a
// read mark does; the first stamp stays in the turn's transaction.
class FailingReadMarkTextMessageDao : public CountingTextMessageDao
{
public:
    using CountingTextMessageDao::CountingTextMessageDao;

    void setReadTimestampByTextMessageIds(
        const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis) override
    {
        // The stamp is written before the exception, so the database has changed although the
        // caller sees a failure. The set must not be empty, because its first element is taken.
        CountingTextMessageDao::setReadTimestampByTextMessageIds(
            FlatSet<qint64> {textMessageIds.values().constFirst()}, readerUserId, readUtcMillis);
        throw DataLayerException(QStringLiteral("test"), QStringLiteral("disk I/O error"));
    }
    FlatSet<qint64> setReadTimestampByRoomId(
        qint64 roomId, qint64 readerUserId, qint64 readUtcMillis) override
    {
        const FlatSet<qint64> unreadTextMessageIds = selectTextMessagePropertiesInRoomsOfUserId(readerUserId)
                                                         .unreadTextMessageIdsByRoomId()
                                                         .value(roomId);
        // This virtual call reaches the override above, so marking a room also stamps one message
        // and then throws. With messages 2 and 3 unread, 2 is stamped and 3 stays unread.
        setReadTimestampByTextMessageIds(unreadTextMessageIds, readerUserId, readUtcMillis);
        return unreadTextMessageIds;
    }
};

// Takes every write, then fails the reads that follow it, as a database that runs out of memory
// or meets an I/O error right after a write would.
class FailingAfterWriteTextMessageDao : public CountingTextMessageDao
{
public:
    using CountingTextMessageDao::CountingTextMessageDao;

    void insertTextMessage(const TextMessage &textMessage) override
    {
        CountingTextMessageDao::insertTextMessage(textMessage);
        m_failReads = m_failAfterWrites;
    }
    void updateTextMessage(const TextMessage &textMessage) override
    {
        CountingTextMessageDao::updateTextMessage(textMessage);
        m_failReads = m_failAfterWrites;
    }
    TextMessage selectTextMessageByTextMessageId(qint64 textMessageId) override
    {
        // The exchange disarms the failure as it fires, so one read after a write throws and later
        // ones succeed. That lets a test compare the cache with the database straight after the
        // exception.
        if (std::exchange(m_failReads, false))
            throw DataLayerException(QStringLiteral("test"), QStringLiteral("out of memory"));
        return CountingTextMessageDao::selectTextMessageByTextMessageId(textMessageId);
    }

    // Off at first, so that a test can store messages and load the sub-caches before failures
    // begin.
    bool m_failAfterWrites = false;

private:
    bool m_failReads = false;
};

class TextMessageCacheTest : public MessageStoreFixture
{
protected:
    void SetUp() override
    {
        MessageStoreFixture::SetUp();
        m_cache = std::make_unique<TextMessageCache>(m_textMessageDao.get(), storage());
    }
    void TearDown() override
    {
        // The cache holds raw pointers to the DAO and the storage, so it goes before the base
        // class tears down the fixture.
        m_cache.reset();
        MessageStoreFixture::TearDown();
    }

    // Counts just what reaches the counting DAO, so a repeated read that leaves the number
    // unchanged was answered by the cache.
    int queries(const char *operation) const { return m_textMessageDao->count(QLatin1StringView(operation)); }

    // Loads one entry into each of the seven sub-caches.
    void fillEverySubCache()
    {
        // Callers store message 1 beforehand. The map and the checksum both use room 2, so the
        // checksum can be worked out from the map already loaded and no second map entry appears.
        m_cache->selectTextMessageByTextMessageId(1);
        m_cache->selectTextMessageIdToLastModifiedMapByRoomId(2);
        m_cache->selectTextMessagePropertiesInRoomsOfUserId(1);
        m_cache->selectTextMessageSummaryChecksumByRoomId(2, 10);
        m_cache->selectSenderUserIdsByRoomId(1);
        m_cache->selectDiscussionChartByRoomId(1);
        m_cache->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(IssueChartFilter());
    }

    std::unique_ptr<TextMessageCache> m_cache;
};

} // namespace

TEST_F(TextMessageCacheTest, InsertsAreCheckedAndNeverFillTheHash)
{
    EXPECT_EQ(m_cache->toString(), emptyText);
    m_cache->insertTextMessage(message(1, 1));
    // Nor does it load its room's senders.
    EXPECT_EQ(m_cache->toString(), emptyText);
    EXPECT_EQ(m_cache->selectTextMessageByTextMessageId(1), message(1, 1));
    EXPECT_EQ(queries("selectTextMessageByTextMessageId"), 3); // before, after, first read
    m_cache->selectTextMessageByTextMessageId(1);
    EXPECT_EQ(queries("selectTextMessageByTextMessageId"), 3);

    test_support::LogCapture log;
    // The same id with another room and sender is refused with a log entry, not an exception. The
    // insert count stays at 1 and the first message is kept.
    m_cache->insertTextMessage(message(1, 2, 3));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "TextMessage already exists in database."));
    EXPECT_EQ(queries("insertTextMessage"), 1);
    EXPECT_EQ(m_cache->selectTextMessageByTextMessageId(1), message(1, 1));
}

TEST_F(TextMessageCacheTest, UpdatesAndDeletesOfMissingMessagesWriteNothing)
{
    test_support::LogCapture log;
    m_cache->updateTextMessage(message(5, 1));
    m_cache->deleteTextMessageByTextMessageId(5);
    EXPECT_EQ(log.linesContaining("TextMessage not found in database.").size(), 2);
    EXPECT_EQ(queries("updateTextMessage"), 0);
    EXPECT_EQ(queries("deleteTextMessageByTextMessageId"), 0);
}

TEST_F(TextMessageCacheTest, WritesKeepEveryLoadedSubCacheCurrent)
{
    m_cache->insertTextMessage(message(1, 1, 1));
    m_cache->insertTextMessage(message(2, 2, 1, 0, {}, 1000, TextMessageType::Issue));
    fillEverySubCache();
    m_cache->selectTextMessageIdToLastModifiedMapByRoomId(1);
    m_cache->selectTextMessageSummaryChecksumByRoomId(1, 10);
    m_cache->selectTextMessagePropertiesInRoomsOfUserId(2);

    // Compares each kind of answer with a direct SQL read. The first call also loads what is still
    // missing, such as room 2's discussion chart, so later calls test that those entries were kept
    // up to date as well.
    const auto expectAgreement = [this] {
        for (const qint64 roomId : {1, 2}) {
            EXPECT_EQ(m_cache->selectTextMessageIdToLastModifiedMapByRoomId(roomId),
                m_sqlTextMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(roomId));
            EXPECT_EQ(m_cache->selectTextMessageSummaryChecksumByRoomId(roomId, 10),
                m_sqlTextMessageDao->selectTextMessageSummaryChecksumByRoomId(roomId, 10));
            EXPECT_EQ(m_cache->selectSenderUserIdsByRoomId(roomId),
                m_sqlTextMessageDao->selectSenderUserIdsByRoomId(roomId));
            EXPECT_EQ(m_cache->selectDiscussionChartByRoomId(roomId),
                m_sqlTextMessageDao->selectDiscussionChartByRoomId(roomId));
        }
        for (const qint64 userId : {1, 2}) {
            EXPECT_EQ(m_cache->selectTextMessagePropertiesInRoomsOfUserId(userId),
                m_sqlTextMessageDao->selectTextMessagePropertiesInRoomsOfUserId(userId));
        }
        // The direct query is given 1, 2 and 3 explicitly, while the cache gets a default filter
        // and must arrive at the same result.
        EXPECT_EQ(m_cache->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(IssueChartFilter()),
            m_sqlTextMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(
                IssueChartFilter({}, {1, 2, 3}, {}, {}, {}, {}, false)));
        // Ids 3 and 4 stay in the list after their deletion, so the answers for missing messages
        // have to agree too.
        for (const qint64 id : {1, 2, 3, 4})
            EXPECT_EQ(m_cache->selectTextMessageByTextMessageId(id),
                m_sqlTextMessageDao->selectTextMessageByTextMessageId(id));
    };

    m_cache->insertTextMessage(message(3, 1, 2, 1));
    m_cache->insertTextMessage(message(4, 2, 1, 0, {1}, 1000, TextMessageType::Issue));
    expectAgreement();
    m_cache->updateTextMessage(message(3, 1, 2, 1, {1, 2}, 3000));
    m_cache->updateTextMessage(message(2, 2, 1, 0, {}, 3000));
    expectAgreement();
    m_cache->deleteTextMessageByTextMessageId(3);
    m_cache->deleteTextMessageByTextMessageId(4);
    expectAgreement();
    // Each map, summary, chart and sender set was read from the database once.
    EXPECT_EQ(queries("selectTextMessageIdToLastModifiedMapByRoomId"), 2);
    EXPECT_EQ(queries("selectTextMessagePropertiesInRoomsOfUserId"), 2);
    EXPECT_EQ(queries("selectDiscussionChartByRoomId"), 2);
    // The cache makes checksums itself from the id-to-modified maps and does not ask the DAO for
    // them, yet they equal the SQL results above.
    EXPECT_EQ(queries("selectTextMessageSummaryChecksumByRoomId"), 0);
}

// The message is given with 2000 but stored with 2001, so reading it back does not match and an
// error is logged. The write has still happened, so the loaded entries must follow the stored row,
// not the argument.
TEST_F(TextMessageCacheTest, AnUpdateStoredDifferentlyLeavesWhatTheDatabaseHolds)
{
    ShiftingTextMessageDao shiftingDao(m_sqlTextMessageDao.get());
    TextMessageCache cache(&shiftingDao, storage());
    cache.insertTextMessage(message(1, 1, 1, 0, {}, 1000));
    EXPECT_EQ(cache.selectTextMessageIdToLastModifiedMapByRoomId(1), (EntityIdToLastModifiedMap {{1, 1000}}));
    const QByteArray checksumBefore = cache.selectTextMessageSummaryChecksumByRoomId(1, 10);
    cache.selectTextMessageByTextMessageId(1);

    test_support::LogCapture log;
    cache.updateTextMessage(message(1, 1, 1, 0, {1}, 2000));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Could not update TextMessage in database."));
    EXPECT_EQ(cache.selectTextMessageIdToLastModifiedMapByRoomId(1), (EntityIdToLastModifiedMap {{1, 2001}}));
    EXPECT_NE(cache.selectTextMessageSummaryChecksumByRoomId(1, 10), checksumBefore);
    EXPECT_EQ(cache.selectTextMessageSummaryChecksumByRoomId(1, 10),
        m_sqlTextMessageDao->selectTextMessageSummaryChecksumByRoomId(1, 10));
    EXPECT_EQ(cache.selectTextMessageByTextMessageId(1).lastModifiedUtcMillis(), 2001);
    EXPECT_TRUE(cache.selectTextMessagePropertiesInRoomsOfUserId(1).unreadTextMessageIdsByRoomId().isEmpty());
    // The single load dates from before the update, so the map entry was corrected in place and
    // not read again.
    EXPECT_EQ(shiftingDao.count("selectTextMessageIdToLastModifiedMapByRoomId"), 1);
}

// No message belongs to user 4 or room 3, so the deletes remove no rows and the sub-caches can be
// refilled in each round. They are emptied all the same, because a bulk delete does not work out
// which entries it affects.
TEST_F(TextMessageCacheTest, BulkDeletesEmptyEverySubCache)
{
    m_cache->insertTextMessage(message(1, 1, 1));
    m_cache->insertTextMessage(message(2, 2, 1));
    const QList<std::pair<const char *, std::function<void()>>> deletes {
        {"by user", [this] { m_cache->deleteTextMessagesByUserId(4); }},
        {"by room", [this] { m_cache->deleteTextMessagesByRoomId(3); }},
        {"by range", [this] { m_cache->deleteTextMessagesByRoomIdAndIdRange(3, EntityIdRange(1, 9)); }},
    };
    for (const auto &[name, bulkDelete] : deletes) {
        SCOPED_TRACE(name);
        fillEverySubCache();
        EXPECT_FALSE(m_cache->toString().contains("=0"));
        bulkDelete();
        EXPECT_EQ(m_cache->toString(), emptyText);
    }
    fillEverySubCache();
    m_cache->clear();
    EXPECT_EQ(m_cache->toString(), emptyText);
}

TEST_F(TextMessageCacheTest, ReadMarksEmptyTheHashOnly)
{
    m_cache->insertTextMessage(message(1, 1, 2));
    m_cache->insertTextMessage(message(2, 1, 2));
    m_cache->insertTextMessage(message(3, 2, 1));
    fillEverySubCache();
    m_cache->selectTextMessageByTextMessageId(2);
    // Resets the counts so that the zeros at the end cover the read marks alone.
    m_textMessageDao->reset();

    // The hash holds messages 1 and 2, yet marking message 1 empties it completely. Maps and
    // checksums stay, since a read mark does not change the last-modified times they are built on.
    m_cache->setReadTimestampByTextMessageIds({1}, 1, 7000);
    EXPECT_TRUE(m_cache->toString().contains("m_textMessageHash.size()=0"));
    EXPECT_TRUE(m_cache->toString().contains("m_textMessageIdToLastModifiedCache.size()=1"));
    EXPECT_TRUE(m_cache->toString().contains("m_textMessageSummaryChecksumCache.size()=1"));
    EXPECT_EQ(
        m_cache->selectTextMessageByTextMessageId(1).properties().m_textMessageReadTimestamps.value(1), 7000);
    EXPECT_EQ(m_cache->selectTextMessagePropertiesInRoomsOfUserId(1).unreadTextMessageIdsByRoomId(),
        (QMap<qint64, FlatSet<qint64>> {{1, {2}}, {2, {3}}}));

    // The returned set holds the newly marked messages: message 1 was already read, so of room 1
    // just message 2 is reported.
    EXPECT_EQ(m_cache->setReadTimestampByRoomId(1, 1, 8000), (FlatSet<qint64> {2}));
    EXPECT_EQ(m_cache->selectTextMessagePropertiesInRoomsOfUserId(1).unreadTextMessageIdsByRoomId(),
        (QMap<qint64, FlatSet<qint64>> {{2, {3}}}));
    EXPECT_EQ(m_cache->selectTextMessagePropertiesInRoomsOfUserId(1),
        m_sqlTextMessageDao->selectTextMessagePropertiesInRoomsOfUserId(1));
    // The unread summary was patched by both read marks and not reloaded, although it equals the
    // database's answer.
    EXPECT_EQ(queries("selectTextMessagePropertiesInRoomsOfUserId"), 0);
    EXPECT_EQ(queries("selectTextMessageIdToLastModifiedMapByRoomId"), 0);
}

// The first call stamps message 1 and throws, leaving 2 and 3 unread; the second stamps message 2
// and throws, leaving 3. A cache that kept its old entries because the call failed would still
// show 1 and 2 as unread, so a failed mark must not leave them in place.
TEST_F(TextMessageCacheTest, ReadMarkThatFailsPartWayLeavesNoStaleReadState)
{
    FailingReadMarkTextMessageDao failingDao(m_sqlTextMessageDao.get());
    TextMessageCache cache(&failingDao, storage());
    cache.insertTextMessage(message(1, 1, 2));
    cache.insertTextMessage(message(2, 1, 2));
    cache.insertTextMessage(message(3, 1, 2));
    const auto agreesWithTheDatabase = [&] {
        return cache.selectTextMessagePropertiesInRoomsOfUserId(1)
            == m_sqlTextMessageDao->selectTextMessagePropertiesInRoomsOfUserId(1)
            && cache.selectTextMessageByTextMessageId(1)
            == m_sqlTextMessageDao->selectTextMessageByTextMessageId(1)
            && cache.selectTextMessageByTextMessageId(2)
            == m_sqlTextMessageDao->selectTextMessageByTextMessageId(2);
    };
    // This check also loads the entries, so the failing calls below meet warm sub-caches that
    // could go stale.
    ASSERT_TRUE(agreesWithTheDatabase());

    EXPECT_THROW(cache.setReadTimestampByTextMessageIds({1, 2}, 1, 7000), DataLayerException);
    EXPECT_TRUE(agreesWithTheDatabase());
    EXPECT_THROW(cache.setReadTimestampByRoomId(1, 1, 8000), DataLayerException);
    EXPECT_TRUE(agreesWithTheDatabase());
    EXPECT_EQ(cache.selectTextMessagePropertiesInRoomsOfUserId(1).unreadTextMessageIdsByRoomId(),
        (QMap<qint64, FlatSet<qint64>> {{1, {3}}}));
}

// Both writes reach the database, and the read that checks them afterwards throws. By then message
// 2 is stored, so the room's loaded map, chart, summary and checksum would lack it if the
// exception simply skipped their upkeep. The update then moves it under message 1 with time 3000,
// which again must show in the cache.
TEST_F(TextMessageCacheTest, WriteWhoseUpkeepFailsLeavesNoSubCacheBehindTheDatabase)
{
    FailingAfterWriteTextMessageDao failingDao(m_sqlTextMessageDao.get());
    TextMessageCache cache(&failingDao, storage());
    cache.insertTextMessage(message(1, 1, 2));
    const auto agreesWithTheDatabase = [&] {
        return cache.selectTextMessageIdToLastModifiedMapByRoomId(1)
            == m_sqlTextMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(1)
            && cache.selectDiscussionChartByRoomId(1) == m_sqlTextMessageDao->selectDiscussionChartByRoomId(1)
            && cache.selectTextMessagePropertiesInRoomsOfUserId(1)
            == m_sqlTextMessageDao->selectTextMessagePropertiesInRoomsOfUserId(1)
            && cache.selectTextMessageSummaryChecksumByRoomId(1, 10)
            == m_sqlTextMessageDao->selectTextMessageSummaryChecksumByRoomId(1, 10);
    };
    ASSERT_TRUE(agreesWithTheDatabase());

    failingDao.m_failAfterWrites = true;
    EXPECT_THROW(cache.insertTextMessage(message(2, 1, 2)), DataLayerException);
    EXPECT_TRUE(agreesWithTheDatabase());
    EXPECT_THROW(cache.updateTextMessage(message(2, 1, 2, 1, {}, 3000)), DataLayerException);
    EXPECT_TRUE(agreesWithTheDatabase());
}

// A snapshot carries the unread summaries, the checksums and the discussion charts. The other four
// sub-caches were filled too, but they start empty in the restored cache and are loaded again on
// demand.
TEST_F(TextMessageCacheTest, SnapshotElement)
{
    m_cache->insertTextMessage(message(1, 1, 2));
    fillEverySubCache();
    const QByteArray element = m_cache->toByteArray();

    TextMessageCache restored(m_textMessageDao.get(), storage());
    ASSERT_TRUE(restored.fromByteArray(element));
    EXPECT_EQ(restored.toString(),
        QString(emptyText)
            .replace("m_unreadTextMessagesSummaryCache.size()=0", "m_unreadTextMessagesSummaryCache.size()=1")
            .replace(
                "m_textMessageSummaryChecksumCache.size()=0", "m_textMessageSummaryChecksumCache.size()=1")
            .replace("m_discussionChartCache.size()=0", "m_discussionChartCache.size()=1"));
    m_textMessageDao->reset();
    EXPECT_EQ(restored.selectTextMessagePropertiesInRoomsOfUserId(1),
        m_cache->selectTextMessagePropertiesInRoomsOfUserId(1));
    EXPECT_EQ(restored.selectDiscussionChartByRoomId(1), m_cache->selectDiscussionChartByRoomId(1));
    EXPECT_EQ(restored.selectTextMessageSummaryChecksumByRoomId(2, 10),
        m_cache->selectTextMessageSummaryChecksumByRoomId(2, 10));
    // Neither cache went to the DAO, so the restored one answered from the snapshot and not from
    // matching database reads.
    EXPECT_EQ(m_textMessageDao->total(), 0);

    ArgList longer;
    ASSERT_TRUE(ArgList::fromByteArray(element, &longer));
    // Arguments after the third are tolerated, whereas a missing one is refused at the end of this
    // test.
    longer.appendString("ignored");
    EXPECT_TRUE(restored.fromByteArray(longer.toByteArray()));

    ArgList empties;
    for (int i = 0; i < 3; ++i)
        empties.appendByteArray(QByteArray());
    // The cache still holds restored entries at this point, so ending up empty shows that loading
    // replaces the old content.
    ASSERT_TRUE(restored.fromByteArray(empties.toByteArray()));
    EXPECT_EQ(restored.toString(), emptyText);

    ArgList two;
    two.appendByteArray(QByteArray());
    two.appendByteArray(QByteArray());
    test_support::LogCapture log;
    EXPECT_FALSE(restored.fromByteArray(two.toByteArray()));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cannot read QByteArray by index 2"));
}
