#include "StorageTestFixture.h"

#include "RoomDao.h"
#include "RoomPictureDao.h"
#include "SQLiteDatabase.h"
#include "UserToRoomRelationDao.h"
#include "exceptions/DataLayerException.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <limits>

namespace {

using RoomTablesTest = StorageTestFixture;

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
    dao->insertOrReplaceRoom(named);
    dao->insertOrReplaceRoom(unnamed);
    EXPECT_EQ(dao->selectRoomByRoomId(2), named);
    EXPECT_EQ(dao->selectRoomByRoomId(1), unnamed);
    EXPECT_EQ(storageValue("SELECT COUNT(*) FROM ROOM WHERE ROOM_NAME = ''"), 1);
    EXPECT_EQ(dao->selectAllRooms(), RoomSet({unnamed, named}));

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
    EXPECT_EQ(dao->selectLastModifiedByRoomId(2), -1);
    EXPECT_EQ(dao->selectRoomPictureCount(), 0);
    EXPECT_EQ(dao->selectLastModifiedByRoomIds({}), QCryptographicHash::hash({}, QCryptographicHash::Sha1));

    const RoomPicture picture(2, QByteArray("\0\xff", 2), RoomPictureProperties(), 20, 21);
    dao->insertOrReplaceRoomPicture(picture);
    EXPECT_EQ(dao->selectRoomPictureByRoomId(2), picture);
    EXPECT_TRUE(dao->selectRoomPictureByRoomId(1).isNull());
    EXPECT_EQ(dao->selectLastModifiedByRoomId(2), 21);
    EXPECT_EQ(dao->selectRoomPictureCount(), 1);

    QByteArray bytes;
    for (qint64 value : {qint64(2), qint64(21)}) {
        const qint64 littleEndian = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char *>(&littleEndian), 8);
    }
    EXPECT_EQ(dao->selectLastModifiedByRoomIds({1, 2, 3}),
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));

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
    EXPECT_EQ(dao->selectCoMemberUserIdsByUserId(2), FlatSet<qint64>({1, 2}));
    EXPECT_EQ(dao->selectCoMemberUserIdsByUserId(42), FlatSet<qint64>({42}));
    // Asked about without listing them: member counts, a shared room, the co-members a slice at a
    // time (none for a user in no room).
    EXPECT_EQ(dao->selectMemberCountByRoomId(1), 2);
    EXPECT_EQ(dao->selectMemberCountByRoomId(42), 0);
    EXPECT_TRUE(dao->selectIsCoMember(1, 3));
    EXPECT_TRUE(dao->selectIsCoMember(2, 2));
    EXPECT_FALSE(dao->selectIsCoMember(2, 3));
    EXPECT_FALSE(dao->selectIsCoMember(42, 42));
    EXPECT_EQ(dao->selectCoMemberUserIdsAfter(1, 0, 2), FlatSet<qint64>({1, 2}));
    EXPECT_EQ(dao->selectCoMemberUserIdsAfter(1, 2, 2), FlatSet<qint64>({3}));
    EXPECT_TRUE(dao->selectCoMemberUserIdsAfter(1, 1, 0).isEmpty());
    EXPECT_TRUE(dao->selectCoMemberUserIdsAfter(42, 0, 10).isEmpty());

    dao->insertOrReplaceUserToRoomRelation(membership(1, 1, false));
    EXPECT_EQ(dao->selectUserToRoomRelationByUserIdAndRoomId(1, 1), membership(1, 1, false));
    dao->deleteUserToRoomRelationByUserIdAndRoomId(1, 1);
    EXPECT_TRUE(dao->selectUserToRoomRelationByUserIdAndRoomId(1, 1).isNull());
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

    for (const int limit : {1, 2, 4, 6, 7}) {
        QList<UserToRoomRelation> walked;
        qint64 userId = std::numeric_limits<qint64>::min();
        qint64 roomId = std::numeric_limits<qint64>::min();
        for (int slices = 0; slices < 10; ++slices) {
            const UserToRoomRelationSet slice = dao->selectUserToRoomRelationsAfter(userId, roomId, limit);
            ASSERT_LE(slice.size(), limit);
            walked.append(slice.relations());
            if (slice.size() < limit)
                break;
            userId = slice.relations().constLast().userId();
            roomId = slice.relations().constLast().roomId();
        }
        EXPECT_EQ(walked, all.relations()) << "limit " << limit;
    }
    // Within one user's rooms, and past the last one.
    EXPECT_EQ(dao->selectUserToRoomRelationsAfter(1, 1, -1).relations(), all.relations().mid(1));
    EXPECT_EQ(dao->selectUserToRoomRelationsAfter(2, 0, 2).relations(), all.relations().mid(2, 2));
    EXPECT_TRUE(dao->selectUserToRoomRelationsAfter(3, 3, -1).isEmpty());
    EXPECT_TRUE(dao->selectUserToRoomRelationsAfter(0, 0, 0).isEmpty());
}

TEST_F(RoomTablesTest, MembershipsNeedTheirUserAndRoom)
{
    addUsersAndRooms(1, 1);
    UserToRoomRelationDao *dao = m_storage->userToRoomRelationDao();
    for (const UserToRoomRelation &relation : {membership(9, 1), membership(1, 9)}) {
        try {
            dao->insertOrReplaceUserToRoomRelation(relation);
            ADD_FAILURE() << "no exception for " << relation.toString().toStdString();
        } catch (const DataLayerException &exception) {
            EXPECT_STREQ(exception.what(), "constraint failed");
        }
    }
    dao->insertOrReplaceUserToRoomRelation(membership(1, 1));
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
        ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
        EXPECT_EQ(texts.at(0), "Reading 0 user-to-room relations...");
        EXPECT_TRUE(texts.at(1).startsWith("Done. Read 0 user-to-room relations in "));
        EXPECT_TRUE(texts.at(1).endsWith(" millis."));
    }

    // 100,000 memberships: progress at 50,000 and once at 100,000.
    m_storage->database()->exec("INSERT INTO USER VALUES (1, 'u', 'h', 0, 0, x'', 1, 2)");
    m_storage->database()->exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
        "INSERT INTO ROOM SELECT i, 0, '', x'', 1, 2 FROM n");
    m_storage->database()->exec("INSERT INTO USER_TO_ROOM_RELATION SELECT 1, ROOM_ID, x'' FROM ROOM");
    test_support::LogCapture capture;
    EXPECT_EQ(dao->selectAllUserToRoomRelations().size(), 100000);
    QStringList texts;
    for (const auto &line : capture.lines())
        texts.append(line.text);
    ASSERT_EQ(texts.size(), 4) << texts.join('|').toStdString();
    EXPECT_EQ(texts.at(0), "Reading 100000 user-to-room relations...");
    EXPECT_TRUE(texts.at(1).startsWith("50000 - ") && texts.at(1).contains("50.00%"));
    EXPECT_TRUE(texts.at(2).startsWith("100000 - ") && texts.at(2).contains("100.00%"));
    EXPECT_TRUE(texts.at(3).startsWith("Done. Read 100000 user-to-room relations in "));
}

} // namespace
