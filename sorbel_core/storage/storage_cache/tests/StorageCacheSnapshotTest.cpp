/*
 * Checks that derived cache data survives a restart: destroying a cache writes a snapshot row into
 * the database file, and the next cache opened on that file consumes the row during construction.
 * Within a test the caches are linked by the file path alone, so one cache's scope ends before
 * rows are inspected or planted through a short-lived StorageImpl. The outcome of a load is read
 * from the log, the sizes in toString() and the rows left behind, so a log capture has to exist
 * before the cache is opened.
 */
#include "LocalDataItem.h"
#include "LocalDataItemDao.h"
#include "Room.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"

#include "serialization/ArgList.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <memory>

using storage_cache_impl::StorageCacheImpl;

namespace {

class StorageCacheSnapshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_path = m_folder.filePath("storage.sqlite");
    }

    // Opening also runs the snapshot load, because the constructor does that work. The cache
    // becomes the parent of the raw StorageImpl, so nothing here deletes it. Destroying the
    // returned cache saves a new snapshot.
    std::unique_ptr<StorageCacheImpl> openCache()
    {
        auto *storage = new StorageImpl(m_path);
        storage->database()->exec("PRAGMA synchronous = OFF");
        return std::make_unique<StorageCacheImpl>(storage, nullptr);
    }

    // The snapshot rows, read while no cache is open.
    QList<LocalDataItem> snapshotRows()
    {
        StorageImpl storage(m_path);
        return storage.localDataItemDao()->selectLocalDataItemsByDataType(
            LocalDataItemDataType::StorageCache, -1);
    }

    void putSnapshotRow(qint64 id, const QByteArray &data)
    {
        StorageImpl storage(m_path);
        storage.localDataItemDao()->insertOrReplaceLocalDataItem(
            LocalDataItem(id, LocalDataItemDataType::StorageCache, data));
    }

    // Builds a snapshot by hand in the order the loader reads it. The checksum is passed in rather
    // than computed so that a test can supply a wrong one.
    static QByteArray snapshot(qint16 version, const QByteArray &element, const QByteArray &checksum)
    {
        ArgList list;
        list.appendInt16(version);
        list.appendByteArray(element);
        list.appendByteArray(checksum);
        return list.toByteArray();
    }
    static QByteArray sha1(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }

    // Users 1 to 3, rooms 1 and 2 (users 1 and 2 in room 1, user 1 in room 2) and messages
    // 1 to 30, with a discussion under message 1.
    static void populate(Storage *storage)
    {
        for (qint64 id = 1; id <= 3; ++id) {
            storage->userDao()->insertOrReplaceUser(User(id, QStringLiteral("user%1").arg(id),
                QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1000, 1000));
        }
        for (qint64 id = 1; id <= 2; ++id) {
            storage->roomDao()->insertOrReplaceRoom(
                Room(id, RoomType::Public, QStringLiteral("room %1").arg(id), RoomProperties(), 1000, 1000));
        }
        for (const auto &[userId, roomId] : QList<std::pair<qint64, qint64>> {{1, 1}, {2, 1}, {1, 2}}) {
            storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        }
        // Message 12, for example, gets 1 as both its second and third argument, lies under
        // message 1 because 12 % 4 is 0, and carries user 1's read stamp because 12 % 3 is 0.
        // Message 13 gets 2 and 2, no discussion and no stamp, so the summaries have differences
        // to show.
        for (qint64 id = 1; id <= 30; ++id) {
            TextMessageProperties properties;
            if (id % 3 == 0)
                properties.m_textMessageReadTimestamps.insert(1, 5000);
            storage->textMessageDao()->insertTextMessage(
                TextMessage(id, 1 + id % 2, 1 + id % 2, id % 4 == 0 ? 1 : 0, TextMessageType::Regular,
                    TextMarkupType::TextPlain, QStringLiteral("text"), properties, 100 + id, 1000 + id));
        }
    }

    // Reads the persisted kinds of derived data of every user and room.
    static QList<QByteArray> derivedData(Storage *storage)
    {
        // The result has seven entries, three for the users and two for each room, in a fixed
        // order so that lists can be compared. On a cache these reads also fill the sub-caches
        // that a snapshot keeps.
        QList<QByteArray> data;
        for (const qint64 userId : {1, 2, 3})
            data.append(
                storage->textMessageDao()->selectTextMessagePropertiesInRoomsOfUserId(userId).toByteArray());
        for (const qint64 roomId : {1, 2}) {
            data.append(storage->textMessageDao()->selectDiscussionChartByRoomId(roomId).toByteArray());
            data.append(storage->textMessageDao()->selectTextMessageSummaryChecksumByRoomId(roomId, 7));
        }
        return data;
    }

    test_support::TemporaryFolder m_folder;
    QString m_path;
};

} // namespace

TEST_F(StorageCacheSnapshotTest, SavedAtShutdownAndRestoredAtTheNextStart)
{
    QList<QByteArray> saved;
    {
        auto *storage = new StorageImpl(m_path);
        auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
        EXPECT_EQ(storage->parent(), cache.get());
        EXPECT_EQ(cache->userSessionSnapshotDao(), storage->userSessionSnapshotDao());
        EXPECT_EQ(cache->databaseFilePathName(), m_path);
        // The message DAO is one stable object belonging to the cache, unlike the session snapshot
        // DAO above, which is the storage's own.
        EXPECT_EQ(cache->textMessageDao(), cache->textMessageDao());
        EXPECT_NE(cache->textMessageDao(), storage->textMessageDao());
        populate(cache.get());
        saved = derivedData(cache.get());
        const QString text = cache->toString();
        EXPECT_TRUE(text.startsWith("StorageCacheImpl[UserCache[")) << text.toStdString();
        EXPECT_TRUE(text.contains("], TextMessageCache[m_textMessageHash.size()=0, ")) << text.toStdString();
        EXPECT_TRUE(text.contains("], AttachmentCache[m_attachmentHash=AttachmentHash["))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("]]")) << text.toStdString();
    }
    ASSERT_EQ(snapshotRows().size(), 1);

    test_support::LogCapture log;
    auto cache = openCache();
    EXPECT_TRUE(log.contains(QtDebugMsg, "🔥 CACHE LOADED"));
    EXPECT_FALSE(log.contains(QtCriticalMsg, ""));
    // The three persisted sub-caches are warm; the others start empty.
    EXPECT_TRUE(cache->toString().contains(
        "TextMessageCache[m_textMessageHash.size()=0, m_textMessageIdToLastModifiedCache.size()=0, "
        "m_unreadTextMessagesSummaryCache.size()=3, m_textMessageSummaryChecksumCache.size()=2, "
        "m_userIdsByRoomIdCache.size()=0, m_discussionChartCache.size()=2, m_issueChartCache.size()=0]"))
        << cache->toString().toStdString();
    EXPECT_EQ(derivedData(cache.get()), saved);
    // The cache otherwise works out a checksum from a room's id-to-modified map. That map cache is
    // still empty, so the reads above were answered from the restored checksums.
    EXPECT_TRUE(cache->toString().contains("m_textMessageIdToLastModifiedCache.size()=0"));

    // The row was consumed; a clear and a reread give the same answers from the database.
    cache->clearCache();
    EXPECT_TRUE(cache->toString().contains("m_discussionChartCache.size()=0"));
    EXPECT_EQ(derivedData(cache.get()), saved);
    cache.reset();
    // Loading removed the first row, so this one was written when the second cache closed.
    EXPECT_EQ(snapshotRows().size(), 1);
}

TEST_F(StorageCacheSnapshotTest, AWriteToAnotherTableInBetweenDiscardsTheSnapshot)
{
    {
        auto cache = openCache();
        populate(cache.get());
        derivedData(cache.get());
    }
    {
        StorageImpl storage(m_path);
        storage.roomDao()->insertOrReplaceRoom(Room(3, RoomType::Public, "room 3", RoomProperties(), 1, 1));
    }
    // Checked before a cache is opened, which shows that the write itself drops the row, not the
    // next load.
    EXPECT_TRUE(snapshotRows().isEmpty());
    test_support::LogCapture log;
    auto cache = openCache();
    EXPECT_TRUE(log.contains(QtDebugMsg, "🔥 CACHE IS EMPTY"));
    EXPECT_TRUE(cache->toString().contains("m_unreadTextMessagesSummaryCache.size()=0"));
}

TEST_F(StorageCacheSnapshotTest, AnEmptyDatabaseLoadsNothing)
{
    test_support::LogCapture log;
    auto cache = openCache();
    QStringList texts;
    for (const auto &line : log.lines())
        texts.append(line.text);
    EXPECT_EQ(texts, (QStringList {"🔥 LOADING CACHE", "🔥 CACHE IS EMPTY"}));
}

TEST_F(StorageCacheSnapshotTest, SavingAnEmptyCacheWritesOneValidRow)
{
    QByteArray element;
    {
        auto cache = openCache();
        element = cache->toByteArray();
        // These two saves and the one at destruction must leave a single row, so a save replaces
        // the earlier snapshot instead of adding to it.
        cache->saveCache();
        cache->saveCache();
    }
    const QList<LocalDataItem> rows = snapshotRows();
    ASSERT_EQ(rows.size(), 1);
    // Int16 1, the text message cache's element of three empty byte arrays, its SHA-1.
    const QByteArray textMessageElement = QByteArray::fromHex("180000000018000000001800000000");
    EXPECT_EQ(rows.first().data(), snapshot(1, textMessageElement, sha1(textMessageElement)));
    // The other 33 bytes are 3 for the version, 5 for the element's type and length, 5 for the
    // checksum's type and length, and 20 for the SHA-1. With the 15-byte element that makes 48.
    EXPECT_EQ(rows.first().data().size(), textMessageElement.size() + 33);
    EXPECT_EQ(rows.first().data().left(3), QByteArray::fromHex("040100"));
}

// An empty snapshot is put before a filled one. Had the empty row been the one applied, the chart
// cache would hold nothing; its two entries, for rooms 1 and 2, show that row 9 won.
TEST_F(StorageCacheSnapshotTest, TheLastOfSeveralRowsIsAppliedAndAllAreDeleted)
{
    QByteArray empty;
    QByteArray good;
    {
        auto cache = openCache();
        empty = cache->toByteArray();
        populate(cache.get());
        derivedData(cache.get());
        good = cache->toByteArray();
    }
    {
        // Replace the row of the shutdown by two rows.
        StorageImpl storage(m_path);
        storage.localDataItemDao()->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    }
    putSnapshotRow(5, empty);
    putSnapshotRow(9, good);
    auto cache = openCache();
    EXPECT_TRUE(cache->toString().contains("m_discussionChartCache.size()=2"));
    // Asked through the open cache, because closing it would write a new row and hide whether the
    // old ones were deleted.
    EXPECT_TRUE(cache->localDataItemDao()
                    ->selectLocalDataItemsByDataType(LocalDataItemDataType::StorageCache, -1)
                    .isEmpty());
}

// A bad snapshot may slow the start but must not prevent it, nor be met again at the next one. So
// in each case the cache still opens, the error is logged and the row is gone.
TEST_F(StorageCacheSnapshotTest, MalformedSnapshotsAreRefusedAndConsumed)
{
    ArgList onlyVersion;
    onlyVersion.appendInt16(1);
    const QByteArray element = QByteArray::fromHex("180000000018000000001800000000");
    QByteArray oneByteOff = sha1(element);
    oneByteOff[7] = char(oneByteOff[7] ^ 1);
    // Two empty arrays form a valid ArgList and get a correct checksum below, so the outer checks
    // pass and the text message cache itself misses the third array, at index 2.
    ArgList twoElements;
    twoElements.appendByteArray(QByteArray());
    twoElements.appendByteArray(QByteArray());

    struct Case
    {
        const char *name;
        QByteArray data;
        QString error;
    };
    const QList<Case> cases {
        {"version 2", snapshot(2, element, sha1(element)), "Wrong serialization version: 2 ,  1 expected"},
        {"checksum one byte off", snapshot(1, element, oneByteOff), "Checksum mismatch"},
        {"checksum of 19 bytes", snapshot(1, element, sha1(element).left(19)), "Checksum mismatch"},
        {"only the version", onlyVersion.toByteArray(), "Cannot read QByteArray by index 1"},
        {"not an ArgList", QByteArray("\x04\x01", 2), "Cannot create ArgList from QByteArray"},
        {"element refused by the text message cache",
            snapshot(1, twoElements.toByteArray(), sha1(twoElements.toByteArray())),
            "Cannot read QByteArray by index 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putSnapshotRow(3, c.data);
        test_support::LogCapture log;
        {
            auto cache = openCache();
            EXPECT_TRUE(log.contains(QtCriticalMsg, c.error));
            EXPECT_TRUE(
                log.contains(QtCriticalMsg, "Can't deserialize StorageCacheImpl, app start may slow down"));
            // Logged even though the snapshot was refused, so this message means that a row was
            // found and handled, not that the sub-caches are warm.
            EXPECT_TRUE(log.contains(QtDebugMsg, "🔥 CACHE LOADED"));
            EXPECT_TRUE(cache->localDataItemDao()
                            ->selectLocalDataItemsByDataType(LocalDataItemDataType::StorageCache, -1)
                            .isEmpty());
        }
        StorageImpl storage(m_path);
        // Closing the cache has just saved a valid snapshot. It has to go, or the next case would
        // find it beside its malformed row.
        storage.localDataItemDao()->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    }
}

// Restoring is all or nothing. The unread summary comes first and parses, but the discussion
// charts after it do not, so the summary already read must be dropped instead of leaving the cache
// half restored.
TEST_F(StorageCacheSnapshotTest, ARefusedTextMessageElementLeavesEveryCacheEmpty)
{
    ArgList element;
    ArgList unread;
    unread.appendByteArray(UnreadTextMessagesSummary(1, {{1, {5}}}).toByteArray());
    element.appendByteArray(unread.toByteArray());
    element.appendByteArray(QByteArray("\x08", 1)); // discussion charts that do not parse
    element.appendByteArray(QByteArray());
    putSnapshotRow(3, snapshot(1, element.toByteArray(), sha1(element.toByteArray())));
    test_support::LogCapture log;
    auto cache = openCache();
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Can't deserialize StorageCacheImpl"));
    EXPECT_TRUE(cache->toString().contains("m_unreadTextMessagesSummaryCache.size()=0"));
}

// The save runs during destruction, where an escaping exception would normally end the process, so
// its failure is logged instead. The ordinary writes in the open transaction must still be
// committed when the snapshot cannot be written.
TEST_F(StorageCacheSnapshotTest, AFailedSaveAtShutdownNeitherThrowsNorLosesTheOpenTransaction)
{
    {
        auto *storage = new StorageImpl(m_path);
        SQLiteDatabase *database = storage->database();
        auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
        cache->roomDao()->insertOrReplaceRoom(Room(4, RoomType::Public, "room 4", RoomProperties(), 1, 1));
        // Without an open transaction room 4 would already be in the file, and the last check
        // would prove nothing about shutdown.
        ASSERT_TRUE(database->isInTransaction());
        database->exec("DROP TABLE LOCAL_DATA_ITEM"); // every snapshot write fails now
        test_support::LogCapture log;
        EXPECT_NO_THROW(cache.reset());
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Can't save StorageCacheImpl:"));
        EXPECT_TRUE(log.contains(QtDebugMsg, "🔥 CACHE DESTROYED"));
    }
    StorageImpl storage(m_path);
    EXPECT_EQ(storage.roomDao()->selectRoomByRoomId(4).roomName(), "room 4");
}
