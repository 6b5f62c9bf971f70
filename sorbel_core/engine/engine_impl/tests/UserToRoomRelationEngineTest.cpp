/*
 * Exercises the membership engine through its create, update, delete and query calls and checks
 * three things: the events recorded in m_events, the critical log lines, and the rows that end up
 * in the table. Rows are read with committedMemberships, after finishTurn. Expected event lists
 * are in order, so they also pin down the sequence of announcements. Bad input shows two styles: a
 * duplicate or unknown pair is logged and announced to nobody, while a missing user makes the
 * create throw.
 */
#include "UserToRoomRelationEngine.h"
#include "EngineTestFixture.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"

#include "exceptions/DataLayerException.h"

namespace {

class UserToRoomRelationEngineTest : public EngineTestFixture
{
protected:
    UserToRoomRelationEngine *memberships() const { return engine()->userToRoomRelationEngine(); }

    // User 1 shares room 10 with 2, room 11 with 3 and room 12 with 4; user 5 is alone in 13.
    void addThreeRoomsOfUserOne()
    {
        // Users and rooms go in before the memberships, because the table's foreign key refuses a
        // row whose user is missing.
        for (qint64 userId = 1; userId <= 5; ++userId)
            addUser(userId);
        for (qint64 roomId = 10; roomId <= 13; ++roomId)
            addRoom(roomId);
        // User 1 gets three rows and users 2 to 5 one each, so seven in all; Queries counts on
        // that number.
        for (qint64 roomId = 10; roomId <= 12; ++roomId)
            addMember(1, roomId);
        addMember(2, 10);
        addMember(3, 11);
        addMember(4, 12);
        addMember(5, 13);
    }

    QStringList committedMemberships()
    {
        // Each row comes back as "user|room"; the ORDER BY keeps the lists comparable whatever
        // order the rows were stored in.
        return committedRows("SELECT USER_ID, ROOM_ID FROM USER_TO_ROOM_RELATION ORDER BY USER_ID, ROOM_ID");
    }
};

// Whom each deletion names: a single removal and the removal by user name the user's
// co-members across all his rooms; the removal by room names the room's members.
TEST_F(UserToRoomRelationEngineTest, UsersToNotifyOfTheThreeDeletions)
{
    addThreeRoomsOfUserOne();
    // The expected set still holds user 2, who shares only room 10 with user 1, so it has to be
    // gathered before the row goes.
    memberships()->deleteUserToRoomRelationByUserIdAndRoomId(1, 10);
    EXPECT_EQ(m_events.summaries(),
        QStringList {
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=10, m_usersToNotify={1,2,3,4}]"});

    m_events.clear();
    // User 2 is no longer named, since room 10 was left above. Both events carry {1,3,4}: gathered
    // anew after room 11's row was gone, the second set would be {1,4}.
    memberships()->deleteUserToRoomRelationsByUserId(1);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=11, m_usersToNotify={1,3,4}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=1, m_roomId=12, m_usersToNotify={1,3,4}]"}));

    m_events.clear();
    memberships()->deleteUserToRoomRelationsByUserId(1); // none left: no event, no line
    // Room 14 was never added; an unknown room is passed over as quietly as one without members.
    memberships()->deleteUserToRoomRelationsByRoomId(14);
    EXPECT_TRUE(m_events.records().isEmpty());
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
    EXPECT_TRUE(m_log.linesContaining("UserToRoomRelation").isEmpty());

    finishTurn();
    EXPECT_EQ(committedMemberships(), (QStringList {"2|10", "3|11", "4|12", "5|13"}));
}

TEST_F(UserToRoomRelationEngineTest, RoomDeletionAlternatesDeletesAndEvents)
{
    for (const qint64 userId : {3, 5, 9})
        addUser(userId);
    addRoom(20);
    addRoom(21);
    // Added as 5, 3, 9 on purpose: the events below come as 3, 5, 9, so their order follows the
    // user id and not the order of joining.
    for (const qint64 userId : {5, 3, 9})
        addMember(userId, 20);
    // A membership in another room, which has to survive the deletion of room 20's.
    addMember(9, 21);
    QList<FlatSet<qint64>> membersSeenByListener;
    // Asks the engine for the room's members in the middle of the deletion, once per event, to
    // catch the state a listener would see.
    QObject::connect(
        engine(), &Engine::engineEvent, engine(), [this, &membersSeenByListener](const EngineEvent &) {
            membersSeenByListener.append(memberships()->userIdsByRoomId(20));
        });

    memberships()->deleteUserToRoomRelationsByRoomId(20);

    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "UserToRoomRelationDeletedEngineEvent[m_userId=3, m_roomId=20, m_usersToNotify={3,5,9}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=5, m_roomId=20, m_usersToNotify={3,5,9}]",
            "UserToRoomRelationDeletedEngineEvent[m_userId=9, m_roomId=20, m_usersToNotify={3,5,9}]"}));
    // Each event comes after its own row is gone and before the next one goes: {5,9} after user 3,
    // {9} after user 5, then nobody. The events' own sets stay at {3,5,9} throughout.
    EXPECT_EQ(membersSeenByListener, (QList<FlatSet<qint64>> {{5, 9}, {9}, {}}));
    finishTurn();
    EXPECT_EQ(committedMemberships(), QStringList {"9|21"});
}

TEST_F(UserToRoomRelationEngineTest, CreateRefusesAnExistingPair)
{
    addUser(1);
    addRoom(10);
    UserToRoomRelationProperties moderator;
    moderator.m_isModerator = true;
    memberships()->createUserToRoomRelation(UserToRoomRelation(1, 10, moderator));
    // The same pair without the moderator flag, so that an overwrite would show in the moderator
    // query below.
    memberships()->createUserToRoomRelation(UserToRoomRelation(1, 10, {}));

    EXPECT_EQ(
        m_events.summaries(), QStringList {"UserToRoomRelationCreatedEngineEvent[m_userId=1, m_roomId=10]"});
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"UserToRoomRelation already exists"});
    // User 1 is still a moderator: the refused create left the first relation's properties alone.
    EXPECT_EQ(memberships()->moderatorUserIdsByRoomId(10), FlatSet<qint64> {1});
    finishTurn();
    EXPECT_EQ(committedMemberships(), QStringList {"1|10"});
}

// The membership engine looks neither the user nor the room up: the table's foreign key
// refuses the row, and the data layer's exception reaches the caller.
TEST_F(UserToRoomRelationEngineTest, CreateForAMissingUserThrowsAndStoresNothing)
{
    // Only the room exists, so the missing user 7 is the one reason for the refusal.
    addRoom(10);
    EXPECT_THROW(memberships()->createUserToRoomRelation(UserToRoomRelation(7, 10, {})), DataLayerException);
    EXPECT_TRUE(m_events.records().isEmpty());
    // The failed create must not leave the pair in what the engine answers, either.
    EXPECT_TRUE(memberships()->userToRoomRelationByUserIdAndRoomId(7, 10).isNull());
    finishTurn();
    EXPECT_TRUE(committedMemberships().isEmpty());
    // The room added before the refused insert is still committed; the exception does not take
    // earlier writes with it.
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM ROOM"), 1);
}

TEST_F(UserToRoomRelationEngineTest, UpdateWritesAndAnnouncesEvenWithoutChange)
{
    addUser(1);
    addUser(2);
    addRoom(10);
    addMember(1, 10);
    addMember(2, 10);
    // Writes the properties the member already has; the event is expected all the same.
    memberships()->updateUserToRoomRelation(UserToRoomRelation(1, 10, {}));
    UserToRoomRelationProperties moderator;
    moderator.m_isModerator = true;
    memberships()->updateUserToRoomRelation(UserToRoomRelation(2, 10, moderator));
    // User 3 is not in room 12: the update creates no row and sends no event, it only logs.
    memberships()->updateUserToRoomRelation(UserToRoomRelation(3, 12, moderator));

    EXPECT_EQ(m_events.summaries(),
        (QStringList {"UserToRoomRelationUpdatedEngineEvent[m_userId=1, m_roomId=10]",
            "UserToRoomRelationUpdatedEngineEvent[m_userId=2, m_roomId=10]"}));
    // The inner quotes are part of the logged line, unlike in the line for an existing pair.
    EXPECT_EQ(
        logLines(QtCriticalMsg), QStringList {"\"UserToRoomRelation not found by userId=3 and roomId=12.\""});
    EXPECT_EQ(memberships()->moderatorUserIdsByRoomId(10), FlatSet<qint64> {2});

    // Removing a single unknown pair is logged as critical, whereas the removals by user or by
    // room stay silent when they find nothing. The event count stays at the two updates.
    memberships()->deleteUserToRoomRelationByUserIdAndRoomId(3, 12);
    EXPECT_EQ(logLines(QtCriticalMsg).size(), 2);
    EXPECT_EQ(m_events.records().size(), 2);
}

TEST_F(UserToRoomRelationEngineTest, Queries)
{
    addThreeRoomsOfUserOne();
    // User 6 is in no room and so has no co-members at all, while user 5, alone in room 13, counts
    // as his own.
    addUser(6);
    EXPECT_EQ(memberships()->roomIdsByUserId(1), (FlatSet<qint64> {10, 11, 12}));
    EXPECT_EQ(memberships()->userIdsByRoomId(11), (FlatSet<qint64> {1, 3}));
    EXPECT_EQ(memberships()->coMemberUserIdsByUserId(1), (FlatSet<qint64> {1, 2, 3, 4}));
    EXPECT_EQ(memberships()->coMemberUserIdsByUserId(5), FlatSet<qint64> {5});
    EXPECT_TRUE(memberships()->coMemberUserIdsByUserId(6).isEmpty());
    // Users 1 and 2 in room 10 plus user 5 in room 13.
    EXPECT_EQ(memberships()->userToRoomRelationsByRoomIds({10, 13}).size(), 3);
    EXPECT_EQ(memberships()->userToRoomRelationsByUserId(1).roomIds(), (FlatSet<qint64> {10, 11, 12}));
    EXPECT_EQ(memberships()->userToRoomRelationsByRoomId(12).userIds(), (FlatSet<qint64> {1, 4}));
    EXPECT_EQ(memberships()->allUserToRoomRelations().size(), 7);
    EXPECT_TRUE(memberships()->moderatorUserIdsByRoomId(10).isEmpty());
    // User 2 and room 11 both exist; only the pair does not.
    EXPECT_TRUE(memberships()->userToRoomRelationByUserIdAndRoomId(2, 11).isNull());
    EXPECT_TRUE(m_events.records().isEmpty());
}

} // namespace
