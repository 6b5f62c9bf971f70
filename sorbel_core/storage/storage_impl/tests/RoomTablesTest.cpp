/*
 * Exercises the room, room picture and membership tables through the DAOs of a real storage: round
 * trips, foreign key failures, walks in slices, progress logging and the upgrade of a file that
 * lacks an index. Rows are mostly written through the DAOs, while bulk data and checks of the
 * schema use SQL directly. Two helpers measure statements through SQLite's trace callback and read
 * its query plans, so the slice tests can check the cost of a read as well as its result. Tests
 * that reach into the file from outside close the storage first and reopen it afterwards.
 */
#include "StorageTestFixture.h"

#include "RoomDao.h"
#include "RoomPictureDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "SqliteShell.h"
#include "UserToRoomRelationDao.h"
#include "exceptions/DataLayerException.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <sqlite3.h>

#include <functional>

#include <limits>

namespace {

using RoomTablesTest = StorageTestFixture;

// Grants one permission in each relation it makes, so the properties hold something besides the
// moderator flag when two relations are compared.
UserToRoomRelation membership(qint64 userId, qint64 roomId, bool isModerator = false)
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = isModerator;
    properties.m_personalRoomPermissions.m_canShareScreen = PermissionState::Granted;
    return UserToRoomRelation(userId, roomId, properties);
}

TEST_F(RoomTablesTest, RoomsRoundTrip)
{
    RoomDao *dao = m_storage->roomDao();
    EXPECT_EQ(dao->nextRoomId(), 1);
    EXPECT_TRUE(dao->selectRoomByRoomId(1).isNull());
    EXPECT_TRUE(dao->selectAllRooms().isEmpty());

    const Room named = makeRoom(2, QString::fromUtf8("Café ☕"));
    const Room unnamed(1, RoomType::Private, QString(), RoomProperties(), 7, 8);
    // Room 2 goes in before room 1, so the inserts do not follow the order of the ids.
    dao->insertOrReplaceRoom(named);
    dao->insertOrReplaceRoom(unnamed);
    EXPECT_EQ(dao->selectRoomByRoomId(2), named);
    EXPECT_EQ(dao->selectRoomByRoomId(1), unnamed);
    // The null QString of the unnamed room is stored as empty text rather than as NULL, since a
    // comparison with NULL would not count the row.
    EXPECT_EQ(storageValue("SELECT COUNT(*) FROM ROOM WHERE ROOM_NAME = ''"), 1);
    EXPECT_EQ(dao->selectAllRooms(), RoomSet({unnamed, named}));

    // Writing a room under an existing id replaces its row: the last check of this test finds one
    // room left after room 1 is deleted, not two.
    Room renamed = named;
    renamed.setRoomName("renamed");
    dao->insertOrReplaceRoom(renamed);
    EXPECT_EQ(dao->selectRoomByRoomId(2), renamed);

    dao->deleteRoomByRoomId(1);
    EXPECT_EQ(dao->selectAllRooms(), RoomSet({renamed}));
}

TEST_F(RoomTablesTest, RoomPicturesRoundTripAndChecksums)
{
    addUsersAndRooms(0, 3);
    RoomPictureDao *dao = m_storage->roomPictureDao();
    // A room without a picture reports -1, which cannot be confused with a real modification time
    // such as the 21 used below.
    EXPECT_EQ(dao->selectLastModifiedByRoomId(2), -1);
    EXPECT_EQ(dao->selectRoomPictureCount(), 0);
    // With no rooms to cover, the checksum is the SHA-1 of zero bytes.
    EXPECT_EQ(dao->selectLastModifiedByRoomIds({}), QCryptographicHash::hash({}, QCryptographicHash::Sha1));

    // The explicit length keeps the leading zero byte, at which a plain C string would end, so the
    // picture shows that binary data passes through whole.
    const RoomPicture picture(2, QByteArray("\0\xff", 2), RoomPictureProperties(), 20, 21);
    dao->insertOrReplaceRoomPicture(picture);
    EXPECT_EQ(dao->selectRoomPictureByRoomId(2), picture);
    EXPECT_TRUE(dao->selectRoomPictureByRoomId(1).isNull());
    EXPECT_EQ(dao->selectLastModifiedByRoomId(2), 21);
    EXPECT_EQ(dao->selectRoomPictureCount(), 1);

    // Rebuilds the input of the checksum by hand: for a room with a picture, the room id and then
    // the modification time, 8 little-endian bytes each. Rooms 1 and 3 have no picture and add
    // nothing, so the input is the 16 bytes of 2 and 21.
    QByteArray bytes;
    for (qint64 value : {qint64(2), qint64(21)}) {
        const qint64 littleEndian = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&littleEndian), 8);
    }
    EXPECT_EQ(dao->selectLastModifiedByRoomIds({1, 2, 3}),
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));

    // Room 9 does not exist, so the foreign key refuses its picture. In the other direction, a
    // picture keeps its room from being deleted until the picture itself is gone.
    EXPECT_THROW(dao->insertOrReplaceRoomPicture(RoomPicture(9, "x", {}, 1, 2)), DataLayerException);
    EXPECT_THROW(m_storage->roomDao()->deleteRoomByRoomId(2), DataLayerException);
    dao->deleteRoomPictureByRoomId(2);
    m_storage->roomDao()->deleteRoomByRoomId(2);
    EXPECT_EQ(dao->selectRoomPictureCount(), 0);
}

TEST_F(RoomTablesTest, MembershipsRoundTrip)
{
    addUsersAndRooms(3, 3);
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    EXPECT_TRUE(dao->selectUserToRoomRelationByUserIdAndRoomId(1, 1).isNull());

    // User 1 is in rooms 1 and 3, user 2 in rooms 1 and 2, user 3 in room 3 alone. The
    // expectations below follow from this layout.
    const QList<UserToRoomRelation> relations
        = {membership(1, 1, true), membership(2, 1), membership(2, 2), membership(3, 3), membership(1, 3)};
    for (const UserToRoomRelation &relation : relations)
        dao->insertOrReplaceUserToRoomRelation(relation);

    EXPECT_EQ(dao->selectUserToRoomRelationByUserIdAndRoomId(1, 1), membership(1, 1, true));
    EXPECT_EQ(dao->selectUserToRoomRelationsByUserId(2),
        UserToRoomRelationSet({membership(2, 1), membership(2, 2)}));
    EXPECT_EQ(dao->selectUserToRoomRelationsByRoomId(1),
        UserToRoomRelationSet({membership(1, 1, true), membership(2, 1)}));
    EXPECT_EQ(dao->selectUserToRoomRelationsByRoomIds({1, 3}),
        UserToRoomRelationSet(
            {membership(1, 1, true), membership(1, 3), membership(2, 1), membership(3, 3)}));
    EXPECT_TRUE(dao->selectUserToRoomRelationsByRoomIds({}).isEmpty());
    EXPECT_EQ(dao->selectAllUserToRoomRelations(), UserToRoomRelationSet(relations));

    // Co-members: everyone who shares a room with the user, the user included.
    EXPECT_EQ(dao->selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    // User 2 meets user 1 in room 1 and is alone in room 2, so user 3 is missing here.
    EXPECT_EQ(dao->selectCoMemberUserIdsByUserId(2), FlatSet<qint64>({1, 2}));
    // This query includes the user even without any membership. selectIsCoMember and the slices
    // need a shared room, so for user 42 they answer false and nothing.
    EXPECT_EQ(dao->selectCoMemberUserIdsByUserId(42), FlatSet<qint64>({42}));
    // Asked about without listing them: member counts, a shared room, the co-members a slice at a
    // time (none for a user in no room).
    EXPECT_EQ(dao->selectMemberCountByRoomId(1), 2);
    EXPECT_EQ(dao->selectMemberCountByRoomId(42), 0);
    EXPECT_TRUE(dao->selectIsCoMember(1, 3));
    EXPECT_TRUE(dao->selectIsCoMember(2, 2));
    // Sharing a room does not carry over: users 2 and 3 each share one with user 1 but none with
    // each other.
    EXPECT_FALSE(dao->selectIsCoMember(2, 3));
    EXPECT_FALSE(dao->selectIsCoMember(42, 42));
    // The arguments are the user, the id to start after, which is itself left out, and the largest
    // number of ids. After 2 only user 3 remains, so the second slice is shorter than its limit.
    EXPECT_EQ(dao->selectCoMemberUserIdsAfter(1, 0, 2), FlatSet<qint64>({1, 2}));
    EXPECT_EQ(dao->selectCoMemberUserIdsAfter(1, 2, 2), FlatSet<qint64>({3}));
    EXPECT_TRUE(dao->selectCoMemberUserIdsAfter(1, 1, 0).isEmpty());
    EXPECT_TRUE(dao->selectCoMemberUserIdsAfter(42, 0, 10).isEmpty());

    dao->insertOrReplaceUserToRoomRelation(membership(1, 1, false));
    EXPECT_EQ(dao->selectUserToRoomRelationByUserIdAndRoomId(1, 1), membership(1, 1, false));
    dao->deleteUserToRoomRelationByUserIdAndRoomId(1, 1);
    EXPECT_TRUE(dao->selectUserToRoomRelationByUserIdAndRoomId(1, 1).isNull());
    // Five memberships went in, the replacement added none and the deletion took one away.
    EXPECT_EQ(dao->selectAllUserToRoomRelations().size(), 4);
}

// The table walked a slice at a time after a (user id, room id) pair: every membership once, in
// the set's order, whatever the slice size; a negative limit takes the rest, 0 nothing.
TEST_F(RoomTablesTest, MembershipsWalkedInSlices)
{
    addUsersAndRooms(3, 3);
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    const UserToRoomRelationSet all({membership(1, 1, true), membership(1, 3), membership(2, 1),
        membership(2, 2), membership(3, 1), membership(3, 3)});
    for (const UserToRoomRelation &relation : all)
        dao->insertOrReplaceUserToRoomRelation(relation);

    // The six memberships are walked with limits that divide six, one that does not (4) and one
    // that exceeds it (7). With limit 6 the first slice is full, so a second, empty one is needed
    // to see the end.
    for (const int limit : {1, 2, 4, 6, 7}) {
        QList<UserToRoomRelation> walked;
        // The smallest possible pair sorts before any stored one, so the first slice starts at the
        // beginning of the table.
        qint64 userId = std::numeric_limits<qint64>::min();
        qint64 roomId = std::numeric_limits<qint64>::min();
        // The bound ends the walk should the position fail to advance. The longest walk, with
        // limit 1, takes seven rounds: six full slices and an empty one.
        for (int slices = 0; slices < 10; ++slices) {
            const UserToRoomRelationSet slice = dao->selectUserToRoomRelationsAfter(userId, roomId, limit);
            ASSERT_LE(slice.size(), limit);
            walked.append(slice.relations());
            if (slice.size() < limit)
                break;
            // The last pair of a slice is where the next one starts after. The slice cannot be
            // empty here, because the limits are at least 1 and a short slice has already left the
            // loop.
            userId = slice.relations().constLast().userId();
            roomId = slice.relations().constLast().roomId();
        }
        EXPECT_EQ(walked, all.relations()) << "limit " << limit;
    }
    // Within one user's rooms, and past the last one.
    EXPECT_EQ(dao->selectUserToRoomRelationsAfter(1, 1, -1).relations(), all.relations().mid(1));
    // Room id 0 lies before user 2's first room, so the slice skips the two memberships of user 1
    // and takes the next two, (2, 1) and (2, 2).
    EXPECT_EQ(dao->selectUserToRoomRelationsAfter(2, 0, 2).relations(), all.relations().mid(2, 2));
    EXPECT_TRUE(dao->selectUserToRoomRelationsAfter(3, 3, -1).isEmpty());
    EXPECT_TRUE(dao->selectUserToRoomRelationsAfter(0, 0, 0).isEmpty());
}

TEST_F(RoomTablesTest, MembershipsNeedTheirUserAndRoom)
{
    addUsersAndRooms(1, 1);
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    // The first relation lacks its user, the second its room; both fail with the same text. The
    // try block is there so that the message can be compared, not just the type of the exception.
    for (const UserToRoomRelation &relation : {membership(9, 1), membership(1, 9)}) {
        try {
            dao->insertOrReplaceUserToRoomRelation(relation);
            ADD_FAILURE() << "no exception for " << relation.toString().toStdString();
        } catch (const DataLayerException &exception) {
            EXPECT_STREQ(exception.what(), "constraint failed");
        }
    }
    dao->insertOrReplaceUserToRoomRelation(membership(1, 1));
    // A membership holds on to both its parents: neither the room nor the user can be deleted
    // while it exists.
    EXPECT_THROW(m_storage->roomDao()->deleteRoomByRoomId(1), DataLayerException);
    EXPECT_THROW(m_storage->userDao()->deleteUserByUserId(1), DataLayerException);
    EXPECT_FALSE(m_storage->roomDao()->selectRoomByRoomId(1).isNull());
}

TEST_F(RoomTablesTest, FullMembershipReadLogsItsProgress)
{
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    {
        test_support::LogCapture capture;
        EXPECT_TRUE(dao->selectAllUserToRoomRelations().isEmpty());
        QStringList texts;
        for (const auto &line : capture.lines())
            texts.append(line.text);
        // A fatal check, because the at() calls below need both lines to be there.
        ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
        EXPECT_EQ(texts.at(0), "Reading 0 user-to-room relations...");
        EXPECT_TRUE(texts.at(1).startsWith("Done. Read 0 user-to-room relations in "));
        EXPECT_TRUE(texts.at(1).endsWith(" millis."));
    }

    // 100,000 memberships: progress at 50,000 and once at 100,000.
    m_storage->database()->exec("INSERT INTO USER VALUES (1, 'u', 'h', 0, 0, x'', 1, 2)");
    // The recursive query counts from 1 to 100000 and makes one room per number; the next
    // statement puts user 1 into all of them. Plain SQL avoids 100,000 calls through the DAO.
    m_storage->database()->exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO ROOM SELECT i, 0, '', x'', 1, 2 FROM n");
    m_storage->database()->exec("INSERT INTO USER_TO_ROOM_RELATION SELECT 1, ROOM_ID, x'' FROM ROOM");
    test_support::LogCapture capture;
    EXPECT_EQ(dao->selectAllUserToRoomRelations().size(), 100000);
    QStringList texts;
    for (const auto &line : capture.lines())
        texts.append(line.text);
    // Start, two progress lines and the end. The last progress line falls on the final row, and
    // the exact count shows that it is not logged twice.
    ASSERT_EQ(texts.size(), 4) << texts.join('|').toStdString();
    EXPECT_EQ(texts.at(0), "Reading 100000 user-to-room relations...");
    EXPECT_TRUE(texts.at(1).startsWith("50000 - ") && texts.at(1).contains("50.00%"));
    EXPECT_TRUE(texts.at(2).startsWith("100000 - ") && texts.at(2).contains("100.00%"));
    EXPECT_TRUE(texts.at(3).startsWith("Done. Read 100000 user-to-room relations in "));
}

// What the statements of an operation on the storage's connection did: the rows they handed
// out and their virtual machine's steps (which grow with every index entry a statement visits).
struct StatementWork
{
    int rows = 0;
    int steps = 0;
};

// Runs the operation with a trace callback on the connection and adds up what its statements
// report. SQLite sends a row event for each row handed out and a profile event when a statement
// finishes, which is when its steps are read.
StatementWork workOf(SQLiteDatabase *database, const std::function<void()> &operation)
{
    StatementWork work;
    const auto count = [](unsigned type, void *context, void *statement, void *) {
        auto *counted = static_cast<StatementWork *>(context);
        if (type == SQLITE_TRACE_ROW)
            ++counted->rows;
        else
            counted->steps
                += sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    };
    sqlite3_trace_v2(database->handle(), SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, count, &work);
    operation();
    // Removes the callback before the local counter it writes to is returned.
    sqlite3_trace_v2(database->handle(), 0, nullptr, nullptr);
    return work;
}

QString queryPlan(SQLiteDatabase *database, const QString &sql)
{
    QStringList details;
    SQLiteStatementWrapper explain("EXPLAIN QUERY PLAN " + sql, database);
    // The columns are read from left to right, so the first three must be consumed to reach the
    // description. Plans of several steps are joined, so an extra sort would show up as a further
    // part of the text.
    while (explain.nextRow()) {
        explain.readInt(); // id
        explain.readInt(); // parent
        explain.readInt(); // not used
        details.append(explain.readString());
    }
    return details.join(" + ");
}

// A slice of co-members reads each of the user's rooms from the id on through the index on
// (room, user), at most the slice's ids of each: in a room of every account it reads the slice
// and the user's membership (N + 1 rows), as few steps as in a room of a few, and the slices
// together are the user's co-members, each once and in order, however the rooms overlap.
TEST_F(RoomTablesTest, CoMemberSlicesReadOnlyTheirOwnRowsOfTheRoomIndex)
{
    constexpr int UserCount = 3000;
    // Makes 3022 accounts, so that user 3002 exists without belonging to any room.
    addUsersAndRooms(UserCount + 22, 5);
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    // Room 1: accounts 1 to 2999; room 2: 1 to 40; room 3: the even ones up to 3000; room 4:
    // 2999 and 3001 alone; room 5: 3003 to 3022; 3002 is in no room.
    for (qint64 userId = 1; userId <= UserCount; ++userId) {
        if (userId < UserCount)
            dao->insertOrReplaceUserToRoomRelation(membership(userId, 1));
        if (userId <= 40)
            dao->insertOrReplaceUserToRoomRelation(membership(userId, 2));
        if (userId % 2 == 0)
            dao->insertOrReplaceUserToRoomRelation(membership(userId, 3));
    }
    for (const qint64 userId : {2999, 3001})
        dao->insertOrReplaceUserToRoomRelation(membership(userId, 4));
    for (qint64 userId = 3003; userId <= UserCount + 22; ++userId)
        dao->insertOrReplaceUserToRoomRelation(membership(userId, 5));
    finishTurn();

    const QString sliceSql = "SELECT USER_ID FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = ? AND USER_ID > ? "
                             "AND USER_ID <= ? ORDER BY USER_ID ASC LIMIT ?";
    // SQLite prints the upper bound as < even though the query says <=. A covering index answers
    // the query without touching the table, and the absence of a second plan step shows that the
    // index order saves a sort.
    EXPECT_EQ(queryPlan(m_storage->database(), sliceSql),
        "SEARCH USER_TO_ROOM_RELATION USING COVERING INDEX IDX_USER_TO_ROOM_RELATION_ROOM_ID_USER_ID "
        "(ROOM_ID=? AND USER_ID>? AND USER_ID<?)");

    // The second of two runs: a cached statement's steps count from its last traced run.
    const auto settledWorkOf = [this](const std::function<void()> &operation) {
        workOf(m_storage->database(), operation);
        return workOf(m_storage->database(), operation);
    };
    // A user of the room of almost every account alone, and one of the room of 20.
    constexpr int SliceUsers = 10;
    // User 1001 is odd, above 40 and not 2999, which leaves room 1 as the only room. The expected
    // 11 rows are ten ids and the one membership.
    const StatementWork large = settledWorkOf([&] {
        EXPECT_EQ(dao->selectCoMemberUserIdsAfter(1001, 1500, SliceUsers).values(),
            QList<qint64>({1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510}));
    });
    EXPECT_EQ(large.rows, SliceUsers + 1) << "rows handed out for a user of one room";
    // Room 5 still holds 18 accounts after 3004, so this slice is full as well and the steps of
    // the two runs can be compared.
    const StatementWork small = settledWorkOf(
        [&] { EXPECT_EQ(dao->selectCoMemberUserIdsAfter(3003, 3004, SliceUsers).size(), SliceUsers); });
    EXPECT_EQ(small.rows, SliceUsers + 1);
    EXPECT_LE(large.steps, small.steps)
        << "a slice of a room of " << UserCount - 1 << " accounts stepped over more than its rows";

    struct Case
    {
        qint64 userId;
        int sliceUsers;
    };
    // The cases cover users of one room, of overlapping rooms (user 2 is in rooms 1, 2 and 3) and
    // of none. For user 2, slices of 1000 divide the 3000 co-members evenly and end with an empty
    // slice, while slices of 333 end with a short one of 3.
    for (const Case &c : {Case {1, 7}, Case {2, 1000}, Case {2, 333}, Case {UserCount, 50}, Case {2999, 1},
             Case {3001, 1}, Case {3002, 5}, Case {3010, 4}}) {
        SCOPED_TRACE(testing::Message() << "user " << c.userId << ", slices of " << c.sliceUsers);
        // The full query would return user 3002 alone, but the slices of a user without rooms are
        // empty, so the expectation is set by hand.
        const FlatSet<qint64> whole
            = c.userId == 3002 ? FlatSet<qint64>() : dao->selectCoMemberUserIdsByUserId(c.userId);
        QList<qint64> walked;
        qint64 after = std::numeric_limits<qint64>::min();
        // User 2999 needs the whole bound: rooms 1 and 4 together give 3000 co-members, which in
        // slices of one take 3000 full rounds and an empty one.
        for (int slices = 0; slices <= UserCount; ++slices) {
            FlatSet<qint64> slice;
            const StatementWork work = workOf(m_storage->database(),
                [&] { slice = dao->selectCoMemberUserIdsAfter(c.userId, after, c.sliceUsers); });
            // Counted outside workOf, so this query does not add to the measured rows.
            const int rooms = int(dao->selectUserToRoomRelationsByUserId(c.userId).size());
            ASSERT_LE(slice.size(), c.sliceUsers);
            // Each room may hand out a full slice plus the user's own membership. For user 2 with
            // slices of 333 that allows 3 * 334 = 1002 rows, and for user 3002 none at all.
            EXPECT_LE(work.rows, rooms * (c.sliceUsers + 1)) << "rows handed out for a slice";
            walked.append(slice.values());
            if (slice.size() < c.sliceUsers)
                break;
            after = slice.values().constLast();
        }
        EXPECT_EQ(walked, whole.values());
    }
}

// A file written before the index on (room, user) existed gains it when opened, and the slices
// use it; the table's rows and the other indexes are as they were.
TEST_F(RoomTablesTest, AnOlderFileGainsTheRoomAndUserIndexOnOpen)
{
    addUsersAndRooms(3, 1);
    for (const qint64 userId : {1, 2, 3})
        m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(membership(userId, 1));
    // Closes the storage so that the file can be changed from outside it.
    m_storage.reset();
    const QString indexSql
        = "SELECT sql FROM sqlite_schema WHERE name = 'IDX_USER_TO_ROOM_RELATION_ROOM_ID_USER_ID'";
    EXPECT_EQ(sqliteShellQuery(m_path, indexSql),
        "CREATE INDEX IDX_USER_TO_ROOM_RELATION_ROOM_ID_USER_ID ON USER_TO_ROOM_RELATION(ROOM_ID, USER_ID)");
    // Dropping the index turns the file into one from before the index existed. The check just
    // above makes sure that it was there to drop.
    EXPECT_EQ(sqliteShellQuery(m_path, "DROP INDEX IDX_USER_TO_ROOM_RELATION_ROOM_ID_USER_ID"), "");
    const QString tableSql = "SELECT sql FROM sqlite_schema WHERE name = 'USER_TO_ROOM_RELATION'";
    const QString olderTable = sqliteShellQuery(m_path, tableSql);

    reopenStorage();
    // The start id 1 is left out, and the user asking is among the results.
    EXPECT_EQ(
        m_storage->userToRoomRelationDao()->selectCoMemberUserIdsAfter(2, 1, 5), FlatSet<qint64>({2, 3}));
    m_storage.reset();
    EXPECT_FALSE(sqliteShellQuery(m_path, indexSql).isEmpty());
    // Compares the stored CREATE TABLE text, so rebuilding the table with another definition on
    // opening would be noticed.
    EXPECT_EQ(sqliteShellQuery(m_path, tableSql), olderTable);
    EXPECT_EQ(sqliteShellQuery(
                  m_path, "SELECT group_concat(USER_ID || '@' || ROOM_ID, ' ') FROM USER_TO_ROOM_RELATION"),
        "1@1 2@1 3@1");
    // Leaves the fixture with an open storage, as it was when the test began.
    reopenStorage();
}

} // namespace
