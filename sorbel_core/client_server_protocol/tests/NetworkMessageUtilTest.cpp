/*
 * Pins down the byte forms that NetworkMessageUtil writes and reads for maps, pages, memberships
 * and charts. Two kinds of form appear: packed entries of fixed size for the id and presence maps,
 * and typed ArgList elements for the rest, where lists and charts hold further serialised values
 * as byte arrays. Most tests make a round trip first, then feed damaged bytes and count the log
 * lines, since a nested reader logs its own failure before the outer one does. The readers differ
 * in how they treat empty input, repeated keys and leftover bytes, and callers depend on those
 * differences.
 */
#include "impl/NetworkMessageUtil.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using client_server_protocol_impl::NetworkMessageUtil;
using test_support::LogCapture;

TEST(NetworkMessageUtilTest, IdToIdMapIsPacked)
{
    const QMap<qint64, qint64> map = {{1, 100}, {2, 200}};
    const QByteArray bytes = NetworkMessageUtil::toByteArray(map);
    // Each entry is 16 bytes, key then value, both little-endian 64-bit: 100 is 0x64 and 200 is
    // 0xc8, each in the lowest byte. Entries follow in key order because QMap iterates that way.
    EXPECT_EQ(bytes,
        QByteArray::fromHex("0100000000000000"
                            "6400000000000000"
                            "0200000000000000"
                            "c800000000000000"));
    QMap<qint64, qint64> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(bytes, &read));
    EXPECT_EQ(read, map);

    // Empty input is a valid empty map, and the two entries left in read from the step above must
    // be gone.
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isEmpty());

    read = map;
    LogCapture log;
    // 24 bytes are one and a half entries. The length is a multiple of 8 but not of 16, so the
    // whole input is refused, not cut to the first entry.
    EXPECT_FALSE(NetworkMessageUtil::fromByteArray(bytes.left(24), &read));
    // A refused input leaves the target as it was.
    EXPECT_EQ(read, map);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "Invalid byteArray.length(): 24");
}

TEST(NetworkMessageUtilTest, IdToIdMapKeepsTheFirstOfTwoEqualKeys)
{
    // Entries 5→1, 3→3, 5→2: the keys need not arrive sorted, and the second value for 5 is
    // dropped. The presence and id-to-bytes readers do the opposite and keep the later value.
    const QByteArray bytes = QByteArray::fromHex("0500000000000000"
                                                 "0100000000000000"
                                                 "0300000000000000"
                                                 "0300000000000000"
                                                 "0500000000000000"
                                                 "0200000000000000");
    QMap<qint64, qint64> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(bytes, &read));
    EXPECT_EQ(read, (QMap<qint64, qint64> {{3, 3}, {5, 1}}));
}

TEST(NetworkMessageUtilTest, PresenceMapTakesWholeEntriesOnly)
{
    const QMap<qint64, PresenceStatus> map = {{7, PresenceStatus::Away}, {9, PresenceStatus::BusyMeeting}};
    QByteArray bytes = NetworkMessageUtil::toByteArray(map);
    // Nine bytes an entry: the 64-bit id, then one status byte, 3 for Away and 7 for BusyMeeting.
    EXPECT_EQ(bytes,
        QByteArray::fromHex("070000000000000003"
                            "090000000000000007"));
    // 20 bytes now: two whole entries and 2 left over, which are skipped without a log line,
    // unlike the strict length check of the id-to-id map.
    bytes.append("\x01\x02", 2);
    QMap<qint64, PresenceStatus> read;
    LogCapture log;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(bytes, &read));
    EXPECT_EQ(read, map);
    EXPECT_TRUE(log.lines().isEmpty());

    // An unknown status is logged and read as Undefined; a later entry replaces an earlier.
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray::fromHex("070000000000000004"
                                                                      "070000000000000002"
                                                                      "080000000000000004"),
        &read));
    // Key 7 reads status 4 as Undefined, then 2 as Available, which replaces it; key 8 keeps
    // Undefined.
    EXPECT_EQ(read,
        (QMap<qint64, PresenceStatus> {{7, PresenceStatus::Available}, {8, PresenceStatus::Undefined}}));
    // One line for each status byte of 4. The capture was still empty before this read, so both
    // belong to it.
    EXPECT_EQ(log.lines().size(), 2);
}

TEST(NetworkMessageUtilTest, IdToBytesMap)
{
    const QMap<qint64, QByteArray> map = {{4, QByteArray("a")}, {2, QByteArray("b")}};
    QMap<qint64, QByteArray> read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(map), &read));
    EXPECT_EQ(read, map);

    // Built by hand because a QMap cannot hold the key 1 twice.
    ArgList repeated;
    repeated.appendInt64(1);
    repeated.appendByteArray(QByteArray("first"));
    repeated.appendInt64(1);
    repeated.appendByteArray(QByteArray("later"));
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(repeated.toByteArray(), &read));
    EXPECT_EQ(read.value(1), "later");

    // Two ways to break the key-value pairing: a last key without a value, and an even count whose
    // key is Int32 where Int64 is required.
    ArgList odd;
    odd.appendInt64(1);
    odd.appendByteArray(QByteArray());
    odd.appendInt64(2);
    ArgList int32Key;
    int32Key.appendInt32(1);
    int32Key.appendByteArray(QByteArray());
    for (const ArgList &args : {odd, int32Key}) {
        LogCapture log;
        EXPECT_FALSE(NetworkMessageUtil::fromByteArray(args.toByteArray(), &read));
        EXPECT_EQ(log.linesContaining("Wrong args:").size(), 1);
    }
    LogCapture log;
    // Here the bytes do not even parse as an ArgList, so the failure comes one step earlier and
    // has another log text.
    EXPECT_FALSE(NetworkMessageUtil::fromByteArray(QByteArray::fromHex("08"), &read));
    EXPECT_EQ(log.linesContaining("Cannot create args").size(), 1);
}

TEST(NetworkMessageUtilTest, PagesAndPageLists)
{
    const EntityPageList pages
        = {EntityPage(1, 50, QByteArray(20, '\x01')), EntityPage(51, 60, QByteArray(20, '\x02'))};
    EntityPageList read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(pages), &read));
    EXPECT_EQ(read, pages);
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isEmpty());

    // A page has three elements, two Int64 and a byte array; this one lacks the third. The outer
    // list is well formed, so the failure must pass up from the page to the list.
    ArgList shortPage;
    shortPage.appendInt64(1);
    shortPage.appendInt64(2);
    ArgList list;
    list.appendByteArray(shortPage.toByteArray());
    LogCapture log;
    EXPECT_FALSE(NetworkMessageUtil::fromByteArray(list.toByteArray(), &read));
    // The page reader's line, then the list reader's.
    EXPECT_EQ(log.linesContaining("Wrong args:").size(), 2);
}

TEST(NetworkMessageUtilTest, MembershipsAndTheirList)
{
    const UserToRoomRelation relation(3, 4, UserToRoomRelationProperties());
    UserToRoomRelation read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(relation), &read));
    EXPECT_EQ(read, relation);
    // A null membership is written like any other; zero bytes are no membership.
    EXPECT_FALSE(NetworkMessageUtil::toByteArray(UserToRoomRelation()).isEmpty());
    LogCapture log;
    // A single membership has no empty form, whereas the list reader further down takes zero bytes
    // as an empty list.
    EXPECT_FALSE(NetworkMessageUtil::fromByteArray(QByteArray(), &read));
    EXPECT_EQ(log.linesContaining("Wrong args:").size(), 1);

    const QList<UserToRoomRelation> relations
        = {relation, UserToRoomRelation(5, 4, UserToRoomRelationProperties())};
    QList<UserToRoomRelation> readList;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(relations), &readList));
    EXPECT_EQ(readList, relations);
    // The two memberships from the previous read must not survive.
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(QByteArray(), &readList));
    EXPECT_TRUE(readList.isEmpty());
}

TEST(NetworkMessageUtilTest, UsersToRoomsChart)
{
    const UsersToRoomsChart chart(9, {{1, 100}, {2, 200}}, {{4, 400}},
        UserToRoomRelationSet(
            QList<UserToRoomRelation> {UserToRoomRelation(1, 4, UserToRoomRelationProperties())}));
    UsersToRoomsChart read;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(chart), &read));
    EXPECT_EQ(read, chart);

    // A null chart travels with its defaults and comes back not null.
    ASSERT_TRUE(
        NetworkMessageUtil::fromByteArray(NetworkMessageUtil::toByteArray(UsersToRoomsChart()), &read));
    EXPECT_FALSE(read.isNull());
    EXPECT_TRUE(read.userToRoomRelations().isEmpty());

    // Four elements, as a chart needs, but the second is a map of 8 bytes, half an entry. The map
    // reader logs the length and the chart reader then refuses the whole, hence one line of each
    // kind.
    ArgList badUserMap;
    badUserMap.appendInt64(9);
    badUserMap.appendByteArray(QByteArray(8, '\0'));
    badUserMap.appendByteArray(QByteArray());
    badUserMap.appendByteArray(QByteArray());
    LogCapture log;
    EXPECT_FALSE(NetworkMessageUtil::fromByteArray(badUserMap.toByteArray(), &read));
    EXPECT_EQ(log.linesContaining("Invalid byteArray.length(): 8").size(), 1);
    EXPECT_EQ(log.linesContaining("Wrong args:").size(), 1);
}
