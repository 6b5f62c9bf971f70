/*
 * Runs the private and public room populators against a real engine and checks the rooms they
 * leave behind, along with the arithmetic and random draws they rest on. The static helpers are
 * tested directly, without an engine. The fixture tests store some users, write a configuration,
 * build a context from it and run one populator until it has deleted itself, then read rooms,
 * members and log lines back. Rooms and captured log lines outlive a single run, so tests that
 * loop over cases clear what the next case would otherwise count again.
 */
#include "TestDataChainFixture.h"

#include "Room.h"
#include "RoomType.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "impl/PrivateRoomPopulator.h"
#include "impl/PublicRoomPopulator.h"
#include "impl/TestDataFillerContext.h"

#include <QDir>
#include <QJsonArray>
#include <QMap>
#include <QSet>

namespace {

using initial_data_filler_impl::PrivateRoomPopulator;
using initial_data_filler_impl::PublicRoomPopulator;

class RoomPopulatorTest : public TestDataChainFixture
{
protected:
    // Stores accounts named user0, user1 and so on, and returns their ids in creation order.
    QList<qint64> addUsers(int count)
    {
        QList<qint64> ids;
        for (int i = 0; i < count; ++i)
            ids.append(addUser(QStringLiteral("user%1").arg(i)));
        return ids;
    }

    QList<Room> roomsOfType(const RoomType &type) const
    {
        QList<Room> rooms;
        for (const Room &room : allRooms()) {
            if (room.roomType() == type)
                rooms.append(room);
        }
        return rooms;
    }
};

TEST(PrivateRoomPairsTest, TargetIsComputedInSixtyFourBitsAndCapped)
{
    struct TargetCase
    {
        qint64 ids;
        qint64 roomsPerUser;
        qint64 expected;
    };
    // Ten ids form 10 * 9 / 2 = 45 distinct pairs, and a room serves two users, so 3 per user
    // needs 10 * 3 / 2 = 15 rooms. Asking for 20 per user would need 100 and stops at 45; 9 per
    // user hits 45 exactly and 8 stays below it with 40. One id forms no pair, and a zero or
    // negative request gives zero.
    const QList<TargetCase> cases {
        {10, 3, 15},
        {10, 20, 45},
        {10, 9, 45},
        {10, 8, 40},
        {1, 5, 0},
        {0, 5, 0},
        {10, 0, 0},
        {10, -3, 0},
        // 70,000 * 69,999 / 2 passes 32 bits; the target is still the asked number.
        {70'000, 20, 700'000},
        {1'000'000, 1'000, PrivateRoomPopulator::MaxPairs},
    };
    for (const TargetCase &testCase : cases) {
        EXPECT_EQ(PrivateRoomPopulator::pairTarget(testCase.ids, testCase.roomsPerUser), testCase.expected)
            << testCase.ids << " ids, " << testCase.roomsPerUser << " per user";
    }

    // The drawn pairs: distinct, ordered, of the given ids.
    const QList<qint64> ids {3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
    // Ten ids at 4 per user make 10 * 4 / 2 = 20 pairs, well below the 45 possible, so the draw
    // has a real choice and must still avoid repeats.
    const QSet<PrivateRoomPopulator::UserIdPair> pairs = PrivateRoomPopulator::randomUserIdPairs(ids, 4);
    EXPECT_EQ(pairs.size(), 20);
    for (const PrivateRoomPopulator::UserIdPair &pair : pairs) {
        // With the smaller id first, a pair has a single form, so the set cannot hold both (3, 5)
        // and (5, 3).
        EXPECT_LT(pair.first, pair.second);
        EXPECT_TRUE(ids.contains(pair.first) && ids.contains(pair.second));
    }
}

TEST_F(RoomPopulatorTest, PrivateRoomsPerAccount)
{
    struct PrivateCase
    {
        int accounts;
        int roomsPerUser;
        int expectedRooms;
    };
    const QList<PrivateCase> cases {{10, 3, 15}, {10, 20, 45}, {1, 5, 0}, {10, 0, 0}};
    for (const PrivateCase &testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.accounts << " accounts, " << testCase.roomsPerUser);
        // A fresh database for each case.
        TearDown();
        // Engine and store owner are already torn down here and are built again afterwards; rooms
        // left by the previous case would otherwise be counted in this one.
        ASSERT_TRUE(QDir(storageFolder()).removeRecursively());
        SetUp();
        // The checks for the announcement and "Done." must not be met by lines of an earlier case.
        m_log.clear();
        const QList<qint64> ids = addUsers(testCase.accounts);
        QJsonObject config;
        config.insert("number_of_private_rooms_per_user", testCase.roomsPerUser);
        const auto context = makeContext(config);
        // The populator is allocated with new because it deletes itself when done. It gets a plain
        // pointer to the context, which stays alive in this scope while the run is waited for.
        ASSERT_TRUE(runPopulator(new PrivateRoomPopulator(context.get())));
        const QList<Room> rooms = roomsOfType(RoomType::Private);
        EXPECT_EQ(rooms.size(), testCase.expectedRooms);
        // Two rooms with the same member list would fall together in the set and leave it smaller
        // than the number of rooms.
        QSet<QList<qint64>> pairs;
        for (const Room &room : rooms)
            pairs.insert(engine()->userToRoomRelationEngine()->userIdsByRoomId(room.roomId()).values());
        EXPECT_EQ(pairs.size(), testCase.expectedRooms);
        EXPECT_TRUE(m_log.contains(QtDebugMsg, "### Creating private rooms..."));
        EXPECT_TRUE(m_log.contains(QtDebugMsg, "Done."));
    }
}

TEST_F(RoomPopulatorTest, PublicRoomNamesAndMembers)
{
    addUsers(5);
    // Mixes CRLF, lone CR and LF endings with empty lines. Empty lines are dropped, but the line
    // of two spaces counts as a name and keeps its spaces. The upper-case suffix is accepted,
    // while the .text file is passed over: West must not turn up among the room names.
    m_folder.writeFile("names/one.TXT", "North\r\n\r\n  \r\rSouth\n");
    m_folder.writeFile("names/two.txt", "North");
    m_folder.writeFile("names/three.text", "West");
    EXPECT_EQ(PublicRoomPopulator::readNonEmptyLines(m_folder.filePath("names/one.TXT")),
        (QStringList {"North", "  ", "South"}));

    QJsonObject config;
    config.insert("public_room_names_dirs", QJsonArray {"names"});
    config.insert("total_number_of_public_rooms", 9);
    // Equal bounds leave no random choice, so the member count can be checked exactly.
    config.insert("min_users_in_public_room", 2);
    config.insert("max_users_in_public_room", 2);
    const auto context = makeContext(config);
    ASSERT_TRUE(runPopulator(new PublicRoomPopulator(context.get())));

    // Four names (North twice) fill nine rooms: every name at least twice.
    QMap<QString, int> names;
    for (const Room &room : roomsOfType(RoomType::Public)) {
        ++names[room.roomName()];
        EXPECT_EQ(engine()->userToRoomRelationEngine()->userIdsByRoomId(room.roomId()).size(), 2);
    }
    EXPECT_EQ(names.keys(), (QStringList {"  ", "North", "South"}));
    // Nine rooms over four entries is two full rounds and one more room. A name listed once
    // therefore appears at least twice, and North, listed in two files, at least four times.
    EXPECT_GE(names.value("  "), 2);
    EXPECT_GE(names.value("South"), 2);
    EXPECT_GE(names.value("North"), 4);
    EXPECT_EQ(names.value("  ") + names.value("North") + names.value("South"), 9);
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    // The step that finds the populator finished logs no progress line.
    EXPECT_EQ(m_log.lines().last().text, "Done.");
}

TEST_F(RoomPopulatorTest, PublicRoomsWithoutNamesFinish)
{
    addUsers(3);
    // Asking for four rooms without a single name logs one critical line, asking for none logs
    // nothing critical; in both cases the populator must still finish instead of waiting for
    // names.
    for (const int total : {4, 0}) {
        SCOPED_TRACE(total);
        m_log.clear();
        QJsonObject config;
        config.insert("public_room_names_dirs", QJsonArray {"no names here"});
        config.insert("total_number_of_public_rooms", total);
        const auto context = makeContext(config);
        ASSERT_TRUE(runPopulator(new PublicRoomPopulator(context.get())));
        EXPECT_TRUE(allRooms().isEmpty());
        EXPECT_EQ(logLines(QtCriticalMsg).size(), total > 0 ? 1 : 0)
            << logLines(QtCriticalMsg).join('\n').toStdString();
    }
}

TEST(PublicRoomFlagsTest, FlagsAreDrawnOneInFive)
{
    int moderators = 0;
    int muted = 0;
    int pinned = 0;
    int archived = 0;
    constexpr int draws = 2000;
    for (int i = 0; i < draws; ++i) {
        // The ids 7 and 9 differ so that a swap of user and room would show; drawing flags must
        // leave both as they were.
        const UserToRoomRelation relation
            = PublicRoomPopulator::withRandomFlags(UserToRoomRelation(7, 9, UserToRoomRelationProperties()));
        ASSERT_EQ(relation.userId(), 7);
        ASSERT_EQ(relation.roomId(), 9);
        moderators += relation.properties().m_isModerator;
        muted += relation.properties().m_isNotificationsMuted;
        pinned += relation.properties().m_isPinned;
        archived += relation.properties().m_isArchived;
    }
    // 400 expected of each; 300 and 500 are more than five standard deviations away.
    for (const int count : {moderators, muted, pinned, archived}) {
        // The standard deviation is the square root of 2000 * 0.2 * 0.8, about 17.9, so a distance
        // of 100 is roughly 5.6 of them.
        EXPECT_GT(count, 300);
        EXPECT_LT(count, 500);
    }
}

} // namespace
