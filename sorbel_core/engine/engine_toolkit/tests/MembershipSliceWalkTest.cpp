#include "EngineTestFixture.h"

#include "MembershipSliceWalk.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>

class MembershipSliceWalkTest : public EngineTestFixture
{
protected:
    // Seven memberships: users 1 to 3 in room 10, user 2 in rooms 11 and 12, user 4 in 11 and 12.
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        for (qint64 userId = 1; userId <= 4; ++userId)
            addUser(userId);
        for (qint64 roomId : {10, 11, 12})
            addRoom(roomId);
        for (qint64 userId : {1, 2, 3})
            addMember(userId, 10);
        for (qint64 roomId : {11, 12}) {
            addMember(2, roomId);
            addMember(4, roomId);
        }
    }

    // Runs the event loop a turn at a time until finished, at most limit turns.
    static void runTurnsUntil(const bool &finished, int *turn, int limit = 100)
    {
        while (!finished && *turn < limit) {
            ++*turn;
            QCoreApplication::processEvents();
        }
    }
};

// Every membership once, ascending by (user, room), a slice per turn from the turn after the
// start, then the end once.
TEST_F(MembershipSliceWalkTest, visitsEveryMembershipInOrderASlicePerTurn)
{
    QStringList visited;
    QList<int> turnsOfSlices;
    QList<qsizetype> sliceSizes;
    int turn = 0;
    int finishes = 0;
    bool finished = false;
    MembershipSliceWalk::Outcome outcome = MembershipSliceWalk::Outcome::Failed;
    QObject context;
    MembershipSliceWalk::start(
        engine(), &context,
        [&](const UserToRoomRelationSet &slice) {
            turnsOfSlices.append(turn);
            sliceSizes.append(slice.size());
            for (const UserToRoomRelation &relation : slice)
                visited.append(QStringLiteral("%1@%2").arg(relation.userId()).arg(relation.roomId()));
        },
        [&](MembershipSliceWalk::Outcome end) {
            ++finishes;
            outcome = end;
            finished = true;
        },
        2);
    EXPECT_TRUE(visited.isEmpty()) << "a slice was read in the start's turn";
    runTurnsUntil(finished, &turn);
    EXPECT_EQ(visited.join(' '), "1@10 2@10 2@11 2@12 3@10 4@11 4@12");
    EXPECT_EQ(sliceSizes, (QList<qsizetype> {2, 2, 2, 1}));
    EXPECT_EQ(turnsOfSlices, (QList<int> {1, 2, 3, 4})) << "each slice in a turn of its own";
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(outcome, MembershipSliceWalk::Outcome::Complete);
}

// A walk whose context is gone, or that was deleted, visits nothing more and does not end.
TEST_F(MembershipSliceWalkTest, stopsWithItsContextOrWhenDeleted)
{
    for (const bool deletesWalk : {false, true}) {
        SCOPED_TRACE(deletesWalk ? "walk deleted" : "context deleted");
        int visits = 0;
        bool finished = false;
        auto context = std::make_unique<QObject>();
        MembershipSliceWalk *walk = MembershipSliceWalk::start(
            engine(), context.get(), [&](const UserToRoomRelationSet &) { ++visits; },
            [&](MembershipSliceWalk::Outcome) { finished = true; }, 2);
        int turn = 0;
        runTurnsUntil(finished, &turn, 1);
        EXPECT_EQ(visits, 1);
        if (deletesWalk)
            delete walk;
        else
            context.reset();
        runTurnsUntil(finished, &turn, 10);
        EXPECT_EQ(visits, 1);
        EXPECT_FALSE(finished);
    }
}
