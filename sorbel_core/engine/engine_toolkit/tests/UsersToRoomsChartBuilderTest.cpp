#include "EngineTestFixture.h"

#include "Engine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "UsersToRoomsChart.h"
#include "UsersToRoomsChartBuilder.h"

#include <QMap>

class UsersToRoomsChartBuilderTest : public EngineTestFixture
{
protected:
    // User 1 is an administrator in room 10; user 2 belongs to rooms 10 and 11 and has left
    // room 12; user 5 wrote in room 11 and has left it; user 7 shares no room with anyone.
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        addUser(1, true);
        for (qint64 userId = 2; userId <= 7; ++userId)
            addUser(userId);
        addRoom(10);
        addRoom(11);
        addRoom(12, RoomType::Private);
        for (qint64 userId : {1, 2, 3})
            addMember(userId, 10);
        addMember(2, 11);
        addMember(4, 11);
        addMember(6, 12);
        addTextMessage(100, 5, 11);
        addTextMessage(101, 2, 12);
    }

    static QString membershipsOf(const UsersToRoomsChart &chart)
    {
        QStringList pairs;
        for (const UserToRoomRelation &relation : chart.userToRoomRelations())
            pairs.append(QStringLiteral("%1@%2").arg(relation.userId()).arg(relation.roomId()));
        pairs.sort();
        return pairs.join(' ');
    }
};

TEST_F(UsersToRoomsChartBuilderTest, memberSeesHisRoomsTheirMembersAndFormerWriters)
{
    const UsersToRoomsChart chart = UsersToRoomsChartBuilder(2, engine()).build();
    EXPECT_EQ(chart.targetUserId(), 2);
    EXPECT_EQ(chart.userIdToLastModifiedPairs().keys(), (QList<qint64> {1, 2, 3, 4, 5}));
    EXPECT_EQ(chart.userIdToLastModifiedPairs().value(3), 1000);
    EXPECT_EQ(chart.roomIdToLastModifiedPairs(), (QMap<qint64, qint64> {{10, 1000}, {11, 1000}}));
    EXPECT_EQ(membershipsOf(chart), "1@10 2@10 2@11 3@10 4@11");
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
}

TEST_F(UsersToRoomsChartBuilderTest, memberWithoutRoomsSeesOnlyHimself)
{
    const UsersToRoomsChart chart = UsersToRoomsChartBuilder(7, engine()).build();
    EXPECT_EQ(chart.userIdToLastModifiedPairs().keys(), (QList<qint64> {7}));
    EXPECT_TRUE(chart.roomIdToLastModifiedPairs().isEmpty());
    EXPECT_TRUE(chart.userToRoomRelations().isEmpty());
}

TEST_F(UsersToRoomsChartBuilderTest, administratorSeesAllUsersButOnlyHisRooms)
{
    const UsersToRoomsChart chart = UsersToRoomsChartBuilder(1, engine()).build();
    EXPECT_EQ(chart.userIdToLastModifiedPairs().keys(), (QList<qint64> {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(chart.roomIdToLastModifiedPairs().keys(), (QList<qint64> {10}));
    EXPECT_EQ(membershipsOf(chart), "1@10 2@10 3@10");
}

TEST_F(UsersToRoomsChartBuilderTest, missingTargetIsLeftOutAfterCriticalLine)
{
    const UsersToRoomsChart chart = UsersToRoomsChartBuilder(99, engine()).build();
    EXPECT_FALSE(chart.isNull());
    EXPECT_EQ(chart.targetUserId(), 99);
    EXPECT_TRUE(chart.userIdToLastModifiedPairs().isEmpty());
    EXPECT_TRUE(chart.roomIdToLastModifiedPairs().isEmpty());
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"User not found by userId=99."});
}

// Memberships gathered elsewhere (every membership, walked a slice at a time) stand in for those
// the builder reads: those of the target's rooms are kept, and the chart is the one it builds.
TEST_F(UsersToRoomsChartBuilderTest, givenMembershipsOfTheTargetsRoomsMakeTheChartItBuilds)
{
    const UsersToRoomsChart built = UsersToRoomsChartBuilder(2, engine()).build();
    const UsersToRoomsChart given = UsersToRoomsChartBuilder(2, engine())
                                        .build(built.userIdToLastModifiedPairs(),
                                            engine()->userToRoomRelationEngine()->allUserToRoomRelations());
    EXPECT_EQ(membershipsOf(given), "1@10 2@10 2@11 3@10 4@11");
    EXPECT_EQ(given.checksum(), built.checksum());
    const UsersToRoomsChart ofTheRooms
        = UsersToRoomsChartBuilder(2, engine())
              .build(built.userIdToLastModifiedPairs(), built.userToRoomRelations());
    EXPECT_EQ(ofTheRooms.checksum(), built.checksum());
}

// Users gathered elsewhere (a slice at a time) take the target in as the builder has him join
// the users it reads; a target that does not exist is left out after the same critical line.
TEST_F(UsersToRoomsChartBuilderTest, targetJoinsGivenUsersWhenHeExists)
{
    QMap<qint64, qint64> users {{3, 1000}};
    UsersToRoomsChartBuilder(7, engine()).addTargetUser(&users);
    EXPECT_EQ(users, (QMap<qint64, qint64> {{3, 1000}, {7, 1000}}));
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    UsersToRoomsChartBuilder(99, engine()).addTargetUser(&users);
    EXPECT_EQ(users.keys(), (QList<qint64> {3, 7}));
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"User not found by userId=99."});
}
