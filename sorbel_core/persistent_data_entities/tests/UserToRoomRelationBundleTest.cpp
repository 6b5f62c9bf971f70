/*
 * Exercises the membership bundle and the users-to-rooms chart built on such memberships. The
 * bundle tests change a bundle by insert and remove, then compare the whole list with the views by
 * user, by room and by pair, which must agree after each change. The chart tests rebuild the
 * hashed bytes by hand, so a change in field order, width or byte order makes them fail. Two small
 * helpers supply the relations, and each test works on its own objects.
 */
#include <gtest/gtest.h>

#include <limits>

#include "UserToRoomRelationBundle.h"
#include "UsersToRoomsChart.h"

#include <QCryptographicHash>

namespace {

// The hidden flag changes one permission item, which gives two relations with the same user and
// room that still compare unequal. Tests use this to tell a replaced entry from the one it
// replaced.
UserToRoomRelation bundledRelation(qint64 userId, qint64 roomId, bool hidden = false)
{
    UserToRoomRelationProperties properties;
    properties.m_personalRoomPermissions.item(0)
        = hidden ? PermissionState::Denied : PermissionState::Inherited;
    return UserToRoomRelation(userId, roomId, properties);
}

// User 1 is in rooms 10 and 20 and user 2 in room 10, so both the lookup of user 1 and the lookup
// of room 10 give two relations.
UserToRoomRelationBundle threeMemberships()
{
    return UserToRoomRelationBundle(
        UserToRoomRelationSet({bundledRelation(1, 10), bundledRelation(2, 10), bundledRelation(1, 20)}));
}

} // namespace

TEST(UserToRoomRelationBundleTest, IndexesFollowInsertAndRemove)
{
    UserToRoomRelationBundle bundle = threeMemberships();
    EXPECT_EQ(bundle.relationsByUserId(1).size(), 2);
    EXPECT_EQ(bundle.relationsByRoomId(10).size(), 2);

    // The pair (1, 10) is already held, so this replaces its properties and the size stays 3. The
    // new value is then read through the list, the user index and the room index, since a stale
    // copy could survive in any one of them.
    bundle.insert(bundledRelation(1, 10, true));
    EXPECT_EQ(bundle.all().size(), 3);
    EXPECT_EQ(bundle.all().relationByUserIdAndRoomId(1, 10), bundledRelation(1, 10, true));
    EXPECT_EQ(bundle.relationsByUserId(1).relationByUserIdAndRoomId(1, 10), bundledRelation(1, 10, true));
    EXPECT_EQ(bundle.relationsByRoomId(10).relationByUserIdAndRoomId(1, 10), bundledRelation(1, 10, true));

    // User 3 and room 30 have no other membership, so removing this one must leave nothing under
    // either id.
    bundle.insert(bundledRelation(3, 30));
    EXPECT_EQ(bundle.relationsByRoomId(30).size(), 1);
    bundle.remove(3, 30);
    EXPECT_TRUE(bundle.relationsByRoomId(30).isEmpty());
    EXPECT_TRUE(bundle.relationsByUserId(3).isEmpty());
    EXPECT_EQ(bundle.all().size(), 3);

    // Removing an absent pair changes nothing. For (7, 70) neither id is held; for (1, 30) the
    // user has memberships but not in that room, so a removal that matched on the user alone would
    // be caught by the counts below.
    bundle.remove(7, 70);
    bundle.remove(1, 30);
    EXPECT_EQ(bundle.all().size(), 3);
    EXPECT_EQ(bundle.relationsByUserId(1).size(), 2);
    EXPECT_EQ(bundle.toString(), QStringLiteral("UserToRoomRelationBundle[m_all.size()=3]"));
}

TEST(UserToRoomRelationBundleTest, RelationsByRoomIds)
{
    // Room 10 is asked for twice and room 99 has no members. The repeated id must not repeat its
    // relations and the unknown id adds none, so rooms 10 and 20 together give exactly the three
    // memberships.
    const UserToRoomRelationBundle bundle = threeMemberships();
    const UserToRoomRelationSet twice
        = bundle.relationsByRoomIds(FlatSet<qint64>(QList<qint64> {10, 10, 20, 99}));
    EXPECT_EQ(twice, bundle.all());
    EXPECT_TRUE(bundle.relationsByRoomIds(FlatSet<qint64>()).isEmpty());
    EXPECT_EQ(bundle.relationsByRoomIds(FlatSet<qint64>({20})).size(), 1);
}

TEST(UsersToRoomsChartTest, NullChartDigestAndPrintForm)
{
    // A null chart hashes a first byte of 01 and eight zero bytes, while the non-null chart in the
    // next test starts with 00. The print form keeps the same distinction: a chart built with
    // target 0 and empty contents is not null and lists its sizes.
    const UsersToRoomsChart null;
    EXPECT_EQ(null.checksum(),
        QCryptographicHash::hash(QByteArray::fromHex("010000000000000000"), QCryptographicHash::Sha1));
    EXPECT_EQ(null.toString(), QStringLiteral("UsersToRoomsChart[Null]"));
    EXPECT_EQ(UsersToRoomsChart(0, {}, {}, UserToRoomRelationSet()).toString(),
        QStringLiteral("UsersToRoomsChart[m_targetUserId=0, m_userIdToLastModifiedPairs.size()=0, "
                       "m_roomIdToLastModifiedPairs.size()=0, m_userToRoomRelations.size()=0]"));
}

TEST(UsersToRoomsChartTest, ChecksumBytesAreTheProtocolOnes)
{
    const UserToRoomRelation membership = bundledRelation(2, 10);
    const UsersToRoomsChart chart(2, {{2, 1000}}, {{10, 2000}}, UserToRoomRelationSet({membership}));
    // Integers are fed as 64-bit little-endian: 1000 is 0x03e8 and becomes e803 followed by six
    // zero bytes. The order is the null flag, the target user, each user id with its time, each
    // room id with its time, then each relation as user, room and property bytes. No counts stand
    // between the sections.
    const QByteArray fed = QByteArray::fromHex("00"
                                               "0200000000000000"
                                               "0200000000000000"
                                               "e803000000000000"
                                               "0a00000000000000"
                                               "d007000000000000"
                                               "0200000000000000"
                                               "0a00000000000000")
        + membership.properties().toByteArray();
    EXPECT_EQ(chart.checksum(), QCryptographicHash::hash(fed, QCryptographicHash::Sha1));
    EXPECT_EQ(chart.checksum().size(), 20);
}

TEST(UsersToRoomsChartTest, ChecksumIgnoresInsertionOrderButSeesEveryTime)
{
    // QMap sorts by key, so both maps iterate as 1, 3. The relation sets below are built in
    // opposite orders too, and the equal checksums show that the set's own ordering decides the
    // bytes.
    QMap<qint64, qint64> users;
    users.insert(3, 30);
    users.insert(1, 10);
    QMap<qint64, qint64> usersOtherOrder;
    usersOtherOrder.insert(1, 10);
    usersOtherOrder.insert(3, 30);
    const UserToRoomRelationSet relations({bundledRelation(3, 7), bundledRelation(1, 7)});
    const UserToRoomRelationSet relationsOtherOrder({bundledRelation(1, 7), bundledRelation(3, 7)});
    const UsersToRoomsChart chart(1, users, {{7, 70}}, relations);
    EXPECT_EQ(
        chart.checksum(), UsersToRoomsChart(1, usersOtherOrder, {{7, 70}}, relationsOtherOrder).checksum());

    // From here each chart differs from the first in a single input: one user's time, one room's
    // time, one relation's permission, or the target user. Inserting key 3 again overwrites its
    // time, 30 becoming 31.
    QMap<qint64, qint64> oneTimeChanged = users;
    oneTimeChanged.insert(3, 31);
    EXPECT_NE(chart.checksum(), UsersToRoomsChart(1, oneTimeChanged, {{7, 70}}, relations).checksum());
    EXPECT_NE(chart.checksum(), UsersToRoomsChart(1, users, {{7, 71}}, relations).checksum());
    EXPECT_NE(chart.checksum(),
        UsersToRoomsChart(
            1, users, {{7, 70}}, UserToRoomRelationSet({bundledRelation(3, 7, true), bundledRelation(1, 7)}))
            .checksum());
    EXPECT_NE(chart.checksum(), UsersToRoomsChart(2, users, {{7, 70}}, relations).checksum());
}

// A room of two thousand emptied one member at a time, each membership looked up just before it
// goes (as the cache does): the list of every membership is made anew once, when next asked for,
// not moved once per member, and it then holds what the indexes hold.
TEST(UserToRoomRelationBundleTest, EmptyingALargeRoomMakesTheWholeListAnewOnce)
{
    // Every user joins room 10 and each hundredth user also joins room 20, which gives 2000 + 20 =
    // 2020 relations.
    QList<UserToRoomRelation> relations;
    for (qint64 userId = 1; userId <= 2000; ++userId) {
        relations.append(bundledRelation(userId, 10));
        if (userId % 100 == 0)
            relations.append(bundledRelation(userId, 20));
    }
    UserToRoomRelationBundle bundle {UserToRoomRelationSet(relations)};
    ASSERT_EQ(bundle.all().size(), 2020);
    // The lookups before and after each removal must be answered without the whole list, or the
    // rebuild count checked after the loop would not be 0.
    for (qint64 userId = 1; userId <= 2000; ++userId) {
        ASSERT_FALSE(bundle.relationByUserIdAndRoomId(userId, 10).isNull()) << userId;
        bundle.remove(userId, 10);
        ASSERT_TRUE(bundle.relationByUserIdAndRoomId(userId, 10).isNull()) << userId;
    }
    EXPECT_EQ(bundle.allRebuildCount(), 0);
    // An insert made while the list is still out of date must also show up when the list is
    // rebuilt.
    bundle.insert(bundledRelation(5, 30));

    // Expected order is by user, then room: (5, 30) comes first, then (100, 20), (200, 20) and so
    // on up to (2000, 20), 21 entries in all.
    QList<UserToRoomRelation> expected;
    for (qint64 userId = 100; userId <= 2000; userId += 100) {
        if (userId == 100)
            expected.append(bundledRelation(5, 30));
        expected.append(bundledRelation(userId, 20));
    }
    // Slices of every membership come from the index by user, without making the list anew.
    constexpr qint64 Highest = std::numeric_limits<qint64>::max();
    // The lower bound is exclusive, so (5, 30) itself is left out and the limit of 3 gives users
    // 100, 200 and 300.
    EXPECT_EQ(bundle.relationsBetween({5, 30}, {Highest, Highest}, 3), expected.mid(1, 3));
    // The upper bound is inclusive, so (300, 20) is returned, and -1 means no limit. The lower
    // bound (100, 10) no longer exists as a membership but still works as a position.
    EXPECT_EQ(bundle.relationsBetween({100, 10}, {300, 20}, -1), expected.mid(1, 3));
    EXPECT_EQ(bundle.relationsBetween({-1, -1}, {Highest, Highest}, -1), expected);
    EXPECT_EQ(bundle.allRebuildCount(), 0);
    // The first call to all() rebuilds the list and the second reuses it, which is why the count
    // ends at 1.
    EXPECT_EQ(bundle.all(), UserToRoomRelationSet(expected));
    EXPECT_EQ(bundle.all().size(), 21);
    EXPECT_EQ(bundle.allRebuildCount(), 1);
    EXPECT_TRUE(bundle.relationsByRoomId(10).isEmpty());
    EXPECT_EQ(bundle.toString(), QStringLiteral("UserToRoomRelationBundle[m_all.size()=21]"));
}
