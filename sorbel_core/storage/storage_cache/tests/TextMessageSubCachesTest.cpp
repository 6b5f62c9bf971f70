#include "MessageStoreFixture.h"

#include "IssueChartFilter.h"
#include "impl/DiscussionChartCache.h"
#include "impl/IssueChartCache.h"
#include "impl/SummaryChecksumCache.h"
#include "impl/UnreadTextMessagesSummaryCache.h"
#include "impl/UserIdsByRoomIdCache.h"

#include "serialization/ArgList.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <functional>
#include <limits>

using namespace storage_cache_impl;

namespace {

using UnreadMap = QMap<qint64, FlatSet<qint64>>;

class TextMessageSubCachesTest : public MessageStoreFixture
{
protected:
    // Stores the message and tells the sub-cache, as the text message cache does.
    template<typename Cache> void insert(Cache &cache, const TextMessage &textMessage)
    {
        m_textMessageDao->insertTextMessage(textMessage);
        cache.onInserted(textMessage);
    }
    template<typename Cache> void update(Cache &cache, const TextMessage &textMessage)
    {
        const TextMessage oldTextMessage
            = m_sqlTextMessageDao->selectTextMessageByTextMessageId(textMessage.textMessageId());
        m_textMessageDao->updateTextMessage(textMessage);
        cache.onUpdated(textMessage, oldTextMessage);
    }
    template<typename Cache> void remove(Cache &cache, qint64 textMessageId)
    {
        const TextMessage oldTextMessage
            = m_sqlTextMessageDao->selectTextMessageByTextMessageId(textMessageId);
        m_textMessageDao->deleteTextMessageByTextMessageId(textMessageId);
        cache.onDeleted(oldTextMessage);
    }
};

} // namespace

TEST_F(TextMessageSubCachesTest, UnreadSummariesFollowWritesOfCachedMembersOnly)
{
    UnreadTextMessagesSummaryCache cache(m_textMessageDao.get(), storage());
    insert(cache, message(1, 1, 1, 0, {1}));
    insert(cache, message(2, 1, 1, 0, {}));
    insert(cache, message(3, 2, 1, 0, {}));

    // User 1 is loaded with what the database holds; user 2 is never asked for.
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2}}, {2, {3}}}));
    EXPECT_EQ(m_textMessageDao->count("selectTextMessagePropertiesInRoomsOfUserId"), 1);
    EXPECT_EQ(cache.size(), 1);

    insert(cache, message(4, 1, 2, 0, {2})); // unread for member 1
    insert(cache, message(5, 3, 3, 0, {})); // room 3: user 1 is no member
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2, 4}}, {2, {3}}}));

    // Read by user 1 in an update: removed; the room 2 set empties and the room goes.
    update(cache, message(3, 2, 1, 0, {1}));
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2, 4}}}));
    // Not read any more: unread again.
    update(cache, message(3, 2, 1, 0, {}));
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2, 4}}, {2, {3}}}));
    EXPECT_EQ(m_textMessageDao->count("selectTextMessagePropertiesInRoomsOfUserId"), 1);

    // The first read of user 2 loads the messages written before it.
    EXPECT_EQ(cache.summaryByUserId(2).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {1, 2}}}));
    // A user without unread messages gets a non-null empty summary.
    const UnreadTextMessagesSummary empty = cache.summaryByUserId(4);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.unreadTextMessageIdsByRoomId().isEmpty());
    for (const qint64 userId : {1, 2, 3, 4}) {
        EXPECT_EQ(cache.summaryByUserId(userId),
            m_sqlTextMessageDao->selectTextMessagePropertiesInRoomsOfUserId(userId))
            << userId;
    }
}

TEST_F(TextMessageSubCachesTest, UnreadSummariesForgetDeletedAndReadMessages)
{
    UnreadTextMessagesSummaryCache cache(m_textMessageDao.get(), storage());
    for (qint64 id = 1; id <= 4; ++id)
        insert(cache, message(id, id <= 3 ? 1 : 2, 1, 0, {}));
    cache.summaryByUserId(1);
    cache.summaryByUserId(2);

    // User 2 leaves room 1 behind this sub-cache's back (the membership cache would make it
    // forget the user): the cached map keeps the room, and a delete still reaches it.
    m_userToRoomRelationDao->deleteUserToRoomRelationByUserIdAndRoomId(2, 1);
    remove(cache, 1);
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2, 3}}, {2, {4}}}));
    EXPECT_EQ(cache.summaryByUserId(2).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2, 3}}}));

    // Ids marked read by user 1 go from whichever room holds them; user 2 keeps them.
    cache.onTextMessagesMarkedAsRead(1, {3, 4, 99});
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2}}}));
    EXPECT_EQ(cache.summaryByUserId(2).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2, 3}}}));
    cache.onRoomMarkedAsRead(2, 1);
    EXPECT_TRUE(cache.summaryByUserId(2).unreadTextMessageIdsByRoomId().isEmpty());
    EXPECT_EQ(cache.summaryByUserId(1).unreadTextMessageIdsByRoomId(), (UnreadMap {{1, {2}}}));
    EXPECT_EQ(m_textMessageDao->count("selectTextMessagePropertiesInRoomsOfUserId"), 2);

    cache.clear();
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(TextMessageSubCachesTest, UnreadSummariesSnapshot)
{
    UnreadTextMessagesSummaryCache cache(m_textMessageDao.get(), storage());
    insert(cache, message(1, 1, 1, 0, {}));
    insert(cache, message(2, 2, 1, 0, {}));
    cache.summaryByUserId(1);
    cache.summaryByUserId(2);
    cache.summaryByUserId(4);

    UnreadTextMessagesSummaryCache restored(m_textMessageDao.get(), storage());
    ASSERT_TRUE(restored.fromByteArray(cache.toByteArray()));
    m_textMessageDao->reset();
    for (const qint64 userId : {1, 2, 4})
        EXPECT_EQ(restored.summaryByUserId(userId), cache.summaryByUserId(userId));
    EXPECT_EQ(m_textMessageDao->total(), 0);

    EXPECT_EQ(UnreadTextMessagesSummaryCache(m_textMessageDao.get(), storage()).toByteArray(), QByteArray());
    ASSERT_TRUE(restored.fromByteArray(QByteArray()));
    EXPECT_EQ(restored.size(), 0);

    // A summary that does not decode fails the load and keeps the content.
    ASSERT_TRUE(restored.fromByteArray(cache.toByteArray()));
    ArgList bad;
    bad.appendByteArray(UnreadTextMessagesSummary(7, {}).toByteArray());
    bad.appendByteArray(QByteArray("\x04\x01", 2));
    EXPECT_FALSE(restored.fromByteArray(bad.toByteArray()));
    EXPECT_EQ(restored.size(), 3);
    // An element that is no ByteArray reads as empty bytes, which give the null summary.
    ArgList notBytes;
    notBytes.appendInt64(1);
    EXPECT_FALSE(restored.fromByteArray(notBytes.toByteArray()));
    EXPECT_EQ(restored.size(), 3);
    test_support::LogCapture log;
    EXPECT_FALSE(restored.fromByteArray(QByteArray("\xff\x01", 2)));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Cannot create ArgList from QByteArray"));
    EXPECT_EQ(restored.size(), 3);
}

TEST_F(TextMessageSubCachesTest, ChecksumsAreComputedOncePerRoomAndPageSize)
{
    for (qint64 id = 1; id <= 120; ++id)
        m_textMessageDao->insertTextMessage(message(id, id % 2 + 1, 1, 0, {}, 1000 + id));
    SummaryChecksumCache<TextMessageDao> cache(m_textMessageDao.get());

    const QByteArray room1By50 = cache.checksum(1, 50);
    EXPECT_EQ(room1By50, m_sqlTextMessageDao->selectTextMessageSummaryChecksumByRoomId(1, 50));
    EXPECT_EQ(room1By50.size(), 20);
    EXPECT_EQ(cache.checksum(1, 50), room1By50);
    EXPECT_EQ(m_textMessageDao->count("selectTextMessageIdToLastModifiedMapByRoomId"), 1);
    const QByteArray room1By100 = cache.checksum(1, 100);
    EXPECT_EQ(room1By100, m_sqlTextMessageDao->selectTextMessageSummaryChecksumByRoomId(1, 100));
    EXPECT_NE(room1By100, room1By50);
    EXPECT_EQ(m_textMessageDao->count("selectTextMessageIdToLastModifiedMapByRoomId"), 2);
    cache.checksum(2, 50);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(m_textMessageDao->count("selectTextMessageSummaryChecksumByRoomId"), 0);

    // A write in room 2 drops room 2 only; one in room 1 drops both page sizes.
    cache.onInserted(message(121, 2));
    cache.checksum(1, 50);
    cache.checksum(1, 100);
    EXPECT_EQ(m_textMessageDao->count("selectTextMessageIdToLastModifiedMapByRoomId"), 3);
    cache.onUpdated(message(1, 1), message(1, 1));
    cache.checksum(1, 50);
    cache.checksum(1, 100);
    EXPECT_EQ(m_textMessageDao->count("selectTextMessageIdToLastModifiedMapByRoomId"), 5);

    // Snapshot: the nested form, loaded into a fresh cache, answers without a map read.
    SummaryChecksumCache<TextMessageDao> restored(m_textMessageDao.get());
    ASSERT_TRUE(restored.fromByteArray(cache.toByteArray()));
    m_textMessageDao->reset();
    EXPECT_EQ(restored.checksum(1, 50), room1By50);
    EXPECT_EQ(restored.checksum(1, 100), room1By100);
    EXPECT_EQ(m_textMessageDao->total(), 0);
}

TEST_F(TextMessageSubCachesTest, SenderIdsFollowInsertsAndMoves)
{
    UserIdsByRoomIdCache cache(m_textMessageDao.get());
    insert(cache, message(1, 1, 1));
    EXPECT_EQ(cache.userIdsByRoomId(1), (FlatSet<qint64> {1}));
    EXPECT_EQ(cache.userIdsByRoomId(3), FlatSet<qint64>());
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 2);

    insert(cache, message(2, 1, 2));
    insert(cache, message(3, 3, 4));
    EXPECT_EQ(cache.userIdsByRoomId(1), (FlatSet<qint64> {1, 2}));
    EXPECT_EQ(cache.userIdsByRoomId(3), (FlatSet<qint64> {4}));
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 2);

    // Same keys and parent: nothing is dropped.
    update(cache, message(2, 1, 2, 0, {1}));
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 2);
    // A new sender: the room is reloaded and holds the new sender only.
    update(cache, message(2, 1, 3));
    EXPECT_EQ(cache.userIdsByRoomId(1), (FlatSet<qint64> {1, 3}));
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 3);
    // A delete drops the room: the sender of the last deleted message disappears.
    remove(cache, 3);
    EXPECT_EQ(cache.userIdsByRoomId(3), FlatSet<qint64>());
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 4);
}

// A slice of a room's senders comes from the table, without loading the room, until the room is
// loaded, and from memory afterwards: the same ids either way. A message into a room that is not
// loaded reads nothing; one into a loaded room joins its senders.
TEST_F(TextMessageSubCachesTest, SenderSlicesReadTheTableUntilTheRoomIsLoaded)
{
    UserIdsByRoomIdCache cache(m_textMessageDao.get());
    qint64 id = 0;
    for (const qint64 senderId : {3, 1, 4, 1})
        insert(cache, message(++id, 1, senderId));
    insert(cache, message(++id, 2, 2));
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 0) << "a message loaded its room";

    struct Case
    {
        qint64 afterUserId;
        int limit;
        QList<qint64> slice;
    };
    const Case cases[] = {
        {std::numeric_limits<qint64>::min(), 2, {1, 3}},
        {1, 2, {3, 4}},
        {3, 10, {4}},
        {4, 3, {}},
        {std::numeric_limits<qint64>::min(), 0, {}},
    };
    const auto expectSlices = [&](const char *from) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << from << ": after " << c.afterUserId << ", " << c.limit);
            EXPECT_EQ(cache.userIdsByRoomIdAfter(1, c.afterUserId, c.limit).values(), c.slice);
        }
    };
    expectSlices("the table");
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomIdAfter"), 5);
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 0) << "a slice loaded the room";

    EXPECT_EQ(cache.userIdsByRoomId(1), (FlatSet<qint64> {1, 3, 4}));
    expectSlices("memory");
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomIdAfter"), 5)
        << "a loaded room read the table";

    insert(cache, message(++id, 1, 2));
    EXPECT_EQ(cache.userIdsByRoomIdAfter(1, 1, 2).values(), (QList<qint64> {2, 3}));
    EXPECT_EQ(m_textMessageDao->count("selectSenderUserIdsByRoomId"), 1);
}

TEST_F(TextMessageSubCachesTest, DiscussionChartsAreKeptInMemory)
{
    DiscussionChartCache cache(m_textMessageDao.get());
    const DiscussionChart emptyChart = cache.chartByRoomId(1);
    EXPECT_FALSE(emptyChart.isNull());
    EXPECT_EQ(emptyChart.roomId(), 1);
    EXPECT_TRUE(emptyChart.topLevelTextMessageIds().isEmpty());

    insert(cache, message(1, 1));
    insert(cache, message(2, 1, 1, 1));
    insert(cache, message(3, 2)); // room 2 is not cached
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.chartByRoomId(1), m_sqlTextMessageDao->selectDiscussionChartByRoomId(1));
    EXPECT_TRUE(cache.chartByRoomId(1).hasDiscussion(1));
    EXPECT_EQ(m_textMessageDao->count("selectDiscussionChartByRoomId"), 1);

    // Moving the discussion message to another parent, then deleting the last one.
    insert(cache, message(4, 1));
    update(cache, message(2, 1, 1, 4));
    EXPECT_FALSE(cache.chartByRoomId(1).hasDiscussion(1));
    EXPECT_EQ(cache.chartByRoomId(1), m_sqlTextMessageDao->selectDiscussionChartByRoomId(1));
    remove(cache, 2);
    EXPECT_FALSE(cache.chartByRoomId(1).hasDiscussion(4));
    EXPECT_EQ(cache.chartByRoomId(1), m_sqlTextMessageDao->selectDiscussionChartByRoomId(1));
    EXPECT_EQ(m_textMessageDao->count("selectDiscussionChartByRoomId"), 1);
}

// The database's chart lists as top-level only the messages whose parent id is below 1 and
// files every other message under its parent id, whatever that parent is.
TEST_F(TextMessageSubCachesTest, DiscussionChartsFollowTheDatabaseRuleForEveryParent)
{
    DiscussionChartCache cache(m_textMessageDao.get());
    insert(cache, message(1, 1));
    insert(cache, message(2, 1, 1, 1));
    insert(cache, message(9, 2));
    cache.chartByRoomId(1);
    struct Step
    {
        const char *what;
        std::function<void()> write;
    };
    const QList<Step> steps {
        {"the parent goes, its reply stays", [&] { remove(cache, 1); }},
        {"the orphan reply is edited", [&] { update(cache, message(2, 1, 1, 1, {}, 2000)); }},
        {"a reply to the reply", [&] { insert(cache, message(3, 1, 1, 2)); }},
        {"a reply to a message of another room", [&] { insert(cache, message(4, 1, 1, 9)); }},
        {"a reply to an id not stored yet", [&] { insert(cache, message(5, 1, 1, 50)); }},
        {"a reply moved under another reply", [&] { update(cache, message(4, 1, 1, 3)); }},
        {"a top-level message answered",
            [&] {
                insert(cache, message(6, 1));
                insert(cache, message(7, 1, 1, 6));
            }},
    };
    for (const Step &step : steps) {
        step.write();
        EXPECT_EQ(cache.chartByRoomId(1), m_sqlTextMessageDao->selectDiscussionChartByRoomId(1)) << step.what;
    }
    EXPECT_EQ(cache.chartByRoomId(1).topLevelTextMessageIds(), FlatSet<qint64>({6}));
    EXPECT_EQ(m_textMessageDao->count("selectDiscussionChartByRoomId"), 1);
}

TEST_F(TextMessageSubCachesTest, DiscussionChartsSnapshot)
{
    DiscussionChartCache cache(m_textMessageDao.get());
    insert(cache, message(1, 1));
    insert(cache, message(2, 1, 1, 1));
    cache.chartByRoomId(1);
    cache.chartByRoomId(2);

    DiscussionChartCache restored(m_textMessageDao.get());
    ASSERT_TRUE(restored.fromByteArray(cache.toByteArray()));
    m_textMessageDao->reset();
    EXPECT_EQ(restored.chartByRoomId(1), cache.chartByRoomId(1));
    EXPECT_EQ(restored.chartByRoomId(2), cache.chartByRoomId(2));
    EXPECT_EQ(m_textMessageDao->total(), 0);

    // A list that ends after a room id fails without a log of its own; the content stays.
    ArgList truncated;
    ASSERT_TRUE(ArgList::fromByteArray(cache.toByteArray(), &truncated));
    truncated.removeLast();
    test_support::LogCapture log;
    EXPECT_FALSE(restored.fromByteArray(truncated.toByteArray()));
    EXPECT_EQ(restored.size(), 2);
    EXPECT_TRUE(log.lines().isEmpty());
    // A chart filed under another room is refused.
    ArgList misfiled;
    misfiled.appendInt64(2);
    misfiled.appendByteArray(cache.chartByRoomId(1).toByteArray());
    EXPECT_FALSE(restored.fromByteArray(misfiled.toByteArray()));
    EXPECT_EQ(restored.chartByRoomId(2), cache.chartByRoomId(2));
}

TEST_F(TextMessageSubCachesTest, IssueChartsAreDroppedByIssueWritesOnly)
{
    IssueChartCache cache(m_textMessageDao.get(), storage());
    insert(cache, message(1, 1, 1, 0, {}, 1000, TextMessageType::Issue));
    const IssueChartFilter everyRoom;
    const IssueChartFilter allRoomsListed({}, {1, 2, 3}, {}, {}, {}, {}, false);
    const IssueChart chart = cache.chart(everyRoom);
    EXPECT_EQ(
        chart, m_sqlTextMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(allRoomsListed));
    EXPECT_EQ(cache.chart(allRoomsListed), chart);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(m_textMessageDao->count("selectTextMessagePropertiesByTextMessageTypeAndRoomIds"), 1);

    insert(cache, message(2, 1));
    update(cache, message(2, 1, 1, 0, {1}));
    remove(cache, 2);
    EXPECT_EQ(cache.size(), 1);

    struct Step
    {
        const char *name;
        std::function<void()> write;
    };
    const QList<Step> steps {
        {"insert issue", [&] { insert(cache, message(3, 2, 1, 0, {}, 1000, TextMessageType::Issue)); }},
        {"update issue", [&] { update(cache, message(3, 2, 1, 0, {1}, 1000, TextMessageType::Issue)); }},
        {"issue becomes regular", [&] { update(cache, message(3, 2, 1, 0, {1})); }},
        {"regular becomes issue",
            [&] { update(cache, message(3, 2, 1, 0, {1}, 1000, TextMessageType::Issue)); }},
        {"delete issue", [&] { remove(cache, 3); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        cache.chart(everyRoom);
        EXPECT_EQ(cache.size(), 1);
        step.write();
        EXPECT_EQ(cache.size(), 0);
    }
}

TEST_F(TextMessageSubCachesTest, KeysChosenByClientsAreBounded)
{
    m_textMessageDao->insertTextMessage(message(1, 1, 1, 0, {}, 1000, TextMessageType::Issue));

    // Page sizes per room: past the bound the room's earlier checksums are forgotten.
    SummaryChecksumCache<TextMessageDao> checksums(m_textMessageDao.get());
    const auto mapReads
        = [this] { return m_textMessageDao->count("selectTextMessageIdToLastModifiedMapByRoomId"); };
    for (int pageSize = 1; pageSize <= SummaryChecksumCache<TextMessageDao>::MaxPageSizesPerRoom; ++pageSize)
        checksums.checksum(1, pageSize);
    checksums.checksum(1, 1);
    EXPECT_EQ(mapReads(), SummaryChecksumCache<TextMessageDao>::MaxPageSizesPerRoom);
    checksums.checksum(1, 1000);
    checksums.checksum(1, 1000);
    EXPECT_EQ(mapReads(), SummaryChecksumCache<TextMessageDao>::MaxPageSizesPerRoom + 1);
    EXPECT_EQ(checksums.checksum(1, 1), m_sqlTextMessageDao->selectTextMessageSummaryChecksumByRoomId(1, 1));
    EXPECT_EQ(mapReads(), SummaryChecksumCache<TextMessageDao>::MaxPageSizesPerRoom + 2);

    // Issue filters: past the bound the cache starts afresh, and answers stay right.
    IssueChartCache charts(m_textMessageDao.get(), storage());
    for (qint64 userId = 1; userId <= IssueChartCache::MaxCachedFilters; ++userId)
        charts.chart(IssueChartFilter({userId}, {1}, {}, {}, {}, {}, false));
    EXPECT_EQ(charts.size(), IssueChartCache::MaxCachedFilters);
    const IssueChartFilter one({1}, {1}, {}, {}, {}, {}, true);
    EXPECT_EQ(
        charts.chart(one), m_sqlTextMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(one));
    EXPECT_EQ(charts.size(), 1);
}
