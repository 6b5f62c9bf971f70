/*
 * Checks that caches placed over a real SQLite storage give the same answers as the database below
 * them. Each test writes through a cache and reads back both through it and through the wrapped
 * data-access object, so a write that stayed in memory or an answer that differs from the table
 * would show. Pictures and local data items are covered for plain round trips, and users also for
 * renames, a refused write and a clear. Each test has its own folder and database file, so no rows
 * carry over.
 */
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "RoomPictureDao.h"
#include "StorageImpl.h"
#include "UserDao.h"
#include "UserPictureDao.h"

#include "impl/LocalDataItemCache.h"
#include "impl/RoomPictureCache.h"
#include "impl/UserCache.h"
#include "impl/UserPictureCache.h"

#include "exceptions/DataLayerException.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace storage_cache_impl;

namespace {

// Users made here differ only in id and name, so a refused insert in these tests comes down to the
// name.
User passThroughUser(qint64 userId, const QString &userName)
{
    return User(userId, userName, QString(), UserStatus::Active, false, UserProperties(), 1000, 1000);
}

// The caches over the SQLite storage itself: what passes through must come back exactly as
// the database answers.
class PassThroughCachesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_storage = std::make_unique<StorageImpl>(m_folder.filePath(QStringLiteral("storage.sqlite")));
    }

    // Declared before the storage and therefore destroyed after it, so the folder object is still
    // there while the database closes.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StorageImpl> m_storage;
};

} // namespace

TEST_F(PassThroughCachesTest, PicturesGoStraightToTheDatabase)
{
    // The users and the room are stored first because the pictures refer to them by id. User 2
    // stays without a picture to serve as the missing case.
    UserCache users(m_storage->userDao());
    users.insertOrReplaceUser(passThroughUser(1, QStringLiteral("ann")));
    users.insertOrReplaceUser(passThroughUser(2, QStringLiteral("bob")));
    m_storage->roomDao()->insertOrReplaceRoom(
        Room(4, RoomType::Private, QStringLiteral("room"), RoomProperties(), 1000, 1000));

    UserPictureDao *userPictureDao = m_storage->userPictureDao();
    UserPictureCache userPictures(userPictureDao);
    const UserPicture picture(1, QByteArray("png bytes"), UserPictureProperties(), 1000, 2000);
    userPictures.insertOrReplaceUserPicture(picture);
    // Asking the wrapped object directly shows that the write reached the table; the next line
    // asks the cache the same question.
    EXPECT_EQ(userPictureDao->selectUserPictureByUserId(1), picture);
    EXPECT_EQ(userPictures.selectUserPictureByUserId(1), picture);
    EXPECT_TRUE(userPictures.selectUserPictureByUserId(2).isNull());
    EXPECT_EQ(userPictures.selectLastModifiedByUserId(1), 2000);
    // A missing picture gives -1 as its last-modified time, where the full select gives a null
    // picture.
    EXPECT_EQ(userPictures.selectLastModifiedByUserId(2), -1);
    // One id with a picture and one without: the bulk answer is compared with the database's own,
    // whatever form that takes for the missing one.
    EXPECT_EQ(userPictures.selectLastModifiedByUserIds({1, 2}),
        userPictureDao->selectLastModifiedByUserIds({1, 2}));
    EXPECT_EQ(userPictures.selectUserPictureCount(), 1);
    // The text shows 0 although one picture is stored and has just been read through the cache.
    EXPECT_EQ(userPictures.toString(), QStringLiteral("UserPictureCache[0]"));
    userPictures.deleteUserPictureByUserId(1);
    // The delete went through the cache, and the count is taken from the table itself.
    EXPECT_EQ(userPictureDao->selectUserPictureCount(), 0);

    RoomPictureDao *roomPictureDao = m_storage->roomPictureDao();
    RoomPictureCache roomPictures(roomPictureDao);
    const RoomPicture roomPicture(4, QByteArray("jpeg"), RoomPictureProperties(), 1000, 3000);
    roomPictures.insertOrReplaceRoomPicture(roomPicture);
    EXPECT_EQ(roomPictureDao->selectRoomPictureByRoomId(4), roomPicture);
    EXPECT_EQ(roomPictures.selectRoomPictureByRoomId(4), roomPicture);
    EXPECT_EQ(roomPictures.selectLastModifiedByRoomId(4), 3000);
    // Room 5 does not exist, so this covers an unknown id next to a known one.
    EXPECT_EQ(roomPictures.selectLastModifiedByRoomIds({4, 5}),
        roomPictureDao->selectLastModifiedByRoomIds({4, 5}));
    EXPECT_EQ(roomPictures.selectRoomPictureCount(), 1);
    EXPECT_EQ(roomPictures.toString(), QStringLiteral("RoomPictureCache[0]"));
    roomPictures.deleteRoomPictureByRoomId(4);
    EXPECT_TRUE(roomPictureDao->selectRoomPictureByRoomId(4).isNull());
}

TEST_F(PassThroughCachesTest, LocalDataItemsGoStraightToTheDatabase)
{
    LocalDataItemDao *dao = m_storage->localDataItemDao();
    LocalDataItemCache cache(dao);
    EXPECT_EQ(cache.toString(), QStringLiteral("LocalDataItemCache[Empty]"));

    const qint64 firstId = cache.nextLocalDataItemId();
    const qint64 secondId = cache.nextLocalDataItemId();
    // Ids drawn one after the other must be consecutive, even before any row that uses them is
    // stored.
    EXPECT_EQ(secondId, firstId + 1);
    const LocalDataItem first(firstId, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray("a"));
    const LocalDataItem second(secondId, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray("b"));
    // Stored in reverse on purpose: the expected list below starts with the first item, so the
    // result cannot simply follow the order of insertion.
    cache.insertOrReplaceLocalDataItem(second);
    cache.insertOrReplaceLocalDataItem(first);
    EXPECT_EQ(cache.selectLocalDataItemByLocalDataItemId(firstId), first);
    EXPECT_EQ(dao->selectLocalDataItemByLocalDataItemId(secondId), second);
    // The last argument limits the number of items: -1 returns both, while 1 in the next check
    // returns only the item with the lower id.
    EXPECT_EQ(cache.selectLocalDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps, -1),
        QList<LocalDataItem>({first, second}));
    EXPECT_EQ(cache.selectLocalDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps, 1),
        QList<LocalDataItem>({first}));

    cache.deleteLocalDataItemByLocalDataItemId(firstId);
    EXPECT_TRUE(dao->selectLocalDataItemByLocalDataItemId(firstId).isNull());
    // The second item is still stored at this point, so the delete by type has a row to remove.
    cache.deleteLocalDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps);
    EXPECT_TRUE(
        dao->selectLocalDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps, -1).isEmpty());
}

TEST_F(PassThroughCachesTest, UserCacheFollowsTheDatabaseThroughRenamesAndRefusals)
{
    UserCache cache(m_storage->userDao());
    cache.insertOrReplaceUser(passThroughUser(5, QStringLiteral("A")));
    cache.insertOrReplaceUser(passThroughUser(6, QStringLiteral("C")));
    // The same id under a new name: the lookup by the old name must stop finding user 5, not only
    // the lookup by the new name start to.
    cache.insertOrReplaceUser(passThroughUser(5, QStringLiteral("B")));
    EXPECT_TRUE(cache.selectUserByUserName(QStringLiteral("A")).isNull());
    EXPECT_EQ(cache.selectUserByUserName(QStringLiteral("B")).userId(), 5);

    // The database refuses a name that another passThroughUser has: the cache stays as the database is.
    EXPECT_THROW(cache.insertOrReplaceUser(passThroughUser(6, QStringLiteral("B"))), DataLayerException);
    // Had the cache taken the refused row before the database answered, B would now lead to user 6
    // and C to nobody.
    EXPECT_EQ(cache.selectUserByUserName(QStringLiteral("B")).userId(), 5);
    EXPECT_EQ(cache.selectUserByUserName(QStringLiteral("C")).userId(), 6);
    EXPECT_EQ(cache.selectAllUsers(), m_storage->userDao()->selectAllUsers());

    cache.deleteUserByUserId(5);
    cache.clear();
    // Checked after both the delete and the clear, so the cache must agree with the table without
    // bringing user 5 back.
    EXPECT_EQ(cache.selectAllUsers(), m_storage->userDao()->selectAllUsers());
    EXPECT_TRUE(cache.selectUserByUserName(QStringLiteral("B")).isNull());
}
