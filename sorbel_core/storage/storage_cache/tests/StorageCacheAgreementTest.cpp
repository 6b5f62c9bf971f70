#include "EntityIdRange.h"
#include "Room.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The caching storage over a database, and the database's own answers beside it (through the
// wrapped storage, on the same connection), across orderly restarts.
class StorageCacheAgreementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        open();
        for (qint64 id = 1; id <= 2; ++id) {
            m_cache->userDao()->insertOrReplaceUser(User(id, QStringLiteral("user%1").arg(id),
                QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1000, 1000));
            m_cache->roomDao()->insertOrReplaceRoom(
                Room(id, RoomType::Public, QStringLiteral("room %1").arg(id), RoomProperties(), 1000, 1000));
        }
    }

    void open()
    {
        m_database = new StorageImpl(m_folder.filePath("storage.sqlite"));
        m_database->database()->exec("PRAGMA synchronous = OFF");
        m_cache = std::make_unique<storage_cache_impl::StorageCacheImpl>(m_database, nullptr);
    }

    // Saves the snapshot at shutdown and loads it at the next start, which must use it.
    void restart()
    {
        m_cache.reset();
        test_support::LogCapture log;
        open();
        EXPECT_TRUE(log.contains(QtDebugMsg, "🔥 CACHE LOADED"));
        EXPECT_FALSE(log.contains(QtCriticalMsg, ""));
    }

    void setMembership(qint64 userId, qint64 roomId, bool member)
    {
        UserToRoomRelationDao *dao = m_cache->userToRoomRelationDao();
        if (member)
            dao->insertOrReplaceUserToRoomRelation(UserToRoomRelation(userId, roomId, {}));
        else
            dao->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
    }

    static TextMessage message(qint64 id, qint64 roomId, qint64 parentId, const QString &text)
    {
        return TextMessage(id, 1, roomId, parentId, TextMessageType::Regular, TextMarkupType::TextPlain, text,
            TextMessageProperties(), 100 + id, 1000 + id);
    }

    UnreadTextMessagesSummary cachedUnread(qint64 userId)
    {
        return m_cache->textMessageDao()->selectTextMessagePropertiesInRoomsOfUserId(userId);
    }
    UnreadTextMessagesSummary storedUnread(qint64 userId)
    {
        return m_database->textMessageDao()->selectTextMessagePropertiesInRoomsOfUserId(userId);
    }

    test_support::TemporaryFolder m_folder;
    StorageImpl *m_database = nullptr; // owned by the cache
    std::unique_ptr<storage_cache_impl::StorageCacheImpl> m_cache;
};

// A user who joins a room sees its backlog as unread, a user who leaves keeps no unread messages
// of it; the cached summaries agree with the database at once and after an orderly restart.
TEST_F(StorageCacheAgreementTest, UnreadSummariesFollowJoinsAndLeaves)
{
    setMembership(1, 1, true);
    setMembership(2, 2, true);
    m_cache->textMessageDao()->insertTextMessage(message(1, 2, 0, "backlog"));
    for (const qint64 userId : {1, 2})
        ASSERT_EQ(cachedUnread(userId), storedUnread(userId)) << userId;
    EXPECT_EQ(cachedUnread(2).unreadTextMessageCount(2), 1);

    const auto expectAgreement = [this](const char *when) {
        for (const qint64 userId : {1, 2})
            EXPECT_EQ(cachedUnread(userId), storedUnread(userId)) << when << ", user " << userId;
    };
    setMembership(1, 2, true);
    setMembership(2, 2, false);
    expectAgreement("after the join and the leave");
    EXPECT_EQ(cachedUnread(1).unreadTextMessageCount(2), 1);
    EXPECT_EQ(cachedUnread(2).unreadTextMessageCount(2), 0);
    restart();
    EXPECT_TRUE(m_cache->toString().contains("m_unreadTextMessagesSummaryCache.size()=2"));
    expectAgreement("after a restart");

    // Back again, this time with both summaries warm from the snapshot.
    setMembership(1, 2, false);
    setMembership(2, 2, true);
    expectAgreement("after the second change");
    restart();
    expectAgreement("after a second restart");

    // A change of a membership's properties is no join: the summary stays cached.
    const QString before = m_cache->toString();
    UserToRoomRelationProperties properties;
    properties.m_isPinned = true;
    m_cache->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(2, 2, properties));
    EXPECT_TRUE(m_cache->toString().contains("m_unreadTextMessagesSummaryCache.size()=2"))
        << before.toStdString() << " -> " << m_cache->toString().toStdString();
}

// A range delete that takes a parent but not its later reply leaves the reply filed under the
// gone parent, which the database's chart does not list as top-level; editing the reply must
// not bring the parent back, nor may a reply to a reply or to a message of another room.
TEST_F(StorageCacheAgreementTest, DiscussionChartNeverMakesAGoneParentTopLevel)
{
    TextMessageDao *messages = m_cache->textMessageDao();
    messages->insertTextMessage(message(1, 1, 0, "parent"));
    messages->insertTextMessage(message(2, 1, 0, "other"));
    messages->insertTextMessage(message(3, 1, 1, "reply"));
    messages->insertTextMessage(message(4, 2, 0, "elsewhere"));
    messages->deleteTextMessagesByRoomIdAndIdRange(1, EntityIdRange(1, 1));
    const auto expectAgreement = [this](const char *when) {
        const DiscussionChart cached = m_cache->textMessageDao()->selectDiscussionChartByRoomId(1);
        EXPECT_EQ(cached, m_database->textMessageDao()->selectDiscussionChartByRoomId(1)) << when;
        EXPECT_FALSE(cached.topLevelTextMessageIds().contains(1)) << when;
    };
    expectAgreement("after the range delete");

    messages->updateTextMessage(message(3, 1, 1, "reply, edited"));
    expectAgreement("after the edit");
    messages->insertTextMessage(message(5, 1, 3, "reply to the reply"));
    messages->insertTextMessage(message(6, 1, 4, "reply to a message of room 2"));
    messages->updateTextMessage(message(5, 1, 3, "reply to the reply, edited"));
    expectAgreement("after the replies");
    EXPECT_FALSE(messages->selectDiscussionChartByRoomId(1).topLevelTextMessageIds().contains(3));
    EXPECT_TRUE(m_cache->toString().contains("m_discussionChartCache.size()=1"));
    restart();
    EXPECT_TRUE(m_cache->toString().contains("m_discussionChartCache.size()=1"));
    expectAgreement("after a restart");
}

} // namespace
