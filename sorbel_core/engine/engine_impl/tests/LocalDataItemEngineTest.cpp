/*
 * Tests two engines over the same fixture: one stores read marks of messages as local data items
 * and announces each item, the other keeps snapshots of user sessions and announces nothing. Reads
 * through an engine see a change within the turn, while the committed queries see it only after
 * finishTurn(). Each test starts with a fresh database in which item ids count up from 1, so the
 * expected events can name them literally.
 */
#include "LocalDataItemEngine.h"
#include "EngineTestFixture.h"
#include "UserDao.h"
#include "UserSessionSnapshotEngine.h"

namespace {

class LocalDataItemEngineTest : public EngineTestFixture
{
protected:
    LocalDataItemEngine *items() const { return engine()->localDataItemEngine(); }

    // Consecutive ids: ids(1000, 3) gives 1000, 1001 and 1002, and a count of 0 gives an empty
    // list.
    QList<qint64> ids(qint64 first, qint64 count)
    {
        QList<qint64> list;
        for (qint64 id = first; id < first + count; ++id)
            list.append(id);
        return list;
    }
};

// Read marks are cut into items of at most 100 ids, one item and one event each.
TEST_F(LocalDataItemEngineTest, ReadMarksAreStoredInPiecesOfAtMostOneHundred)
{
    struct Case
    {
        qint64 idCount;
        QStringList events;
    };
    // The item ids run on from case to case, so the order of the cases matters: 100 marks fill
    // item 1, 101 marks items 2 and 3, and 250 marks items 4 to 6 with 100, 100 and 50 ids.
    const QList<Case> cases {
        {0, {}},
        {100, {"LocalDataItemCreatedEngineEvent(1, 100 ids)"}},
        {101, {"LocalDataItemCreatedEngineEvent(2, 100 ids)", "LocalDataItemCreatedEngineEvent(3, 1 ids)"}},
        {250,
            {"LocalDataItemCreatedEngineEvent(4, 100 ids)", "LocalDataItemCreatedEngineEvent(5, 100 ids)",
                "LocalDataItemCreatedEngineEvent(6, 50 ids)"}},
    };
    for (const Case &testCase : cases) {
        m_events.clear();
        // Each case starts again at message id 1000. Marks for ids already stored make new items
        // and leave the older ones alone, hence the six items counted below.
        items()->createTextMessagesReadTimestamps(ids(1000, testCase.idCount), 777);
        EXPECT_EQ(m_events.summaries(), testCase.events) << testCase.idCount;
    }
    const QList<LocalDataItem> stored
        = items()->localDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps, 0);
    ASSERT_EQ(stored.size(), 6);
    const QMap<qint64, qint64> lastPiece = stored.last().dataAsTextMessagesReadTimestamps();
    // The last case covers 1000 to 1249; its two full pieces take the ids up to 1199, which leaves
    // 1200 to 1249 for this one.
    EXPECT_EQ(lastPiece.firstKey(), 1200);
    EXPECT_EQ(lastPiece.lastKey(), 1249);
    EXPECT_EQ(lastPiece.first(), 777);
    // The second argument limits the number of items: 2 gives two, while 0 above and -1 below both
    // give all six.
    EXPECT_EQ(
        items()->localDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps, 2).size(), 2);
    EXPECT_EQ(
        items()->localDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps, -1).size(), 6);
    finishTurn();
    // Only type 1 holds read marks. The storage cache saves its snapshot in the same table under
    // type 2, so a count without the filter could include it.
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 1"), 6);
}

TEST_F(LocalDataItemEngineTest, AnIdRepeatedInOnePieceIsStoredOnce)
{
    QList<qint64> repeated = ids(1, 99);
    repeated.append(5); // the hundredth id of the first piece
    repeated.append(5); // the only id of the second piece
    // The list has 101 entries and is cut first, at 100; only then do repeats fall away within a
    // piece, since the stored form maps an id to its time. So 5 counts once in the first item,
    // which holds 99 ids, and once more in the second. Removing repeats before the cut would give
    // a single item.
    items()->createTextMessagesReadTimestamps(repeated, 10);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "LocalDataItemCreatedEngineEvent(1, 99 ids)", "LocalDataItemCreatedEngineEvent(2, 1 ids)"}));
}

TEST_F(LocalDataItemEngineTest, DeletionAnnouncesOnlyAStoredItem)
{
    // 7 and 8 are message ids; together they make one item, whose own id is 1.
    items()->createTextMessagesReadTimestamps({7, 8}, 10);
    m_events.clear();
    items()->deleteLocalDataItemByLocalDataItemId(99);
    EXPECT_TRUE(m_events.records().isEmpty());
    items()->deleteLocalDataItemByLocalDataItemId(1);
    EXPECT_EQ(m_events.summaries(), QStringList {"LocalDataItemDeletedEngineEvent(1)"});
    EXPECT_TRUE(m_log.linesContaining("not found").isEmpty());
    finishTurn();
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 1"), 0);
}

// Users 1 and 2 exist in each of these tests. Ids 3 and 4 are not added and play the users deleted
// meanwhile.
class UserSessionSnapshotEngineTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        addUser(1);
        addUser(2);
    }

    UserSessionSnapshotEngine *snapshots() const { return engine()->userSessionSnapshotEngine(); }

    static UserSessionSnapshot snapshot(const char *sessionId, qint64 userId, qint64 lastAccess = 5000)
    {
        return UserSessionSnapshot(
            QByteArray(sessionId), userId, UserSessionSnapshotProperties(), lastAccess);
    }

    QStringList committedSnapshots()
    {
        // The users of the stored snapshots.
        return committedRows("SELECT USER_ID FROM USER_SESSION_SNAPSHOT ORDER BY USER_ID");
    }
};

TEST_F(UserSessionSnapshotEngineTest, ReadingTakesTheSnapshotsOut)
{
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s1", 1));
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s2", 2));
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s1", 1, 6000)); // replaces
    const QList<UserSessionSnapshot> first = snapshots()->allUserSessionSnapshots();
    ASSERT_EQ(first.size(), 2);
    // The comparison covers the last access too, so a row still at 5000 would not match.
    EXPECT_TRUE(first.contains(snapshot("s1", 1, 6000)));
    EXPECT_TRUE(first.contains(snapshot("s2", 2)));
    // Reading also removes, so a caller must hold on to the list it got: the second read is empty
    // within the same turn.
    EXPECT_TRUE(snapshots()->allUserSessionSnapshots().isEmpty());
    EXPECT_TRUE(m_events.records().isEmpty());
    finishTurn();
    EXPECT_TRUE(committedSnapshots().isEmpty());
}

TEST_F(UserSessionSnapshotEngineTest, SnapshotsOfDeletedUsersAreDropped)
{
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("old", 2));
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s2", 2));
    // "old" is missing from the new list and goes although its user exists, and "ghost" is skipped
    // because there is no user 3. A surviving "old" row would show as a second "2" below.
    snapshots()->replaceAllUserSessionSnapshots({snapshot("s1", 1), snapshot("ghost", 3), snapshot("s2", 2)});
    finishTurn();
    EXPECT_EQ(committedSnapshots(), (QStringList {"1", "2"}));

    // A session of a user deleted meanwhile loses its old row and is not stored again.
    snapshots()->deleteUserSessionSnapshotByUserSessionId("s1");
    // The row of "s2" still belongs to user 2 at this point; merely skipping the new snapshot
    // would leave it, and the query would return "2".
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s2", 4));
    finishTurn();
    EXPECT_TRUE(committedSnapshots().isEmpty());
    EXPECT_TRUE(m_events.records().isEmpty());
}

// The periodic save moves a last access in place: the other columns and the row id stay, and an
// id without a row adds none.
TEST_F(UserSessionSnapshotEngineTest, ALastAccessIsUpdatedInPlace)
{
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s1", 1));
    snapshots()->createOrUpdateUserSessionSnapshot(snapshot("s2", 2));
    finishTurn();
    // The rowid tells an update from a replacement, which deletes the row and inserts another.
    // hex() turns the binary properties into comparable text, and the last access stands at the
    // end of the line.
    const QString sql = QStringLiteral(
        "SELECT rowid || ' ' || USER_SESSION_ID || ' ' || USER_ID || ' ' || hex(PROPERTIES) || ' ' || "
        "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS FROM USER_SESSION_SNAPSHOT ORDER BY rowid");
    QStringList expected = committedRows(sql);
    ASSERT_EQ(expected.size(), 2);
    ASSERT_TRUE(expected[0].endsWith(" 5000"));

    snapshots()->updateUserSessionSnapshotLastAccess("s1", 9000);
    snapshots()->updateUserSessionSnapshotLastAccess("ghost", 9000);
    finishTurn();
    // Both times have four digits, so exchanging the last four characters gives exactly the line
    // an update in place must leave. The line of "s2" has to stay as it was read.
    expected[0].replace(expected[0].size() - 4, 4, QStringLiteral("9000"));
    EXPECT_EQ(committedRows(sql), expected);
    EXPECT_TRUE(m_events.records().isEmpty());
}

} // namespace
